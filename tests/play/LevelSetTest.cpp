// The shipped level set: every entry of levels.ini is in one difficulty and loads cleanly, a
// solution recorded by playing completes each level with the level total counted back then, and
// the tutorial's advice on when to drop a rock on an ant works.
#include "Core.h"
#include "Entity_Enemy1.h"
#include "Entity_Player.h"
#include "Game.h"
#include "Harness.h"
#include "Level.h"
#include "LevelSolution.h"
#include "LevelStat.h"
#include "TestEnv.h"
#include "Tile.h"
#include "Tilemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

const std::string dataDir = std::string(QUARROW_DATA_DIR) + "/";

std::vector<std::string> levelList()
{
    std::vector<std::string> files;
    std::ifstream list((dataDir + "levels.ini").c_str());
    std::string word;
    while (list >> word)
    {
        if (word.size() > 2)
        {
            files.push_back(word);
        }
    }
    return files;
}

// 0 tutorial, 1 easy, 2 normal, 3 hard, -1 none; the menu tests the folders in this order.
int difficultyOf(const std::string& file)
{
    const char* folders[] = {"/tutorial/", "/easy/", "/normal/", "/hard/"};
    for (int i = 0; i < 4; ++i)
    {
        if (file.find(folders[i]) != std::string::npos)
        {
            return i;
        }
    }
    return -1;
}

std::string baseName(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string name = file.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The whole shipped set in a fresh working folder (with the build's pictures, sounds and music and
// a hashes.ini for the set), started at the menu.
std::map<std::string, std::string> shippedFiles()
{
    std::map<std::string, std::string> files = {{"levels.ini", readFile(dataDir + "levels.ini")}};
    for (const std::string& level : levelList())
    {
        files[level] = readFile(dataDir + level);
    }
    return files;
}

void startLevel(int index)
{
    Core::getGame()->initLevel(index);
    Core::getGame()->setState(Game::STATE_PLAY, true);
}

} // namespace

TEST(LevelSet, EveryEntryIsInOneDifficultyInPlayingOrder)
{
    const std::vector<std::string> files = levelList();
    int counts[4] = {0, 0, 0, 0};
    int previous = 0;
    for (const std::string& file : files)
    {
        const int difficulty = difficultyOf(file);
        ASSERT_GE(difficulty, 0) << file;
        EXPECT_GE(difficulty, previous) << file << " comes after a harder level";
        previous = difficulty;
        ++counts[difficulty];
        EXPECT_NE(Game::levelNameFromFile(file), "") << file;
    }
    EXPECT_GE(counts[0], 4);
    EXPECT_GE(counts[1], 6);
    EXPECT_GE(counts[2], 6);
    EXPECT_GE(counts[3], 6);
}

TEST(LevelSet, EveryLevelLoadsWithItsTilesetAndTuneAndNoErrorLine)
{
    Harness harness(makeWorkDir(shippedFiles()));
    ASSERT_EQ(harness.initResult(), 0);
    const std::vector<std::string> files = levelList();
    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(files[i]);
        startLevel(static_cast<int>(i));
        harness.step(2);
        Level* level = Core::getGame()->getLevel();
        EXPECT_EQ(level->getCurrentLevel(), i);
        EXPECT_TRUE(exists(dataDir + "textures/" + level->getTileset() + "/tileset.png"))
            << level->getTileset();
        EXPECT_TRUE(exists(dataDir + "music/" + level->getMusic())) << level->getMusic();
        EXPECT_GT(level->getDiamondCount(), 0);
        EXPECT_LE(level->getTilemap()->getWidth(), 128);
        EXPECT_LE(level->getTilemap()->getHeight(), 128);
        EXPECT_TRUE(Core::isRunning());
    }
    const std::string log = harness.logText();
    for (const char* bad : {"error", "Error", "can't", "hasn't", "not loaded", "wrong", "missing"})
    {
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << " in the log:\n" << log;
    }
}

class LevelSetReplay : public ::testing::TestWithParam<int>
{
};

// Plays the recorded keys from the start of the level; the exit must be reached in the last step.
TEST_P(LevelSetReplay, RecordedSolutionCompletesTheLevel)
{
    const int index = GetParam();
    const std::string file = levelList().at(index);
    const std::string solutionPath =
        std::string(QUARROW_TEST_DIR) + "/play/solutions/" + baseName(file) + ".txt";
    const levelset::Solution solution = levelset::parseSolution(readFile(solutionPath));
    ASSERT_EQ(solution.error, "") << solutionPath;
    ASSERT_FALSE(solution.runs.empty()) << solutionPath;
    ASSERT_GE(solution.total, 0) << solutionPath;

    Harness harness(makeWorkDir(shippedFiles()));
    ASSERT_EQ(harness.initResult(), 0);
    startLevel(index);
    Game* game = Core::getGame();
    Entity_Player* player = game->getPlayer();
    long step = 0;
    for (const levelset::Run& run : solution.runs)
    {
        for (int i = 0; i < run.steps; ++i)
        {
            ASSERT_FALSE(game->isLevelCompleted()) << "completed early, before step " << step;
            levelset::playStep(run.keys);
            ++step;
            ASSERT_TRUE(Core::isRunning()) << harness.logText();
            ASSERT_FALSE(player->isDead()) << "died in step " << step << " at cell " << player->getCell().x
                                           << "," << player->getCell().y;
        }
    }
    ASSERT_TRUE(game->isLevelCompleted()) << "not at the exit after " << step << " steps, player at cell "
                                          << player->getCell().x << "," << player->getCell().y;
    EXPECT_EQ(game->getState(), Game::STATE_STATISTICS);
    EXPECT_EQ(player->getDiamonds(), game->getLevel()->getDiamondCount());
    EXPECT_EQ(game->getLevelStat()->getLevelTotal(), solution.total);
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelSetReplay, ::testing::Range(0, static_cast<int>(levelList().size())),
                         [](const ::testing::TestParamInfo<int>& info)
                         {
                             std::string name = baseName(levelList().at(info.param));
                             return std::to_string(info.param) + "_" + name;
                         });

class LevelSetPicture : public ::testing::TestWithParam<int>
{
};

// The start of each level and its overview, saved for review under the build's screenshots/.
TEST_P(LevelSetPicture, StartAndOverview)
{
    const int index = GetParam();
    const std::string name = std::to_string(index) + "_" + baseName(levelList().at(index));
    Harness harness(makeWorkDir(shippedFiles()));
    ASSERT_EQ(harness.initResult(), 0);
    startLevel(index);
    harness.step(1);
    // Close a text on the start cell, then let the start-up fade settle.
    if (Core::getGame()->getState() == Game::STATE_MESSAGE)
    {
        harness.step(40);
        EXPECT_NE(harness.saveScreenshot("level_" + name + "_text"), "");
        harness.press(SDLK_RETURN);
        harness.step(1);
    }
    harness.step(40);
    EXPECT_EQ(Core::getGame()->getState(), Game::STATE_PLAY);
    EXPECT_NE(harness.saveScreenshot("level_" + name + "_start"), "");

    harness.press(SDLK_m);
    harness.step(2);
    EXPECT_EQ(Core::getGame()->getState(), Game::STATE_OVERVIEW);
    EXPECT_NE(harness.saveScreenshot("level_" + name + "_overview"), "");
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelSetPicture, ::testing::Range(0, static_cast<int>(levelList().size())),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::to_string(info.param) + "_" + baseName(levelList().at(info.param)); });

namespace
{

// A level's recorded solution played as a player plays it: each cell's text is read for two
// seconds before it is closed (whileText is called then, with the text's cell, its box on
// screen), and once the last diamond is taken every frame is drawn until the "exit opened" notice
// has run out or has been seen for one whole 20-step phase of its blinking. Returns the steps in
// play whose frame shows the notice, at most 20. Each text's box and the notice's first frame are
// saved for review under the build's screenshots/, as level_<n>_<name>_text_<x>_<y> and
// level_<n>_<name>_exit_opened.
int stepsShowingExitOpened(Harness& harness, int index, const std::function<void(const CellPos&)>& whileText)
{
    const std::string name = std::to_string(index) + "_" + baseName(levelList().at(index));
    const levelset::Solution solution = levelset::parseSolution(readFile(
        std::string(QUARROW_TEST_DIR) + "/play/solutions/" + baseName(levelList().at(index)) + ".txt"));
    EXPECT_EQ(solution.error, "");
    startLevel(index);
    Game* game = Core::getGame();
    Entity_Player* player = game->getPlayer();
    const uint16_t diamonds = game->getLevel()->getDiamondCount();
    // The white letters of the notice, in the middle of the level's part of the screen.
    const auto noticeShown = [&]
    {
        int white = 0;
        for (const uint32_t rgb : harness.pixels(470, 364, 704, 404))
        {
            white += (rgb >> 16 & 0xff) > 0xe0 && (rgb >> 8 & 0xff) > 0xe0 && (rgb & 0xff) > 0xe0 ? 1 : 0;
        }
        return white > 50;
    };
    bool allTaken = false;
    int shownSteps = 0;
    for (const levelset::Run& run : solution.runs)
    {
        for (int i = 0; i < run.steps && !game->isLevelCompleted(); ++i)
        {
            levelset::playStep(run.keys);
            if (game->getState() == Game::STATE_MESSAGE)
            {
                // Two seconds of reading with the keys let go. Only the last two frames are drawn:
                // the first drawing after a change of state shows nothing new.
                for (int frame = 2; frame < 120; ++frame)
                {
                    levelset::playStep(levelset::Keys());
                }
                harness.step(2);
                const CellPos cell = player->getCell();
                EXPECT_NE(harness.saveScreenshot("level_" + name + "_text_" + std::to_string(cell.x) + "_" +
                                                 std::to_string(cell.y)),
                          "");
                whileText(cell);
            }
            allTaken = allTaken || player->getDiamonds() == diamonds;
            if (allTaken && game->getState() == Game::STATE_PLAY && game->getMessageFrames() != 0 &&
                shownSteps < 20)
            {
                harness.drawFrame();
                if (noticeShown() && shownSteps++ == 0)
                {
                    EXPECT_EQ(game->getMessageText(), "exit opened");
                    EXPECT_NE(harness.saveScreenshot("level_" + name + "_exit_opened"), "");
                }
            }
        }
    }
    EXPECT_TRUE(game->isLevelCompleted())
        << "not at the exit, player at cell " << player->getCell().x << "," << player->getCell().y;
    return shownSteps;
}

} // namespace

// The first level: its bar text is read on the way, and once its last diamond is taken "exit
// opened" blinks over the level in play, not under a cell's text box, for at least one whole
// 20-step phase of its blinking.
TEST(LevelSet, TheFirstLevelShowsExitOpenedAfterItsLastDiamond)
{
    Harness harness(makeWorkDir(shippedFiles()));
    ASSERT_EQ(harness.initResult(), 0);
    bool barText = false;
    const int shownSteps = stepsShowingExitOpened(
        harness, 0, [&](const CellPos& cell) { barText = barText || (cell.x == 14 && cell.y == 4); });
    EXPECT_TRUE(barText);
    EXPECT_GE(shownSteps, 20);
}

class LevelSetExitNotice : public ::testing::TestWithParam<int>
{
};

// The same for every other shipped level.
TEST_P(LevelSetExitNotice, ShownAfterTheLastDiamond)
{
    Harness harness(makeWorkDir(shippedFiles()));
    ASSERT_EQ(harness.initResult(), 0);
    EXPECT_GE(stepsShowingExitOpened(harness, GetParam(), [](const CellPos&) {}), 20)
        << "steps in play that show \"exit opened\" after the last diamond";
}

// The first level is the test above.
INSTANTIATE_TEST_SUITE_P(Shipped, LevelSetExitNotice,
                         ::testing::Range(1, static_cast<int>(levelList().size())),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::to_string(info.param) + "_" + baseName(levelList().at(info.param)); });

namespace
{

// "ants and rocks": the player waits at the text on cell (5, 4) and digs the sand under the rock
// at (4, 3) with Ctrl and Left while the red ant walks along row 6, three cells below the rock.
// The text says to dig while the ant is a cell short of passing below the rock; one that already
// stands below it is missed, and the rock then lies at (4, 6), across the way to the diamond at
// (1, 6).
struct AntDig
{
    const char* name;
    int walking;      // -1 left, 1 right
    uint16_t antCell; // the column on whose centre the ant stands when the dig starts
    bool crushed;
};

void PrintTo(const AntDig& dig, std::ostream* os)
{
    *os << dig.name;
}

class AntsAndRocksDig : public ::testing::TestWithParam<AntDig>
{
};

Entity_Enemy1* redAnt()
{
    Level* level = Core::getGame()->getLevel();
    for (Entity* e = level->firstEnemy(); e != nullptr; e = level->nextEnemy())
    {
        if (Entity_Enemy1* ant = dynamic_cast<Entity_Enemy1*>(e))
        {
            return ant;
        }
    }
    return nullptr;
}

bool rockAt(const CellPos& cell)
{
    Tile* tile = Core::getGame()->getLevel()->getTilemap()->getTile(cell);
    for (Entity* e = tile->firstEntity(); e != nullptr; e = tile->nextEntity())
    {
        if (e->isRock())
        {
            return true;
        }
    }
    return false;
}

// Holds the keys until the player stands still on the cell, at most 100 steps.
void walkTo(const levelset::Keys& keys, const CellPos& cell)
{
    const Entity_Player* player = Core::getGame()->getPlayer();
    for (int i = 0; i < 100 && !player->isDead(); ++i)
    {
        const CellPos at = player->getCell();
        if (at.x == cell.x && at.y == cell.y && !player->isMoving())
        {
            return;
        }
        levelset::playStep(keys);
    }
}

} // namespace

TEST_P(AntsAndRocksDig, ADigACellAheadOfTheRedAntCrushesItAndOneOverItMisses)
{
    const AntDig& dig = GetParam();
    const std::vector<std::string> files = levelList();
    const int index = static_cast<int>(
        std::find(files.begin(), files.end(), "levels/tutorial/ants_and_rocks.txt") - files.begin());
    ASSERT_LT(index, static_cast<int>(files.size()));
    const levelset::Solution solution = levelset::parseSolution(
        readFile(std::string(QUARROW_TEST_DIR) + "/play/solutions/ants_and_rocks.txt"));
    ASSERT_EQ(solution.error, "");

    Harness harness(makeWorkDir(shippedFiles()));
    ASSERT_EQ(harness.initResult(), 0);
    startLevel(index);
    Game* game = Core::getGame();
    Entity_Player* player = game->getPlayer();
    // The recorded keys up to its own dig bring the player to (5, 4), its text read and closed.
    bool textSeen = false;
    for (size_t run = 0; run < solution.runs.size() && !solution.runs[run].keys.ctrl; ++run)
    {
        for (int i = 0; i < solution.runs[run].steps; ++i)
        {
            levelset::playStep(solution.runs[run].keys);
            textSeen = textSeen || (game->getState() == Game::STATE_MESSAGE && player->getCell().x == 5);
        }
    }
    EXPECT_TRUE(textSeen);
    ASSERT_EQ(game->getState(), Game::STATE_PLAY);
    ASSERT_EQ(player->getCell().x, 5);
    ASSERT_EQ(player->getCell().y, 4);

    Entity_Enemy1* ant = redAnt();
    ASSERT_NE(ant, nullptr);
    const float centre = dig.antCell * 64.0f + 32.0f;
    // Its steps add up in floats: "on the centre" is within half a pixel of it.
    float before = ant->getPosition().x;
    bool there = false;
    for (int i = 0; i < 600 && !there; ++i)
    {
        levelset::playStep(levelset::Keys());
        const float now = ant->getPosition().x;
        there = std::fabs(now - centre) < 0.5f && (now - before) * static_cast<float>(dig.walking) > 0.0f;
        before = now;
    }
    ASSERT_TRUE(there) << "the red ant never walked onto the centre of column " << dig.antCell;
    ASSERT_EQ(ant->getCell().y, 6);

    // The first drawing since the text closed only notes the change of state.
    harness.drawFrame();
    harness.drawFrame();
    EXPECT_NE(harness.saveScreenshot(std::string(dig.name) + "_dig"), "");

    const uint16_t score = player->getScore();
    levelset::Keys ctrlLeft;
    ctrlLeft.ctrl = true;
    ctrlLeft.left = true;
    levelset::playStep(ctrlLeft);
    for (int i = 0; i < 80; ++i)
    {
        levelset::playStep(levelset::Keys());
    }
    harness.drawFrame();
    EXPECT_NE(harness.saveScreenshot(std::string(dig.name) + "_after"), "");
    EXPECT_EQ(player->getEnemiesKilled(), dig.crushed ? 1u : 0u);
    EXPECT_EQ(player->getScore() - score, dig.crushed ? 100 : 0);
    EXPECT_EQ(rockAt(CellPos{4, 6}), !dig.crushed);
    if (!dig.crushed)
    {
        return;
    }

    // Down the emptied shaft and along the corridor to the diamond at its end.
    const uint16_t diamonds = player->getDiamonds();
    levelset::Keys left;
    left.left = true;
    levelset::Keys down;
    down.down = true;
    walkTo(left, CellPos{4, 4});
    walkTo(down, CellPos{4, 6});
    walkTo(left, CellPos{1, 6});
    EXPECT_FALSE(player->isDead());
    EXPECT_EQ(player->getCell().x, 1);
    EXPECT_EQ(player->getCell().y, 6);
    EXPECT_EQ(player->getDiamonds(), diamonds + 1);
}

INSTANTIATE_TEST_SUITE_P(Shipped, AntsAndRocksDig,
                         ::testing::Values(AntDig{"ants_and_rocks_left_a_cell_short", -1, 5, true},
                                           AntDig{"ants_and_rocks_left_below_the_rock", -1, 4, false},
                                           AntDig{"ants_and_rocks_right_a_cell_short", 1, 3, true},
                                           AntDig{"ants_and_rocks_right_below_the_rock", 1, 4, false}),
                         [](const ::testing::TestParamInfo<AntDig>& info)
                         { return std::string(info.param.name); });
