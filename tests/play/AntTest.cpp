// Red and green ants: turn order, wall following, what blocks them, killing and being crushed.
#include "Core.h"
#include "Entity_Enemy.h"
#include "Entity_Player.h"
#include "Game.h"
#include "Harness.h"
#include "Level.h"
#include "OneLevelFixture.h"
#include "Sprite.h"
#include "Tile.h"
#include "Tile_Empty.h"
#include "Tilemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Looked up through Core on every call, so each helper sees the level that the current fixture
// built.
Level* level()
{
    return Core::getGame()->getLevel();
}

Entity_Player* player()
{
    return Core::getGame()->getPlayer();
}

// Gathers the enemies in the level's own enemy order. The tests index the result with at(0) and
// at(1) as if that order runs left to right across the grid.
std::vector<Entity_Enemy*> ants()
{
    std::vector<Entity_Enemy*> found;
    // The static_cast assumes that everything the enemy iteration yields is an Entity_Enemy.
    for (Entity* e = level()->firstEnemy(); e; e = level()->nextEnemy())
        found.push_back(static_cast<Entity_Enemy*>(e));
    return found;
}

bool sameCell(const CellPos& a, const CellPos& b)
{
    return a.x == b.x && a.y == b.y;
}

// Pixel centre of a cell along one axis, with cells 64 px wide. For example, cell 4 gives 4 * 64 +
// 32 = 288.
float centre(uint16_t cell)
{
    return cell * 64.0f + 32.0f;
}
} // namespace

// The corridor is cells 1 to 4 of row 1, and the ant starts on cell 1 at x 96. The player sits
// walled off on row 3, so it never meets the ant.
TEST(AntTest, RedAntTurnsBackAtTheEndOfACorridor)
{
    OneLevelFixture play({"######", "#e...#", "######", "#p####", "######"});
    Entity_Enemy* ant = ants().at(0);
    float furthest = 0.0f;
    for (int frame = 0; frame < 130; ++frame)
    {
        play.harness.step();
        furthest = std::max(furthest, ant->getPosition().x);
        // The ant must never leave its row, because every cell above and below the corridor is
        // wall.
        ASSERT_EQ(ant->getCell().y, 1);
    }
    // It walks as far as the centre of the last free cell, 288, and no further.
    EXPECT_NEAR(furthest, centre(4), 0.01f);
    // By frame 130 it has come back more than half a cell, to below x 256.
    EXPECT_LT(ant->getPosition().x, centre(4) - 32.0f);
    EXPECT_EQ(ant->getDirection().dx, -1);
}

TEST(AntTest, BoxedInRedAntWaitsAndRetriesFromItsFormerRight)
{
    OneLevelFixture play({"#####", "##+##", "#+e+#", "##+##", "#####", "#p###", "#####"});
    Entity_Enemy* ant = ants().at(0);
    play.harness.step();
    // Up, left, back and right all blocked: it stands on frame 0 and will start from right next time.
    EXPECT_EQ(ant->getHeading(), (Direction{1, 0}));
    EXPECT_EQ(ant->getDirection(), (Direction{0, 0}));
    EXPECT_EQ(ant->getSprite()->getFrame(), 0);
    EXPECT_EQ(ant->getSprite()->getAnimMode(), 0);
    // After 25 updates the heading is still right. The next update, the 26th, is the first retry,
    // and it swings the heading to down.
    play.harness.step(24);
    EXPECT_EQ(ant->getHeading(), (Direction{1, 0}));
    play.harness.step();
    EXPECT_EQ(ant->getHeading(), (Direction{0, 1}));

    // Open below (its straight on) and to the left (its right turn): straight on wins.
    Tilemap* tilemap = level()->getTilemap();
    // Both cells are replaced while the ant waits, so its next retry sees two ways open.
    tilemap->setTile(CellPos{2, 3}, new Tile_Empty());
    tilemap->setTile(CellPos{1, 2}, new Tile_Empty());
    // Twenty-five more updates bring the next retry, which must pick down.
    play.harness.step(25);
    EXPECT_EQ(ant->getDirection(), (Direction{0, 1}));
    play.harness.step(5);
    // Five updates into the move, it is already past its cell centre of 160 on the way down.
    EXPECT_GT(ant->getPosition().y, centre(2));
}

struct WallCase
{
    const char* name;
    std::vector<std::string> rows;
    // Each listed cell appears once per visit. A wait on a cell adds no entry, because the test
    // only records changes of cell.
    std::vector<CellPos> path; // the cells the green ant passes, from its start
};

// Lets gtest print a case by its name in failure messages rather than as raw bytes.
void PrintTo(const WallCase& c, std::ostream* os)
{
    *os << c.name;
}

class AntWallTest : public ::testing::TestWithParam<WallCase>
{
};

TEST_P(AntWallTest, GreenAntKeepsTheWallOnItsLeft)
{
    OneLevelFixture play(GetParam().rows);
    Entity_Enemy* ant = ants().at(0);
    std::vector<CellPos> path{ant->getCell()};
    // 210 updates leave room for eight 25-update moves plus ten spare. Both expected paths have
    // nine cells, which is eight moves ending back on the start.
    for (int frame = 0; frame < 8 * 25 + 10; ++frame)
    {
        play.harness.step();
        if (!sameCell(ant->getCell(), path.back()))
            path.push_back(ant->getCell());
    }
    // The sizes are asserted first, so the loop below never indexes past the expected path.
    ASSERT_EQ(path.size(), GetParam().path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        // Streaming i names the step where the paths first part.
        EXPECT_EQ(path[i].x, GetParam().path[i].x) << i;
        EXPECT_EQ(path[i].y, GetParam().path[i].y) << i;
    }
}

// The case names double as test names, so they must stay letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Corners, AntWallTest,
    ::testing::Values(
        // Round a pillar: left turns at every outside corner.
        WallCase{"OutsideCorners",
                 {"#######", "#.....#", "#.#E..#", "#.....#", "#######", "#p#####", "#######"},
                 {{3, 2}, {3, 1}, {2, 1}, {1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}}},
        // Along the inside of a room: right turns in every corner.
        WallCase{"InsideCorners",
                 {"#####", "#...#", "#...#", "#E..#", "#####", "#p###", "#####"},
                 {{1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}}}),
    [](const ::testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

class AntBlockTest : public ::testing::TestWithParam<char>
{
};

TEST_P(AntBlockTest, NothingButFreeCellsLetAnAntIn)
{
    // One pocket per blocker, each with an ant whose only way out is the blocker's cell:
    // sand, wall, closed door, exit, rock, box, diamond, apple, bomb, both keys, both ants.
    const std::string blockers = "+#1xrZbB*\"'eE";
    // Each pocket is the ant, then its blocker, then a wall. With the red ant and sand, the row
    // begins "#e+#". When the blocker is an ant itself, two ants face each other.
    std::string pockets = "#";
    for (char blocker : blockers)
        pockets += std::string(1, GetParam()) + blocker + "#";
    // Rows must all be the same width, so the wall rows and the walled-off player row are built
    // from the pocket row's length.
    const std::string walls(pockets.size(), '#');
    OneLevelFixture play({walls, pockets, walls, "#p" + walls.substr(2), walls});

    std::vector<Entity_Enemy*> all = ants();
    // Start positions are taken before any update, so even a partial first step would fail the
    // check below.
    std::vector<Vec2> starts;
    for (Entity_Enemy* ant : all)
        starts.push_back(ant->getPosition());
    for (int frame = 0; frame < 120; ++frame)
    {
        play.harness.step();
        for (size_t i = 0; i < all.size(); ++i)
        {
            // Exact float equality on every one of 120 frames: no ant may shift even one pixel
            // toward its blocker.
            ASSERT_FLOAT_EQ(all[i]->getPosition().x, starts[i].x) << "ant " << i << " frame " << frame;
            ASSERT_FLOAT_EQ(all[i]->getPosition().y, starts[i].y) << "ant " << i << " frame " << frame;
        }
    }
    // The player is walled off in its own row and must outlast all 120 frames.
    EXPECT_FALSE(player()->isDead());
}

INSTANTIATE_TEST_SUITE_P(Kinds, AntBlockTest, ::testing::Values('e', 'E'),
                         [](const ::testing::TestParamInfo<char>& info)
                         { return std::string(info.param == 'e' ? "Red" : "Green"); });

TEST(AntTest, AntTurningBackMidStepEndsOnItsStartCentre)
{
    // The two ants walk towards the same cell and both turn back early in their step.
    OneLevelFixture play({"#####", "#e.e#", "#####", "#p###", "#####"});
    Entity_Enemy* left = ants().at(0);
    Entity_Enemy* right = ants().at(1);
    float furthest = 0.0f;
    // 1000 is above any x on this five-cell row, so the first min takes the real position.
    float backLeft = 1000.0f;
    float backRight = 0.0f;
    bool turned = false;
    for (int frame = 0; frame < 40; ++frame)
    {
        play.harness.step();
        furthest = std::max(furthest, left->getPosition().x);
        // Latches on the first update the left ant moves left. Only positions from then on count
        // as its way back.
        turned = turned || left->getDirection().dx < 0;
        if (turned)
        {
            backLeft = std::min(backLeft, left->getPosition().x);
            backRight = std::max(backRight, right->getPosition().x);
        }
    }
    ASSERT_TRUE(turned);
    // The left ant turned back before covering 48 of the 64 px to the next centre, which puts it
    // below x 144.
    EXPECT_LT(furthest, centre(2) - 16.0f);
    // Once turned, each ant settles exactly on its start centre: 96 for the left ant and 224 for
    // the right. Neither overshoots on the way back.
    EXPECT_NEAR(backLeft, centre(1), 0.01f);
    EXPECT_NEAR(backRight, centre(3), 0.01f);
}

struct ContactCase
{
    const char* name;
    std::vector<std::string> rows;
    // Whether the player should be dead, both after the first update and 30 updates later.
    bool dies;
};

void PrintTo(const ContactCase& c, std::ostream* os)
{
    *os << c.name;
}

class AntContactTest : public ::testing::TestWithParam<ContactCase>
{
};

TEST_P(AntContactTest, PlayerBesideAnAntDiesAtOnce)
{
    OneLevelFixture play(GetParam().rows);
    // Checking after a single update shows that death comes at once, not after a move. The later
    // check shows that the survivors stay alive.
    play.harness.step();
    EXPECT_EQ(player()->isDead(), GetParam().dies);
    play.harness.step(30);
    EXPECT_EQ(player()->isDead(), GetParam().dies);
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, AntContactTest,
    ::testing::Values(ContactCase{"RedBeside", {"#####", "#pe##", "#####"}, true},
                      ContactCase{"GreenBelow", {"#####", "#p###", "#E###", "#####"}, true},
                      ContactCase{"RedDiagonal", {"#####", "#p###", "##e##", "#####"}, false},
                      ContactCase{"GreenDiagonal", {"#####", "#p###", "##E##", "#####"}, false}),
    [](const ::testing::TestParamInfo<ContactCase>& info) { return std::string(info.param.name); });

struct AnimationCase
{
    const char* name;
    std::vector<std::string> rows;
};

void PrintTo(const AnimationCase& c, std::ostream* os)
{
    *os << c.name;
}

class AntAnimationTest : public ::testing::TestWithParam<AnimationCase>
{
};

TEST_P(AntAnimationTest, TheWalkMatchesTheDirection)
{
    // Up and down there and back, or right and left: each way has its frames, left is mirrored.
    OneLevelFixture play(GetParam().rows);
    Entity_Enemy* ant = ants().at(0);
    int ways = 0;
    Direction last{0, 0};
    for (int frame = 0; frame < 110; ++frame)
    {
        play.harness.step();
        const Direction d = ant->getDirection();
        const Sprite* sprite = ant->getSprite();
        // First sprite frame for the direction of travel, with twelve frames per way: 0 to 11
        // sideways, 12 to 23 up and 24 to 35 down.
        const int first = d.dx != 0 ? 0 : (d.dy > 0 ? 24 : 12);
        // In these open corridors the ant is moving on every one of the 110 frames.
        ASSERT_NE(d, (Direction{0, 0}));
        ASSERT_GE(sprite->getFrame(), first) << "frame " << frame;
        ASSERT_LE(sprite->getFrame(), first + 11) << "frame " << frame;
        // Leftward travel uses the sideways frames mirrored, so flip is 1 only when dx is
        // negative.
        ASSERT_EQ(sprite->getFlip(), d.dx < 0 ? 1 : 0) << "frame " << frame;
        ASSERT_EQ(sprite->getAnimMode(), 2);
        // The first change, away from the zero start, counts once. So reaching 2 needs at least
        // one reversal.
        ways += d != last;
        last = d;
    }
    EXPECT_GE(ways, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AntAnimationTest,
    ::testing::Values(AnimationCase{"Across", {"######", "#e...#", "######", "#p####", "######"}},
                      AnimationCase{"UpAndDown", {"###", "#.#", "#.#", "#e#", "###", "#p#", "###"}}),
    [](const ::testing::TestParamInfo<AnimationCase>& info) { return std::string(info.param.name); });

TEST(AntTest, RockOnAnAntGivesAKillBonusAndABlast)
{
    // The ant sits between round walls; the rock drops onto it from two cells up.
    OneLevelFixture play({"#####", "##r##", "##.##", "#OeO#", "##O##", "#####", "#p###", "#####"});
    // The loop stops on the first update after which the ant is gone, so the later checks see the
    // state right after the kill.
    for (int frame = 0; frame < 60 && !ants().empty(); ++frame)
        play.harness.step();
    ASSERT_TRUE(ants().empty());
    Game* game = Core::getGame();
    EXPECT_EQ(game->getMessageText(), "kill bonus!");
    EXPECT_GE(game->getMessageFrames(), 119);
    EXPECT_EQ(player()->getScore(), 100);
    EXPECT_EQ(player()->getEnemiesKilled(), 1u);
    EXPECT_FALSE(player()->isDead());
    Tilemap* tilemap = level()->getTilemap();
    // The blast clears the three round walls next to the ant, but not the wall two cells away at
    // (0,3). The ant's own cell is still exploding.
    for (const CellPos& cell : {CellPos{1, 3}, CellPos{3, 3}, CellPos{2, 4}})
        EXPECT_FALSE(tilemap->getTile(cell)->isSolid()) << cell.x << "," << cell.y;
    EXPECT_TRUE(tilemap->getTile(CellPos{0, 3})->isSolid());
    EXPECT_TRUE(tilemap->getTile(CellPos{2, 3})->isExploding());
}
