/*
 * Runs the game: the constructor shows the splash, reads the level list (each file checked by the
 * HashManager) and starts the title music, and createObjects must run before anything that uses
 * the level, the player or a screen. Each step, update advances the object of the current state,
 * the death delay, the message timer and the fade, and draw paints the level, the side panel and
 * the state's screen over them. initLevel, levelCompleted and nextLevel move between levels and
 * states. setState and initLevel set stateChanged, which makes the next draw skip its frame.
 */
#include "Game.h"

#include "AudioDriver.h"
#include "Config.h"
#include "Core.h"
#include "Credits.h"
#include "Device.h"
#include "Entity_Player.h"
#include "Exception.h"
#include "FileReader.h"
#include "Font.h"
#include "GameOver.h"
#include "HashManager.h"
#include "Highscore.h"
#include "Level.h"
#include "LevelStat.h"
#include "Map.h"
#include "Menu.h"
#include "Message.h"
#include "Texture.h"
#include "UserManager.h"
#include "VideoDriver.h"
#include "View.h"

#include <cctype>
#include <exception>
#include <fstream>
#include <iostream>
#include <unistd.h>

Game::Game()
    : otherLevelsScore(0), deathDelay(0), videoDriver(nullptr), device(nullptr), font1(nullptr),
      levelCompletedFlag(false), levelStarted(false), gameFinished(false), state(0), player(nullptr),
      fade(0.0f), fadeSpeed(0.0f), userManager(nullptr), level(nullptr), map(nullptr), menu(nullptr),
      levelStat(nullptr), highscore(nullptr), credits(nullptr), messageBox(nullptr), gameOver(nullptr),
      hashManager(nullptr), messageFrames(0), stateChanged(false)
{
    Core::log("Game: init");
    device = Core::getDevice();
    videoDriver = device->getVideoDriver();
    videoDriver->clear();
    showSplash();

    // Entering the menu with start runs no screen's start call and only sets the key repeat, so it
    // works before createObjects has built the screens.
    setState(STATE_MENU, true);
    font1 = videoDriver->getFont("textures/font1.png");

    // Built before the list is read, because readLevelList has it check "levels.ini".
    hashManager = new HashManager();
    try
    {
        readLevelList();
    }
    catch (Exception*)
    {
        // The destructor does not run for a constructor that throws.
        delete hashManager;
        hashManager = nullptr;
        throw;
    }

    Core::getAudioDriver()->playMusic("music/Title_Music.ogg", 0.01f);

    fade = 0.0f;
    fadeSpeed = 0.01f;
    levelStarted = false;
    messageText = "";
    messageFrames = 0;
    otherLevelsScore = 0;
    stateChanged = false;
    gameFinished = false;
}

// The maker's picture stays on screen while the rest of start-up runs.
void Game::showSplash()
{
    Texture* splash = videoDriver->getTexture("textures/vormel.png", true);
    const int width = splash->getWidth();
    const int height = splash->getHeight();
    // Centred on a 1024 by 768 screen; a 400 by 200 picture spans x 312 to 712 and y 284 to 484,
    // with integer halves taken before the cast.
    const Rect rect{static_cast<float>((1024 - width) / 2), static_cast<float>((768 - height) / 2),
                    static_cast<float>((1024 + width) / 2), static_cast<float>((768 + height) / 2)};
    videoDriver->drawTexture(splash, rect);
    videoDriver->dropTexture(splash);
    // Shown at once, because nothing else draws until the main steps begin.
    device->swapBuffers();
}

void Game::readLevelList()
{
    Core::log("Game: load level filenames");
    hashManager->check("levels.ini");

    // A list of level paths: a megabyte holds tens of thousands.
    FileReader file("levels.ini", FileReader::text, 1024 * 1024);
    std::string word;
    // One byte per call; a negative value means the end, a read error or the size limit, and these
    // are told apart after the loop.
    for (int c = file.get();; c = file.get())
    {
        if (c < 0 && file.overLimit())
        {
            break; // the word cut at the limit is no path
        }
        // Any whitespace ends a word, so a path with a space in it becomes two entries.
        if (c >= 0 && !std::isspace(c))
        {
            word.push_back(static_cast<char>(c));
            continue;
        }
        // Words of one or two characters (stray line-end bytes among them) are not levels.
        if (word.size() > 2)
        {
            levelFiles.push_back(word);
        }
        word.clear();
        if (c < 0)
        {
            break; // the end, or a read error
        }
    }
    if (file.overLimit())
    {
        // No real list comes near the limit: keep the levels read so far and play on.
        Core::log("Game: levels.ini is " + file.error() + ", the levels after the first " +
                  std::to_string(levelFiles.size()) + " are not read");
    }
    else if (file.failed())
    {
        // A file that is there but cannot be read says why; a missing one only stops the start.
        if (access("levels.ini", F_OK) == 0)
        {
            Core::log("Game: can't read levels.ini: " + file.error());
        }
        // A partly read list is dropped before the throw, so no level from an unreadable file
        // stays listed.
        levelFiles.clear();
        throw new Exception("Game: Can't load filenames (levels.ini)");
    }

    // Every level index the game uses comes from this list; without a level there is no game.
    if (levelFiles.empty())
    {
        Core::log("Game: levels.ini lists no level file");
        throw new Exception("Game: no levels in levels.ini");
    }
}

void Game::createObjects()
{
    level = new Level();
    player = new Entity_Player();
    // A missing key counts as 1, so dashing with control is on unless the config sets it to 0.
    player->setDashWithControl(Core::getConfig()->get("dash_with_control", 1) != 0);
    userManager = new UserManager();
    menu = new Menu();
    map = new Map();
    levelStat = new LevelStat();
    messageBox = new Message();
    credits = new Credits();
    highscore = new Highscore();
    gameOver = new GameOver();
}

// Deleting a null pointer does nothing, so this also works when createObjects never ran.
Game::~Game()
{
    delete menu;
    menu = nullptr;
    delete player;
    player = nullptr;
    delete levelStat;
    levelStat = nullptr;
    delete credits;
    credits = nullptr;
    delete messageBox;
    messageBox = nullptr;
    delete highscore;
    highscore = nullptr;
    delete gameOver;
    gameOver = nullptr;
    delete hashManager;
    hashManager = nullptr;
    delete level;
    level = nullptr;
    delete map;
    map = nullptr;
    delete userManager;
    userManager = nullptr;
    levelFiles.clear();
    Core::log("Game: done");
}

void Game::setState(uint8_t newState, bool start)
{
    state = newState;
    // With start false only the state changes, and the entered screen keeps what it had.
    if (start)
    {
        switch (state)
        {
        case STATE_OVERVIEW:
            map->start();
            break;
        case STATE_HIGHSCORES:
            highscore->start();
            break;
        case STATE_CREDITS:
            credits->start();
            break;
        case STATE_GAME_OVER:
            gameOver->start();
            break;
        default:
            break;
        }
    }

    // States other than menu and play keep whichever key repeat was set last.
    if (state == STATE_MENU)
    {
        device->setKeyRepeat(250, 50);
    }
    else if (state == STATE_PLAY)
    {
        device->setKeyRepeat(0, 50);
    }
    // The next draw skips its frame; callers can see this through isStateChanged.
    stateChanged = true;
}

void Game::update()
{
    if (state == STATE_PLAY)
    {
        if (levelCompletedFlag)
        {
            // No start call: the statistics screen was started by levelCompleted.
            state = STATE_STATISTICS;
        }
        else if (player->isDead())
        {
            // initLevel resets deathDelay to 0; after a death, 40 steps count it up to 40, and the
            // 41st step starts the game-over screen.
            if (deathDelay >= 40)
            {
                setState(STATE_GAME_OVER, true);
            }
            else
            {
                ++deathDelay;
            }
        }
    }

    // Counts down in every state, so a message left during the statistics screen still runs out.
    if (messageFrames != 0)
    {
        --messageFrames;
    }

    switch (state)
    {
    case STATE_MENU:
        menu->update();
        break;
    case STATE_PLAY:
        level->update();
        break;
    case STATE_OVERVIEW:
        map->update();
        break;
    case STATE_STATISTICS:
        levelStat->update();
        break;
    case STATE_HIGHSCORES:
        highscore->update();
        break;
    case STATE_MESSAGE:
        messageBox->update();
        break;
    case STATE_CREDITS:
        credits->update();
        break;
    case STATE_GAME_OVER:
        gameOver->update();
        break;
    default:
        break;
    }

    if (fadeSpeed != 0.0f)
    {
        // With fadeSpeed 0.01 from the constructor, fade climbs from 0 and leaves the range after
        // about 101 steps. It then stops just past 1 and stays there.
        fade += fadeSpeed;
        if (fade < 0.0f || fade > 1.0f)
        {
            fadeSpeed = 0.0f;
        }
    }
}

void Game::draw()
{
    if (stateChanged)
    {
        stateChanged = false;
        return;
    }

    // After the last level only the credits are drawn, with the menu or the high scores over them.
    if (gameFinished)
    {
        credits->draw();
        if (state == STATE_MENU)
        {
            menu->draw();
        }
        else if (state == STATE_HIGHSCORES)
        {
            highscore->draw();
        }
        return;
    }

    level->setPlayerLight(state == STATE_PLAY || state == STATE_MESSAGE);
    videoDriver->pushMatrix();
    Vec2 offset{150.0f, 0.0f};
    // The level is drawn 150 pixels to the right, clear of the panel.
    videoDriver->translate(offset);
    level->draw();
    // The message blinks in 20-frame halves: 45 frames left gives 2, an even number, so it shows;
    // 25 gives 1, so it is hidden.
    if (state == STATE_PLAY && messageFrames != 0 && (messageFrames / 20) % 2 == 0)
    {
        const View* view = level->getView();
        IntRect box{10, 10, view->getWidth() - 10, view->getHeight() - 10};
        font1->print(box, TextAlign{0, 0}, "%s", messageText.c_str());
    }
    videoDriver->popMatrix();

    IntRect nameBox{180, 22, 1004, 768};
    font1->print(nameBox, TextAlign{1, 255}, "level: %s", level->getName().c_str());
    IntRect scoreBox{180, 22, 1024, 768};
    // otherLevelsScore is the figure taken at initLevel, and the running score of the current
    // level is added to it.
    font1->print(scoreBox, TextAlign{255, 255}, "score: %u", otherLevelsScore + player->getScore());

    // The statistics, game over and message box lie under the panel, the overview over it.
    if (state == STATE_STATISTICS)
    {
        levelStat->draw();
    }
    else if (state == STATE_GAME_OVER)
    {
        gameOver->draw();
    }
    else if (state == STATE_MESSAGE)
    {
        messageBox->draw();
    }

    drawHud();

    if (state == STATE_MENU)
    {
        menu->draw();
    }
    else if (state == STATE_OVERVIEW)
    {
        map->draw();
    }
    else if (state == STATE_HIGHSCORES)
    {
        highscore->draw();
    }

    if (fade > 0.0f)
    {
        // The overlay's opacity is 1 - fade: at fade 0.25 the screen lies under 75% black. The
        // colour is reset to white afterwards so later draws are not tinted.
        videoDriver->setColor(0.0f, 0.0f, 0.0f, 1.0f - fade);
        videoDriver->drawTexture(nullptr, Rect{0.0f, 0.0f, 1024.0f, 768.0f});
        videoDriver->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

void Game::drawHud()
{
    Texture* panel = videoDriver->getTexture("textures/hud.png", false);
    // The panel texture holds two halves side by side: the left half (u 0 to 0.496) fills the
    // upper 384 pixels and the right half (u 0.5 to 0.996) fills the lower 384.
    videoDriver->drawTexture(panel, Rect{0.0f, 0.0f, 254.0f, 384.0f}, Rect{0.0f, 0.0f, 0.496f, 1.0f});
    videoDriver->drawTexture(panel, Rect{0.0f, 384.0f, 254.0f, 768.0f}, Rect{0.5f, 0.0f, 0.996f, 1.0f});

    const TextAlign topLeft{255, 255};
    IntRect blueKeys{95, 27, 137, 768};
    font1->print(blueKeys, topLeft, "%u", static_cast<unsigned>(player->getKeys(1)));
    IntRect yellowKeys{95, 77, 137, 768};
    font1->print(yellowKeys, topLeft, "%u", static_cast<unsigned>(player->getKeys(0)));
    IntRect bombs{95, 127, 137, 768};
    font1->print(bombs, topLeft, "%u", static_cast<unsigned>(player->getBombs()));

    // Both bars rise from y 611: their bottom edge lies above their top edge.
    const Rect barTexture{0.0f, 0.0f, 0.9f, 0.9f};
    Texture* apples = videoDriver->getTexture("textures/hud-apple.png", false);
    // 1.825 pixels per apple: 100 apples give a bar 182.5 pixels high, with its top at y 428.5.
    videoDriver->drawTexture(apples, Rect{25.0f, 611.0f, 57.0f, 611.0f - 1.825f * player->getApples()},
                             barTexture);

    // A level without diamonds has nothing to fill the bar with.
    const uint16_t diamondCount = level->getDiamondCount();
    if (diamondCount != 0)
    {
        Texture* diamonds = videoDriver->getTexture("textures/hud-diamond.png", false);
        // All of a level's diamonds fill 365 pixels: with 10 in the level and 4 collected, the
        // height is -146 and the bar's top sits at y 465.
        const float height = (-365.0f / diamondCount) * player->getDiamonds();
        videoDriver->drawTexture(diamonds, Rect{96.0f, 611.0f, 128.0f, 611.0f + height}, barTexture);
    }
}

void Game::showMessage(const std::string& text, uint16_t frames)
{
    messageText = text;
    messageFrames = frames;
}

std::string Game::levelNameFromFile(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
    {
        // With no folder in the path there is no name, even for a bare file name.
        return "";
    }
    std::string name = file.substr(slash + 1);
    if (name.size() >= 4)
    {
        // The last four characters are dropped whatever they are; a name shorter than four is kept
        // whole.
        name.resize(name.size() - 4);
    }
    for (char& c : name)
    {
        if (c == '_')
        {
            c = ' ';
        }
    }
    return name;
}

void Game::getFirstLevel()
{
    Core::log("Game: Get first level");
    try
    {
        // The caller gets no error: a failed first load is printed, and the caught Exception* is
        // deleted here because it is caught by pointer.
        level->load(0, levelFiles[0], false);
    }
    catch (Exception* e)
    {
        std::cout << e->getMessage() << std::endl;
        delete e;
    }
    catch (const std::exception& e)
    {
        std::cout << e.what() << std::endl;
    }
    levelCompletedFlag = false;
}

namespace
{
// The menu's notice line holds about 50 characters: the error names the level's file without
// its folders there (the log keeps the whole path).
std::string noticeFor(const std::string& error, const std::string& file)
{
    const size_t at = error.find(file);
    const size_t slash = file.rfind('/');
    if (at == std::string::npos || slash == std::string::npos)
    {
        return error;
    }
    // Only the first occurrence is shortened: error "Can't read levels/easy/a.txt: bad" with file
    // "levels/easy/a.txt" gives "Can't read a.txt: bad".
    return error.substr(0, at) + file.substr(slash + 1) + error.substr(at + file.size());
}
} // namespace

void Game::initLevel(int32_t n)
{
    AudioDriver* audio = Core::getAudioDriver();
    const Config* config = Core::getConfig();
    // Music muted at the driver while the config asks for it is brought back: music_volume 70
    // gives 0.7, then the music fades in.
    if (config->get("music_volume", 0) != 0 && audio->getMusicVolume() == 0.0f)
    {
        audio->setMusicVolume(config->get("music_volume", 70) / 100.0f);
        audio->fadeMusic(0.01f);
    }

    // Saved first so that a failed load can put every flag back as it was.
    const bool wasStarted = levelStarted;
    const bool wasCompleted = levelCompletedFlag;
    const bool wasFinished = gameFinished;
    const int32_t oldDeathDelay = deathDelay;
    levelStarted = true;
    levelCompletedFlag = false;
    gameFinished = false;
    deathDelay = 0;

    if (n < 0 || n >= getLevelCount())
    {
        throw new Exception("Game: initLevel(n), n is invalid: " + std::to_string(n));
    }

    drawLoading();
    const std::string& file = levelFiles[n];
    hashManager->check(file);
    try
    {
        level->load(static_cast<uint32_t>(n), file, true);
    }
    catch (Exception* e)
    {
        // The level kept what it had: back to the menu with it behind, as if this start had never
        // been asked for. Passed on, so the caller's switch to play is skipped and the step logs it.
        levelStarted = wasStarted;
        levelCompletedFlag = wasCompleted;
        gameFinished = wasFinished;
        deathDelay = oldDeathDelay;
        menu->setNotice(noticeFor(e->getMessage(), file));
        setState(STATE_MENU, true);
        throw;
    }
    // Read only after a load that succeeded; draw adds it to the player's score in the top line.
    otherLevelsScore = static_cast<uint32_t>(userManager->getTotalScore(n));
    // Makes the next draw skip the frame that the loading screen and the load have already taken.
    stateChanged = true;
}

void Game::drawLoading()
{
    videoDriver->setColor(0.0f, 0.0f, 0.0f, 1.0f);
    videoDriver->drawTexture(nullptr, Rect{0.0f, 0.0f, 1024.0f, 768.0f});
    videoDriver->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    IntRect box{0, 0, 1024, 768};
    font1->print(box, TextAlign{0, 0}, "loading...");
    device->swapBuffers();
}

void Game::levelCompleted()
{
    // The flag makes update switch from play to statistics, and the frozen player can no longer
    // act there.
    levelCompletedFlag = true;
    player->setFrozen(true);

    levelStat->start();

    const int32_t current = static_cast<int32_t>(level->getCurrentLevel());
    // Read after the statistics screen has been started.
    const int32_t levelTotal = levelStat->getLevelTotal();
    // A replay only raises the stored score, never lowers it.
    if (userManager->getScore(current) < levelTotal)
    {
        userManager->setScore(current, levelTotal);
    }

    // Capped at the last index: with 10 levels, completing level 9 gives 10, which is out of
    // range, so 9 is used.
    int32_t next = current + 1;
    if (next >= getLevelCount())
    {
        next = current;
    }
    // The level menus are rebuilt only when the reached level grows.
    if (next > userManager->getReachedLevel())
    {
        userManager->setReachedLevel(next);
        menu->buildLevelMenus();
    }

    try
    {
        userManager->saveUser();
    }
    catch (Exception* e)
    {
        // The profile on disk stays as it was; the game goes on with the new values in memory,
        // and the statistics screen tells the player.
        Core::log(e->getMessage());
        levelStat->setSaveFailed(true, userManager->getSaveFailure());
        delete e;
    }

    // The statistics case has no start call in setState; this call sets the state, the key repeat
    // and stateChanged.
    setState(STATE_STATISTICS, true);
}

void Game::nextLevel()
{
    drawLoading();
    const int32_t n = static_cast<int32_t>(level->getCurrentLevel()) + 1;
    if (n < getLevelCount())
    {
        initLevel(n);
        levelCompletedFlag = false;
    }
    else
    {
        // After the last level no load follows; the flag switches draw to the credits.
        gameFinished = true;
    }
}
