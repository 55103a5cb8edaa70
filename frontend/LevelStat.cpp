/*
 * Runs the level-statistics screen. The constructor loads its sounds, fonts and four owned sprites
 * once. start must run before each showing, because it turns the player's counters into the four
 * point targets and resets every count, alpha and pause. Each update advances the heading fade,
 * then the line fades, then counts one line ten points at a time, holding a 30-frame pause after
 * each line finishes; Enter before the kill line is done jumps to the end. Once the kill line is
 * done and the pause is over, the buttons take Enter and draw shows the totals, while the level
 * behind keeps updating.
 */
#include "LevelStat.h"

#include "AudioDriver.h"
#include "Backdrop.h"
#include "Button.h"
#include "Channel.h"
#include "Core.h"
#include "Device.h"
#include "Entity_Player.h"
#include "Font.h"
#include "Game.h"
#include "Highscore.h"
#include "Level.h"
#include "Sound.h"
#include "Sprite.h"
#include "Texture.h"
#include "UserManager.h"
#include "VideoDriver.h"

#include <cstdlib>

namespace
{
// One line of the table: where its bar, label and running number go.
struct LineLayout
{
    // Index into lineAlpha by LevelStat::AlphaIndex; the table's order, not this value, decides
    // which row a line takes.
    int alphaIndex;
    // Index into sprites by the private SpriteIndex order, so the thing line shows the keys sprite
    // and the kill line the ant.
    int spriteIndex;
    // Top of the 54-high bar and of the running number; the bars' centres, 240, 300, 360 and 420,
    // are where the constructor puts the sprites.
    float barTop;
    // Vertical extent of the label box handed to font2->print.
    int32_t labelTop;
    int32_t labelBottom;
    const char* label;
};

// Drawn in this order, top to bottom.
const LineLayout LINES[4] = {
    {LevelStat::alphaDiamond, 0, 213.0f, 208, 272, "diamond x %d"},
    {LevelStat::alphaApple, 1, 273.0f, 268, 332, "apple   x %d"},
    {LevelStat::alphaThing, 3, 333.0f, 333, 387, "thing   x %d"},
    {LevelStat::alphaKill, 2, 393.0f, 393, 447, "kill    x %d"},
};

// Raises alpha by one step of its 25-step fade.
void fadeStep(float& alpha)
{
    // The check keeps the alpha from growing on past 1; 0.75, the level the next line waits for,
    // is reached after about 19 steps.
    if (alpha < 1.0f)
    {
        alpha += 0.04f;
    }
}
} // namespace

LevelStat::LevelStat()
    : player(nullptr), jingle(nullptr), jingleChannel(nullptr), stepSound(nullptr), enterSound(nullptr),
      videoDriver(nullptr), font1(nullptr), font2(nullptr), fade(0.0f),
      fadeSpeed(0.07f), lineAlpha{}, sprites{}, diamondCount(0), diamondTarget(0), appleCount(-1),
      appleTarget(0), applePart(0), killCount(-1), killTarget(0), thingCount(-1), thingTarget(0),
      levelTotal(0), total(0), pause(0), buttonBackground(nullptr), selection(1), phase(0.0f),
      savedMusicVolume(0.0f), saveFailed(false)
{
    // The player pointer is kept for the life of the screen; start and drawLines read its counters
    // through it.
    player = Core::getGame()->getPlayer();
    AudioDriver* audio = Core::getAudioDriver();
    jingle = audio->getSound("music/Completed.mp3");
    stepSound = audio->getSound("sounds/menu_step.wav");
    enterSound = audio->getSound("sounds/menu_enter.wav");
    videoDriver = Core::getDevice()->getVideoDriver();
    font1 = videoDriver->getFont("textures/font1.png");
    font2 = videoDriver->getFont("textures/font2.png");

    Sprite* diamond = new Sprite(videoDriver->getTexture("textures/diamond.png", true), FrameGrid{4, 4});
    diamond->setAnimation(0, 7, 4, 2);
    // Starts on a random frame from 0 to 7, the same range the animation is given.
    diamond->setFrame(static_cast<uint16_t>(std::rand() % 8));
    diamond->setPosition(Vec2{346.0f, 240.0f});
    sprites[spriteDiamond] = diamond;

    Sprite* apple = new Sprite(videoDriver->getTexture("textures/apple.png", true));
    apple->setPosition(Vec2{346.0f, 300.0f});
    sprites[spriteApple] = apple;

    Sprite* ant = new Sprite(videoDriver->getTexture("textures/green-ant.png", true), FrameGrid{8, 8});
    ant->setAnimation(0, 11, 3, 2);
    ant->setFrame(static_cast<uint16_t>(std::rand() % 12));
    ant->setPosition(Vec2{346.0f, 420.0f});
    sprites[spriteAnt] = ant;

    Sprite* keys = new Sprite(videoDriver->getTexture("textures/keys.png", true), FrameGrid{8, 8});
    keys->setAnimation(32, 63, 4, 2);
    keys->setPosition(Vec2{346.0f, 360.0f});
    sprites[spriteKeys] = keys;

    buttonBackground = videoDriver->getTexture("textures/button-bg.png", true);
}

LevelStat::~LevelStat()
{
    // Only the sprites are owned here; textures, fonts and sounds come from the drivers and are
    // not freed.
    for (Sprite*& sprite : sprites)
    {
        delete sprite;
        sprite = nullptr;
    }
}

void LevelStat::start()
{
    AudioDriver* audio = Core::getAudioDriver();
    // The music volume is kept for two uses: the jingle plays at it now, and update puts the music
    // back to it when the counting ends.
    savedMusicVolume = audio->getMusicVolume();
    // A negative rate fades the level music down while the jingle plays.
    audio->fadeMusic(-0.02f);
    jingleChannel = jingle->play();
    jingleChannel->setVolume(savedMusicVolume, false);

    fade = 0.0f;
    fadeSpeed = 0.07f;
    for (float& alpha : lineAlpha)
    {
        alpha = 0.0f;
    }
    pause = 0;

    // Diamonds start at 0 and the other lines at -1. A line with a zero target still takes one
    // count step, with its sound and pause, while a diamond line with no points is done at once
    // and the apple line starts straight away.
    diamondCount = 0;
    appleCount = -1;
    thingCount = -1;
    killCount = -1;

    // Points per line: 3 diamonds give 75; 2 apples collected and 15 on the meter give 40 + 30 =
    // 70; a key and a bomb give 40; 2 kills give 200. applePart keeps the 40 so countStep knows
    // where the meter part begins.
    applePart = static_cast<int32_t>(player->getApplesCollected()) * 20;
    diamondTarget = player->getDiamonds() * 25;
    appleTarget = applePart + player->getApples() * 2;
    thingTarget = static_cast<int32_t>(player->getKeysCollected() + player->getBombsCollected()) * 20;
    killTarget = static_cast<int32_t>(player->getEnemiesKilled()) * 100;

    levelTotal = diamondTarget + appleTarget + thingTarget + killTarget;
    Game* game = Core::getGame();
    const int32_t current = static_cast<int32_t>(game->getLevel()->getCurrentLevel());
    // The grand total adds this level's points to what the user manager reports for the current
    // level.
    total = game->getUserManager()->getTotalScore(current) + levelTotal;

    selection = 1;
    saveFailed = false;
    saveFailure.clear();
}

// The heading first; then each line starts once the one above it is three quarters in.
void LevelStat::fadeLinesIn()
{
    if (fade < 1.0f)
    {
        // fadeSpeed shrinks by 1/1.065 each frame, so the heading slows as it lands; the steps sum
        // to about 0.07 x 1.065 / 0.065, roughly 1.15, which is enough to pass 1.
        fade += fadeSpeed;
        fadeSpeed /= 1.065f;
        return;
    }
    fadeStep(lineAlpha[alphaDiamond]);
    if (lineAlpha[alphaDiamond] >= 0.75f)
    {
        fadeStep(lineAlpha[alphaApple]);
        if (lineAlpha[alphaApple] >= 0.75f)
        {
            fadeStep(lineAlpha[alphaThing]);
            if (lineAlpha[alphaThing] >= 0.75f)
            {
                fadeStep(lineAlpha[alphaKill]);
            }
        }
    }
}

// Ten more points on the first line still counting.
void LevelStat::countStep()
{
    int32_t* count = nullptr;
    int32_t target = 0;
    bool apples = false;
    // Lines are served strictly in order: a later line counts only once every earlier count has
    // reached its target.
    if (diamondCount < diamondTarget)
    {
        count = &diamondCount;
        target = diamondTarget;
    }
    else if (appleCount < appleTarget)
    {
        count = &appleCount;
        target = appleTarget;
        apples = true;
    }
    else if (thingCount < thingTarget)
    {
        count = &thingCount;
        target = thingTarget;
    }
    else if (killCount < killTarget)
    {
        count = &killCount;
        target = killTarget;
    }
    // With every line at its target there is nothing left to count.
    if (count == nullptr)
    {
        return;
    }

    // -1 marks a line that has not begun; drawNumbers keeps it hidden until it becomes 0 here.
    if (*count == -1)
    {
        *count = 0;
    }
    *count += 10;
    // Ten points past the apples collected are five units of the meter, at two points each.
    if (apples && applePart < *count)
    {
        player->drainApples();
    }
    // Past the target the count is clamped back, so a target of 75 goes 70, 80, then 75; the step
    // sound plays on multiples of 50 only while at or below the target.
    if (*count <= target)
    {
        if (*count % 50 == 0)
        {
            stepSound->play();
        }
    }
    else
    {
        *count = target;
    }
    // Reaching the target, exactly or by the clamp, plays the finishing sound and holds counting
    // for 30 frames.
    if (*count == target)
    {
        enterSound->play();
        pause = 30;
    }
}

void LevelStat::skip()
{
    for (float& alpha : lineAlpha)
    {
        alpha = 1.0f;
    }
    diamondCount = diamondTarget;
    appleCount = appleTarget;
    thingCount = thingTarget;
    killCount = killTarget;
    // A pause of 1 makes update's decrement land on zero in this same frame, so the finishing
    // sound and the music come back just as after a normal count.
    pause = 1;
    // Empties the apples meter in one go instead of the step-by-step drain countStep would have
    // done.
    player->clearApples();
    if (jingleChannel != nullptr)
    {
        jingleChannel->setVolume(0.0f, true);
    }
}

void LevelStat::chooseButtons()
{
    Device* device = Core::getDevice();
    // The shared button helper moves the selection with the step sound; Enter then acts on 0,
    // submit score, or 1, next level.
    moveButtonSelection(device, selection, stepSound);
    if (device->wasKeyPressed(SDLK_RETURN))
    {
        enterSound->play();
        Game* game = Core::getGame();
        if (selection == 1)
        {
            // The level is advanced first, so isGameFinished is asked after the move and picks the
            // credits or play.
            game->nextLevel();
            game->setState(game->isGameFinished() ? Game::STATE_CREDITS : Game::STATE_PLAY, true);
        }
        else
        {
            // Returns once its own message screen is closed; this screen stays.
            game->getHighscore()->submit();
        }
    }
}

void LevelStat::update()
{
    fadeLinesIn();

    // Counting waits for the last line to be fully faded in and for any pause to run out.
    if (lineAlpha[alphaKill] >= 1.0f && pause == 0)
    {
        countStep();
    }

    // The Enter that skips is consumed here, so it does not also choose a button below.
    if (!isKillLineDone() && Core::getDevice()->wasKeyPressed(SDLK_RETURN))
    {
        skip();
    }

    // The pause counts down once per frame; the one that ends after the kill line restores the
    // saved music volume and fades the music back up.
    if (pause > 0)
    {
        --pause;
        if (pause == 0 && isKillLineDone())
        {
            enterSound->play();
            AudioDriver* audio = Core::getAudioDriver();
            audio->setMusicVolume(savedMusicVolume);
            audio->fadeMusic(0.01f);
        }
    }

    // phase drives the button pulse in drawEnd.
    phase += 0.003f;
    sprites[spriteDiamond]->animate();
    sprites[spriteAnt]->animate();
    sprites[spriteKeys]->animate();

    // The buttons take keys under the same condition draw uses for the end panel, so nothing
    // invisible can be chosen.
    if (isKillLineDone() && pause == 0)
    {
        chooseButtons();
    }

    // The level's things and particles go on moving; its Escape still opens the menu.
    Core::getGame()->getLevel()->update();
}

void LevelStat::drawLines()
{
    // The labels show the raw counts the player gathered, while drawNumbers shows points; the
    // apple label uses apples collected, not the meter.
    const int32_t numbers[4] = {
        player->getDiamonds(), static_cast<int32_t>(player->getApplesCollected()),
        static_cast<int32_t>(player->getKeysCollected() + player->getBombsCollected()),
        static_cast<int32_t>(player->getEnemiesKilled())};
    for (int i = 0; i < 4; ++i)
    {
        const LineLayout& line = LINES[i];
        const float a = lineAlpha[line.alphaIndex];
        // The bar darkens with the line's alpha: a fully faded-in line draws at 1/7 in every
        // channel.
        videoDriver->setColor(a / 7.0f, a / 7.0f, a / 7.0f, a / 7.0f);
        videoDriver->drawTexture(nullptr, Rect{296.0f, line.barTop, 888.0f, line.barTop + 54.0f});

        videoDriver->setColor(1.0f, 1.0f, 1.0f, a);
        IntRect labelBox{396, line.labelTop, 1024, line.labelBottom};
        font2->print(labelBox, TextAlign{255, 0}, line.label, numbers[i]);

        Sprite* sprite = sprites[line.spriteIndex];
        sprite->setAlpha(a);
        // The sprite shrinks as it fades in, from scale 1.8 at alpha 0 to 0.8 at alpha 1.
        sprite->setScale(Vec2{1.8f - a, 1.8f - a});
        sprite->draw();
    }
}

void LevelStat::drawNumbers()
{
    // Same order as LINES: diamond, apple, thing, kill.
    const int32_t counts[4] = {diamondCount, appleCount, thingCount, killCount};
    // Each line shows its number once the line above it has finished and it has begun itself.
    const bool shown[4] = {true, diamondCount == diamondTarget && appleCount != -1,
                           appleCount == appleTarget && thingCount != -1,
                           thingCount == thingTarget && killCount != -1};
    for (int i = 0; i < 4; ++i)
    {
        if (!shown[i])
        {
            continue;
        }
        const int32_t top = static_cast<int32_t>(LINES[i].barTop);
        IntRect numberBox{396, top, 848, top + 54};
        font1->print(numberBox, TextAlign{1, 0}, "%d", counts[i]);
    }
}

void LevelStat::drawEnd()
{
    // The level total and the grand total are set 30 apart above the buttons.
    IntRect levelBox{296, 447, 888, 544};
    font1->print(levelBox, TextAlign{0, 0}, "level total: %d", levelTotal);
    IntRect totalBox{296, 477, 888, 574};
    font1->print(totalBox, TextAlign{0, 0}, "total: %d", total);

    videoDriver->drawTexture(buttonBackground, Rect{296.0f, 575.0f, 592.0f, 648.0f});
    videoDriver->drawTexture(buttonBackground, Rect{593.0f, 575.0f, 888.0f, 648.0f});

    const double pulse = buttonPulse(phase);
    drawButtonText(videoDriver, font1, font2, selection == 0, pulse, 443.0f, 612.0f, "submit score");
    drawButtonText(videoDriver, font1, font2, selection == 1, pulse, 740.0f, 612.0f, "next level");

    if (saveFailed)
    {
        IntRect failedBox{296, 652, 888, 692};
        // The cause follows after ": " only when one was given.
        font1->print(failedBox, TextAlign{0, 0}, "can't save the profile%s%s",
                     saveFailure.empty() ? "" : ": ", saveFailure.c_str());
        IntRect consequenceBox{296, 690, 888, 724};
        font2->print(consequenceBox, TextAlign{0, 0}, "score kept until you quit");
    }
}

void LevelStat::draw()
{
    // The heading slides from y 80 down to y 155 while it fades in.
    drawBackdrop(videoDriver, font1, Vec2{592.0f, 80.0f + 75.0f * fade}, "level completed!", fade);

    // The lines appear only once the heading has fully faded in, the same point at which
    // fadeLinesIn starts them.
    if (fade >= 1.0f)
    {
        drawLines();
    }
    // Resets the colour drawLines left at the last line's alpha, so the numbers and end panel draw
    // at full colour.
    videoDriver->setColor(1.0f, 1.0f, 1.0f, 1.0f);

    if (lineAlpha[alphaKill] >= 1.0f)
    {
        drawNumbers();
    }
    // The end panel waits for the last pause to run out, matching when chooseButtons is reached.
    if (isKillLineDone() && pause == 0)
    {
        drawEnd();
    }
}
