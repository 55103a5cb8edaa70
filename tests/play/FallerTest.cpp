// Rocks and boxes: falling, rolling, crushing and landing, in a real stepped game.
#include "AudioDriver.h"
#include "Core.h"
#include "Entity.h"
#include "Entity_Player.h"
#include "Game.h"
#include "Harness.h"
#include "Level.h"
#include "OneLevelFixture.h"
#include "SoundProbe.h"
#include "Sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Needs a game already built by the harness, as do player() and thingAt().
Level* level()
{
    return Core::getGame()->getLevel();
}

Entity_Player* player()
{
    return Core::getGame()->getPlayer();
}

// The thing whose centre lies in cell (column, row), or null.
Entity* thingAt(uint16_t column, uint16_t row)
{
    // Walks the level's entity list in order and returns the first match, so with two things in
    // one cell only the earlier one is found.
    for (Entity* e = level()->firstEntity(); e; e = level()->nextEntity())
    {
        const CellPos cell = e->getCell();
        if (cell.x == column && cell.y == row)
            return e;
    }
    return nullptr;
}

// Pixel centre of a cell on the 64-unit grid, for example cell 1 gives 96 and cell 3 gives 224.
float centre(uint16_t cell)
{
    return cell * 64.0f + 32.0f;
}
} // namespace

TEST(FallerTest, NothingFallsInTheFirstUpdateAfterALoad)
{
    OneLevelFixture play({"#####", "#.r.#", "#...#", "#...#", "##p##", "#####"});
    Entity* rock = thingAt(2, 1);
    ASSERT_NE(rock, nullptr);
    // The first step after the load leaves the rock at y 96; only the second one moves it down.
    play.harness.step();
    EXPECT_FLOAT_EQ(rock->getPosition().y, centre(1));
    play.harness.step();
    EXPECT_GT(rock->getPosition().y, centre(1));
}

TEST(FallerTest, RockRestingOnThePlayerStays)
{
    OneLevelFixture play({"#####", "#.r.#", "#.p.#", "#####"});
    Entity* rock = thingAt(2, 1);
    ASSERT_NE(rock, nullptr);
    // Sixty steps give the rock time to fall many times over, yet it stays because the player
    // fills the cell below.
    play.harness.step(60);
    EXPECT_FLOAT_EQ(rock->getPosition().y, centre(1));
    EXPECT_FALSE(player()->isDead());
}

TEST(FallerTest, RockThatHasFallenACellKeepsFallingAndKills)
{
    OneLevelFixture play({"#####", "#.r.#", "#...#", "#.p.#", "#####"});
    // The rock starts two rows above the player with an empty row between, so it is already moving
    // when it reaches the player's row.
    play.harness.step(40);
    EXPECT_TRUE(player()->isDead());
    // The blast at the player's cell takes the rock with it.
    EXPECT_EQ(level()->getEntityCount(), 0u);
}

TEST(FallerTest, RockFallingInTheNextColumnMissesThePlayer)
{
    OneLevelFixture play({"#####", "#r..#", "#...#", "#.p.#", "#...#", "#####"});
    play.harness.step(80);
    EXPECT_FALSE(player()->isDead());
    // The rock ends in column 1 on the wall row below, beside the player rather than on it.
    EXPECT_NE(thingAt(1, 4), nullptr);
}

TEST(FallerTest, PlayerSteppingUnderAFallingRockIsCrushed)
{
    OneLevelFixture play({"#####", "#..r#", "#...#", "#...#", "#.p.#", "#####"});
    Entity* rock = thingAt(3, 1);
    ASSERT_NE(rock, nullptr);
    // Steps until the rock is within 14 units of row 3's centre at 224, the row just above the
    // player; the 60-frame cap keeps the loop finite if it never gets there.
    for (int frame = 0; frame < 60 && rock->getPosition().y < 210.0f; ++frame)
        play.harness.step();
    // The rock is nearly down to the row above the player: the player steps right, into its column.
    play.harness.hold(SDLK_RIGHT);
    play.harness.step();
    EXPECT_FALSE(player()->isDead()); // 58.67 px to the side
    // Stops at the step of the death, so the player's x is read where the crush happened.
    for (int frame = 0; frame < 12 && !player()->isDead(); ++frame)
        play.harness.step();
    EXPECT_TRUE(player()->isDead());
    // Crushed while still mostly in its own column, within 53.33 px of the rock's.
    EXPECT_LT(centre(3) - player()->getPosition().x, 64.0f / 1.2f);
    EXPECT_GT(centre(3) - player()->getPosition().x, 32.0f);
}

struct RollCase
{
    const char* name;
    std::vector<std::string> rows; // the rolling rock stands at (2, 2)
    // The expected roll, -1 for left and 1 for right.
    int side;
};

// Lets gtest name each parameter by its case name in its output.
void PrintTo(const RollCase& c, std::ostream* os)
{
    *os << c.name;
}

class FallerRollTest : public ::testing::TestWithParam<RollCase>
{
};

TEST_P(FallerRollTest, RollsToTheExpectedSide)
{
    OneLevelFixture play(GetParam().rows);
    Entity* rock = thingAt(2, 2);
    ASSERT_NE(rock, nullptr);
    // Two steps: the still step after the load, then the one in which the rock on the round wall
    // chooses a side.
    play.harness.step(2);
    EXPECT_EQ(rock->getDirection().dx, GetParam().side);
    EXPECT_EQ(rock->getDirection().dy, 0);
    // Thirteen updates complete one step, so the rock ends a whole cell to that side.
    play.harness.step(13);
    EXPECT_EQ(rock->getCell().x, 2 + GetParam().side);
}

// Left is taken when open; a wall beside the rock, a wall below that side, or a rock up and to the
// left sends it right instead.
INSTANTIATE_TEST_SUITE_P(
    Sides, FallerRollTest,
    ::testing::Values(
        RollCase{"BothSidesOpenLeft", {"######", "#....#", "#.r..#", "#.O..#", "#....#", "####p#"}, -1},
        RollCase{"LeftBlockedRight", {"######", "#....#", "##r..#", "#.O..#", "#....#", "####p#"}, 1},
        RollCase{"BelowLeftBlockedRight", {"######", "#....#", "#.r..#", "##O..#", "#....#", "####p#"}, 1},
        RollCase{
            "LeftLeftToTheRockAboveRight", {"######", "#r...#", "#.r..#", "#.O..#", "#....#", "####p#"}, 1}),
    [](const ::testing::TestParamInfo<RollCase>& info) { return std::string(info.param.name); });

TEST(FallerTest, RockLandingOnARoundWallRollsOffTurningAndSounding)
{
    OneLevelFixture play(
        {"#######", "#..r..#", "#.....#", "#..O..#", "#.....#", "#######", "#p#####", "#######"});
    Entity* rock = thingAt(3, 1);
    ASSERT_NE(rock, nullptr);
    Mix_Chunk* dash = chunkOf("sounds/rock_dash.wav");
    ASSERT_NE(dash, nullptr);

    // It falls one cell onto the round wall and rolls left at once.
    int frame = 0;
    int dashes = 0;
    // Stops at the step in which the rock gets a horizontal direction, or after 30 steps.
    while (frame < 30 && rock->getDirection().dx == 0)
    {
        MixerHold still;
        // Halting every channel before each step leaves only the sounds that step started, so
        // dashes ends as the count from the step of the roll.
        Mix_HaltChannel(-1);
        play.harness.step();
        ++frame;
        dashes = playingCount(dash);
    }
    ASSERT_EQ(rock->getDirection().dx, -1);
    EXPECT_EQ(frame, 15); // the loaded frame, 13 frames of fall, then the roll
    EXPECT_TRUE(Core::getAudioDriver()->isSoundBlocked("sounds/rock_coll.wav"));
    EXPECT_EQ(dashes, 1);
    // A quarter turn a cell, counter-clockwise to the left.
    EXPECT_FLOAT_EQ(rock->getSprite()->getRotation(), 360.0f - 7.5f);
    // Eleven more steps make twelve of 7.5 degrees each, 90 in all, so 360 - 90 = 270. The rock
    // still sits at row 2's centre, y 160.
    play.harness.step(11);
    EXPECT_FLOAT_EQ(rock->getSprite()->getRotation(), 270.0f);
    EXPECT_NEAR(rock->getPosition().y, centre(2), 0.01f);
}

TEST(FallerTest, BoxNeverRollsAndNothingRollsOffIt)
{
    // A box on a round wall, a box on a rock, a rock on a box.
    OneLevelFixture play({"#########", "#.Z..Z.r#", "#.O..r.Z#", "#....#.##", "#p......#", "#########"});
    // Box on round wall, box at (5, 1) on the rock at (5, 2), and the rock at (7, 1) on the box at
    // (7, 2), in that order.
    const CellPos cells[] = {{2, 1}, {5, 1}, {5, 2}, {7, 1}, {7, 2}};
    std::vector<Entity*> things;
    for (const CellPos& cell : cells)
    {
        things.push_back(thingAt(cell.x, cell.y));
        ASSERT_NE(things.back(), nullptr);
    }
    play.harness.step(40);
    for (size_t i = 0; i < things.size(); ++i)
    {
        EXPECT_FLOAT_EQ(things[i]->getPosition().x, centre(cells[i].x)) << i;
        EXPECT_FLOAT_EQ(things[i]->getPosition().y, centre(cells[i].y)) << i;
    }
}

struct LandingCase
{
    const char* name;
    char ground;
    const char* heard;
    const char* silent;
};

void PrintTo(const LandingCase& c, std::ostream* os)
{
    *os << c.name;
}

class FallerLandingTest : public ::testing::TestWithParam<LandingCase>
{
};

TEST_P(FallerLandingTest, LandingSoundFollowsTheGround)
{
    // The ground cell lies at (2, 3), one row below the cell the rock falls into.
    const std::string ground(1, GetParam().ground);
    OneLevelFixture play({"#####", "#.r.#", "#...#", "#." + ground + ".#", "#####", "##p##"});
    AudioDriver* audio = Core::getAudioDriver();
    bool heard = false;
    bool silentHeard = false;
    for (int frame = 0; frame < 40; ++frame)
    {
        play.harness.step();
        // Each flag latches, so a sound blocked in any of the 40 steps counts.
        heard = heard || audio->isSoundBlocked(GetParam().heard);
        silentHeard = silentHeard || audio->isSoundBlocked(GetParam().silent);
    }
    EXPECT_TRUE(heard);
    EXPECT_FALSE(silentHeard);
}

// Sand gives the sand sound and a wall gives the rock sound; each case also checks that the other
// sound is never blocked.
INSTANTIATE_TEST_SUITE_P(
    Grounds, FallerLandingTest,
    ::testing::Values(LandingCase{"Sand", '+', "sounds/sand_coll.wav", "sounds/rock_coll.wav"},
                      LandingCase{"Wall", '#', "sounds/rock_coll.wav", "sounds/sand_coll.wav"}),
    [](const ::testing::TestParamInfo<LandingCase>& info) { return std::string(info.param.name); });

TEST(FallerTest, ColumnOfRocksFallsWithGaps)
{
    OneLevelFixture play(
        {"###", "#r#", "#r#", "#r#", "#.#", "#.#", "#.#", "#.#", "#.#", "###", "#p#", "###"});
    Entity* top = thingAt(1, 1);
    Entity* middle = thingAt(1, 2);
    Entity* bottom = thingAt(1, 3);
    ASSERT_TRUE(top && middle && bottom);
    play.harness.step(10);
    // The upper rock starts only once the lower one has left its row.
    EXPECT_GT(bottom->getPosition().y - middle->getPosition().y, 64.0f + 10.0f);
    EXPECT_GT(middle->getPosition().y - top->getPosition().y, 64.0f + 10.0f);
    EXPECT_GT(top->getPosition().y, centre(1));
}
