// Collecting diamonds, apples, keys and bombs, and the burst of particles a pickup leaves.
#include "Core.h"
#include "Entity.h"
#include "Entity_Player.h"
#include "Game.h"
#include "Harness.h"
#include "Level.h"
#include "OneLevelFixture.h"
#include "ParticleManager.h"
#include "Particle_Apple.h"
#include "Particle_BonusStar.h"
#include "Sprite.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
Level* level()
{
    return Core::getGame()->getLevel();
}

Entity_Player* player()
{
    return Core::getGame()->getPlayer();
}

// Moves a resting thing along the row without leaving stale tile entries behind.
void moveTo(Entity* thing, float x)
{
    // The entity leaves its old cells before the position changes and is re-added at the new one.
    // This keeps the tilemap entries matching where the thing is.
    thing->removeFromCells();
    thing->setPosition(Vec2{x, thing->getPosition().y});
    thing->addToCells();
}
} // namespace

struct ReachCase
{
    const char* name;
    float distance;
    bool playerDead;
    bool collected;
};

void PrintTo(const ReachCase& c, std::ostream* os)
{
    *os << c.name;
}

class BonusReachTest : public ::testing::TestWithParam<ReachCase>
{
};

// The diamond is moved to x 96 plus the distance: 156, 156.5 or 136. The 60 px limit is inclusive,
// so 156 is collected and 156.5 is not.
TEST_P(BonusReachTest, CollectedOnlyWithin60PxOfTheLivePlayer)
{
    // The player stands at x 96; the diamond rests on the wall row.
    OneLevelFixture play({"#####", "#p.b#", "#####"});
    Entity* diamond = level()->firstEntity();
    ASSERT_NE(diamond, nullptr);
    moveTo(diamond, 96.0f + GetParam().distance);
    // A dead player collects nothing, even at 40 px.
    if (GetParam().playerDead)
        player()->die(false);
    play.harness.step();
    EXPECT_EQ(player()->getDiamonds(), GetParam().collected ? 1 : 0);
    // The diamond was the level's only entity, so collecting it empties the list.
    EXPECT_EQ(level()->getEntityCount(), GetParam().collected ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Distances, BonusReachTest,
                         ::testing::Values(ReachCase{"At60", 60.0f, false, true},
                                           ReachCase{"At60Point5", 60.5f, false, false},
                                           ReachCase{"DeadPlayerAt40", 40.0f, true, false}),
                         [](const ::testing::TestParamInfo<ReachCase>& info)
                         { return std::string(info.param.name); });

struct BurstCase
{
    const char* name;
    char thing;
    int appleGlows;
};

void PrintTo(const BurstCase& c, std::ostream* os)
{
    *os << c.name;
}

class BonusBurstTest : public ::testing::TestWithParam<BurstCase>
{
};

TEST_P(BonusBurstTest, PickupLeavesOneGlowAndThreeStars)
{
    // The player walks right into the bonus's cell.
    OneLevelFixture play({"#####", std::string("#p") + GetParam().thing + ".#", "#####"});
    play.harness.hold(SDLK_RIGHT);
    // Right is held for up to 20 updates, stopping as soon as the bonus has been taken.
    for (int frame = 0; frame < 20 && level()->getEntityCount() > 0; ++frame)
        play.harness.step();
    ASSERT_EQ(level()->getEntityCount(), 0u);

    int glows = 0, appleGlows = 0, stars = 0;
    for (Particle* particle : level()->getParticles()->getParticles())
    {
        glows += dynamic_cast<Particle_Bonus*>(particle) != nullptr;
        appleGlows += dynamic_cast<Particle_Apple*>(particle) != nullptr;
        stars += dynamic_cast<Particle_BonusStar*>(particle) != nullptr;
    }
    EXPECT_EQ(glows, 1);
    EXPECT_EQ(appleGlows, GetParam().appleGlows);
    EXPECT_EQ(stars, 3);
    // A total of four particles, one glow and three stars leaves no room for a separate apple
    // particle. So for the apple, the one glow is also the apple glow.
    EXPECT_EQ(level()->getParticles()->getParticles().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BonusBurstTest,
                         ::testing::Values(BurstCase{"Diamond", 'b', 0}, BurstCase{"Apple", 'B', 1},
                                           BurstCase{"Key", '"', 0}, BurstCase{"Bomb", '*', 0}),
                         [](const ::testing::TestParamInfo<BurstCase>& info)
                         { return std::string(info.param.name); });

TEST(BonusTest, EachKindCountsForThePlayer)
{
    // Walking right passes a diamond, keys of both colours, a bomb and an apple.
    OneLevelFixture play({"########", "#pb\"'*B#", "########"});
    play.harness.hold(SDLK_RIGHT);
    play.harness.step(90);
    EXPECT_EQ(level()->getEntityCount(), 0u);
    EXPECT_EQ(player()->getDiamonds(), 1);
    EXPECT_EQ(player()->getKeys(0), 1);
    EXPECT_EQ(player()->getKeys(1), 1);
    EXPECT_EQ(player()->getBombs(), 1);
    EXPECT_EQ(player()->getApplesCollected(), 1u);
    // The expected score is written as one 25 and four 20s, 105 in all.
    EXPECT_EQ(player()->getScore(), 25 + 20 + 20 + 20 + 20);
}

TEST(BonusTest, FallingDiamondCrushesThePlayerInsteadOfBeingCollected)
{
    // It crushes like a rock: the player is dead before the diamond comes within 60 px.
    OneLevelFixture play({"###", "#b#", "#.#", "#p#", "###"});
    Entity* diamond = level()->firstEntity();
    ASSERT_NE(diamond, nullptr);
    // Thirty updates are enough for it to fall and kill the player.
    play.harness.step(30);
    EXPECT_TRUE(player()->isDead());
    EXPECT_EQ(player()->getDiamonds(), 0);
    // Bonuses outlast the blast.
    EXPECT_EQ(level()->getEntityCount(), 1u);
}

TEST(BonusTest, DiamondsStartTheirSparkleOnDifferentFrames)
{
    // Eight diamonds sit side by side, and each sparkle starts on a frame from 0 to 7.
    OneLevelFixture play({"##########", "#bbbbbbbb#", "#p.......#", "##########"});
    std::set<uint16_t> frames;
    for (Entity* e = level()->firstEntity(); e; e = level()->nextEntity())
    {
        EXPECT_LE(e->getSprite()->getFrame(), 7);
        frames.insert(e->getSprite()->getFrame());
    }
    // At least two distinct start frames show that the diamonds don't sparkle in lockstep.
    EXPECT_GT(frames.size(), 1u);
}
