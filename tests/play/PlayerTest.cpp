// The player steered with held keys through small levels run by the real engine.
#include "Harness.h"

#include "Core.h"
#include "Entity_Apple.h"
#include "Entity_Bomb.h"
#include "Entity_Key.h"
#include "Entity_Player.h"
#include "Game.h"
#include "Level.h"
#include "OneLevelFixture.h"
#include "SoundProbe.h"
#include "Sprite.h"
#include "Tile.h"
#include "Tile_Door.h"
#include "Tile_Empty.h"
#include "Tile_Sand.h"
#include "Tilemap.h"
#include "View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{

// The real engine playing one level.
struct PlayLevel : OneLevelFixture
{
    // Each string is one row of cells, top row first, written in the level's text form.
    explicit PlayLevel(const std::vector<std::string>& rows) : OneLevelFixture(rows, loaded) {}
    Entity_Player* player() const { return Core::getGame()->getPlayer(); }
    Level* level() const { return Core::getGame()->getLevel(); }
    // Cells are addressed by column x and row y from the top-left corner of the grid.
    Tile* tile(uint16_t x, uint16_t y) const { return level()->getTilemap()->getTile(CellPos{x, y}); }
    CellPos cell() const { return player()->getCell(); }
    // The first thing listed on cell (x, y), or null.
    Entity* thingAt(uint16_t x, uint16_t y) const { return tile(x, y)->firstEntity(); }
};

} // namespace

TEST(PlayerTest, OneCellTakesThirteenSteps)
{
    PlayLevel play({"#####", "#p..#", "#####"});
    Entity_Player* player = play.player();
    EXPECT_EQ(100, player->getApples());
    play.harness.hold(SDLK_RIGHT);
    play.harness.step();
    play.harness.releaseAll();
    EXPECT_TRUE(player->isMoving());
    EXPECT_EQ(99, player->getApples());
    play.harness.step(11);
    EXPECT_TRUE(player->isMoving());
    // Cells are 64 pixels wide, so the centre of column 2 is 2 × 64 + 32 = 160. The player already
    // stands there after 12 steps but still counts as moving until the 13th.
    EXPECT_NEAR(160.0f, player->getPosition().x, 0.01f);
    play.harness.step();
    EXPECT_FALSE(player->isMoving());
    EXPECT_TRUE(player->wasMoving());
    EXPECT_EQ(2, play.cell().x);
    // With the keys released, five more steps leave the player where it is. The apple count stays
    // at 99, so one apple was charged only when the move started.
    play.harness.step(5);
    EXPECT_EQ(2, play.cell().x);
    EXPECT_EQ(99, player->getApples());
}

TEST(PlayerTest, RightWinsOverUp)
{
    PlayLevel play({"#...#", "#p..#", "#####"});
    play.harness.hold(SDLK_RIGHT);
    play.harness.hold(SDLK_UP);
    // Both keys are held for one full move of 13 steps. Only x changes, from 1 to 2.
    play.harness.step(13);
    EXPECT_EQ(2, play.cell().x);
    EXPECT_EQ(1, play.cell().y);
}

TEST(PlayerTest, CtrlDigsWithoutMoving)
{
    PlayLevel play({"#####", "#p+.#", "#####"});
    Entity_Player* player = play.player();
    play.harness.hold(SDLK_RIGHT);
    play.harness.hold(SDLK_LCTRL);
    play.harness.step();
    // The sand is dug in the very first step.
    EXPECT_TRUE(dynamic_cast<Tile_Empty*>(play.tile(2, 1)) != nullptr);
    play.harness.step(20);
    EXPECT_EQ(1, play.cell().x);
    EXPECT_FALSE(player->isMoving());
    // Digging with Ctrl held cost no apple, and the player never left column 1.
    EXPECT_EQ(100, player->getApples());

    // Without Ctrl the player digs and walks in.
    play.harness.releaseAll();
    // The sand is put back so the second half starts from the same cell.
    play.level()->getTilemap()->setTile(CellPos{2, 1}, new Tile_Sand());
    play.harness.hold(SDLK_RIGHT);
    play.harness.step();
    EXPECT_TRUE(player->isMoving());
    EXPECT_FALSE(play.tile(2, 1)->isSand());
}

TEST(PlayerTest, AltDropsALitBombSidewaysWithBombsAfterTheCooldown)
{
    PlayLevel play({"#######", "#.....#", "#..p..#", "#######"});
    Harness& h = play.harness;
    Entity_Player* player = play.player();
    const std::size_t before = play.level()->getEntityCount();

    // No bombs held: nothing.
    h.hold(SDLK_LALT);
    h.hold(SDLK_RIGHT);
    h.step();
    EXPECT_EQ(before, play.level()->getEntityCount());
    h.releaseAll();

    {
        // The bomb is a local object that only feeds the player's count. Collecting it twice gives
        // two bombs.
        Entity_Bomb bomb;
        player->collect(&bomb);
        player->collect(&bomb);
    }
    ASSERT_EQ(2, player->getBombs());

    // Up and down with Alt drop nothing and keep both bombs, because only sideways drops count.
    for (const SDLKey vertical : {SDLK_UP, SDLK_DOWN})
    {
        h.hold(SDLK_LALT);
        h.hold(vertical);
        h.step();
        h.releaseAll();
        EXPECT_EQ(before, play.level()->getEntityCount());
        EXPECT_EQ(2, player->getBombs());
    }

    h.hold(SDLK_LALT);
    h.hold(SDLK_RIGHT);
    h.step();
    ASSERT_EQ(before + 1, play.level()->getEntityCount());
    EXPECT_EQ(1, player->getBombs());
    // The bomb lands on the cell right of the player, (4, 2), and is armed at once. The player
    // stays in column 3.
    Entity* bomb = play.thingAt(4, 2);
    ASSERT_NE(nullptr, bomb);
    EXPECT_TRUE(bomb->isArmed());
    EXPECT_FALSE(player->isMoving());
    EXPECT_EQ(3, play.cell().x);
    h.releaseAll();

    // Left is free, but the cooldown runs 60 frames.
    h.hold(SDLK_LALT);
    h.hold(SDLK_LEFT);
    // 58 steps in, the level still holds only the first bomb. By the 60th step the second one has
    // been dropped to the left, and the player still has not moved.
    h.step(58);
    EXPECT_EQ(before + 1, play.level()->getEntityCount());
    h.step(2);
    EXPECT_EQ(before + 2, play.level()->getEntityCount());
    EXPECT_EQ(0, player->getBombs());
    EXPECT_EQ(3, play.cell().x);
}

TEST(PlayerTest, WithAltHeldThePlayerOnlyFollowsWhatItPushes)
{
    PlayLevel play({"#######", "#+pr..#", "#######"});
    Harness& h = play.harness;
    Entity_Player* player = play.player();
    {
        Entity_Bomb bomb;
        player->collect(&bomb);
    }
    // With this off, pushing needs no Ctrl, so only Alt and the direction key take part below.
    player->setDashWithControl(false);
    Entity* rock = play.thingAt(3, 1);
    ASSERT_NE(nullptr, rock);
    const std::size_t before = play.level()->getEntityCount();

    // Into sand: no bomb, no digging, no step.
    h.hold(SDLK_LALT);
    h.hold(SDLK_LEFT);
    h.step(13);
    EXPECT_TRUE(play.tile(1, 1)->isSand());
    EXPECT_EQ(2, play.cell().x);

    // Into a rock: no bomb, but the rock is pushed and the player follows it.
    h.hold(SDLK_LEFT, false);
    h.hold(SDLK_RIGHT);
    h.step(13);
    EXPECT_EQ(3, play.cell().x);
    EXPECT_EQ(4, rock->getCell().x);
    EXPECT_EQ(before, play.level()->getEntityCount());
    // Alt was never let go, yet the push cost no bomb and added nothing to the level.
    EXPECT_EQ(1, player->getBombs());
}

TEST(PlayerTest, PushingNeedsCtrlWhenDashWithControlIsSet)
{
    PlayLevel play({"######", "#pr..#", "######"});
    Harness& h = play.harness;
    Entity* rock = play.thingAt(2, 1);
    ASSERT_TRUE(rock != nullptr && rock->isRock());
    EXPECT_TRUE(play.player()->getDashWithControl());

    h.hold(SDLK_RIGHT);
    h.step(13);
    // Dash with control is on by default, so without Ctrl a whole move's worth of steps pushes
    // nothing.
    EXPECT_EQ(1, play.cell().x);
    EXPECT_EQ(2, rock->getCell().x);

    h.hold(SDLK_LCTRL);
    // With Ctrl added, the rock and the player both start moving in the same step.
    h.step();
    EXPECT_TRUE(rock->isMoving());
    EXPECT_TRUE(play.player()->isMoving());
    h.step(12);
    EXPECT_EQ(2, play.cell().x);
    EXPECT_EQ(3, rock->getCell().x);

    // The wall behind the next cell: no more pushing.
    h.step(13 * 2);
    // The row reads wall, player, rock, two free cells, wall. The second push takes the rock from
    // 3 to 4 and the player from 2 to 3. After that the wall in column 5 stops any further push.
    EXPECT_EQ(3, play.cell().x);
    EXPECT_EQ(4, rock->getCell().x);
}

TEST(PlayerTest, PushingWithoutCtrlWhenDashWithControlIsOff)
{
    PlayLevel play({"######", "#pZ..#", "######"});
    play.player()->setDashWithControl(false); // what the options menu does
    EXPECT_FALSE(play.player()->getDashWithControl());
    Entity* box = play.thingAt(2, 1);
    ASSERT_TRUE(box != nullptr && box->isBox());
    play.harness.hold(SDLK_RIGHT);
    play.harness.step(13);
    EXPECT_EQ(2, play.cell().x);
    EXPECT_EQ(3, box->getCell().x);
}

namespace
{

// Ctrl and key held for a whole step: neither the player nor the thing at (x, y) moves.
void expectNoPush(const std::vector<std::string>& rows, SDLKey key, uint16_t x, uint16_t y)
{
    PlayLevel play(rows);
    Entity* thing = play.thingAt(x, y);
    ASSERT_NE(nullptr, thing);
    const CellPos start = play.cell();
    play.harness.hold(SDLK_LCTRL);
    play.harness.hold(key);
    // 13 steps make one full move, enough for any push to have shown.
    play.harness.step(13);
    EXPECT_EQ(start.x, play.cell().x);
    EXPECT_EQ(start.y, play.cell().y);
    EXPECT_EQ(x, thing->getCell().x);
    EXPECT_EQ(y, thing->getCell().y);
    EXPECT_FALSE(thing->isMoving());
}

} // namespace

TEST(PlayerTest, NoPushIntoAFullCell)
{
    // The rock in column 2 has a second rock right behind it in column 3.
    expectNoPush({"#####", "#prr#", "#####"}, SDLK_RIGHT, 2, 1);
}

TEST(PlayerTest, NoPushUpwards)
{
    // The rock sits straight above the player, with a free cell above the rock.
    expectNoPush({"###", "#.#", "#r#", "#p#", "###"}, SDLK_UP, 1, 2);
}

TEST(PlayerTest, NoPushOverALedge)
{
    // Below the rock is free. In the first step after loading the rock has not started to fall
    // yet, so only the push rule keeps it from being pushed off.
    PlayLevel play({"#####", "#pr.#", "##.##", "#####"});
    Entity* rock = play.thingAt(2, 1);
    ASSERT_NE(nullptr, rock);
    play.harness.hold(SDLK_LCTRL);
    play.harness.hold(SDLK_RIGHT);
    // Only one step is taken, before the rock can fall.
    play.harness.step();
    EXPECT_FALSE(play.player()->isMoving());
    EXPECT_EQ(0, rock->getDirection().dx);
    // The rock is still at the centre of column 2: 2 × 64 + 32 = 160.
    EXPECT_FLOAT_EQ(2 * 64 + 32, rock->getPosition().x);
}

TEST(PlayerTest, ColouredDoorOpensWithItsKeyAndLetsThePlayerIn)
{
    PlayLevel play({"######", "#p21.#", "######"});
    Harness& h = play.harness;
    Entity_Player* player = play.player();
    Tile_Door* blue = dynamic_cast<Tile_Door*>(play.tile(2, 1));
    Tile_Door* yellow = dynamic_cast<Tile_Door*>(play.tile(3, 1));
    ASSERT_TRUE(blue && yellow);
    EXPECT_EQ(1, blue->getColor());

    h.hold(SDLK_RIGHT);
    // Three steps into a closed door without a key leave the player in column 1.
    h.step(3);
    EXPECT_FALSE(blue->isOpen()); // no key
    EXPECT_EQ(1, play.cell().x);

    {
        Entity_Key key;
        key.setColor(1);
        player->collect(&key);
    }
    EXPECT_EQ(1, player->getKeys(1));
    // In the very next step the key is spent and the door opens. It stops being solid, and the
    // player starts moving through it.
    h.step();
    EXPECT_TRUE(blue->isOpen());
    EXPECT_FALSE(blue->isSolid());
    EXPECT_EQ(0, player->getKeys(1));
    EXPECT_TRUE(player->isMoving()); // in the same frame
    h.step(12);
    EXPECT_EQ(2, play.cell().x);

    // The blue key does not open the yellow door.
    {
        Entity_Key key;
        key.setColor(1);
        player->collect(&key);
    }
    // A full move's 13 steps against the other door leave it shut, and the blue key stays unused.
    h.step(13);
    EXPECT_FALSE(yellow->isOpen());
    EXPECT_EQ(2, play.cell().x);
    EXPECT_EQ(1, player->getKeys(1));
}

TEST(PlayerTest, EnergyRunsOutOneAStepAndKillsWithTheDyingAnimation)
{
    PlayLevel play({"########", "#p.....#", "########"});
    Harness& h = play.harness;
    Entity_Player* player = play.player();
    // From 100, nineteen drains leave 5, so each drain takes 5 apples.
    for (int i = 0; i < 19; ++i)
    {
        player->drainApples();
    }
    ASSERT_EQ(5, player->getApples());
    h.hold(SDLK_RIGHT);
    // Four moves cost one apple each, 5 down to 1, and bring the player to column 5. The first
    // step of the fifth move spends the last apple and kills.
    h.step(13 * 4);
    EXPECT_EQ(1, player->getApples());
    EXPECT_FALSE(player->isDead());
    h.step();
    EXPECT_EQ(0, player->getApples());
    EXPECT_TRUE(player->isDead());
    // The dying animation runs from frame 36 and stays within 36 to 48.
    EXPECT_EQ(36, player->getSprite()->getFrame());
    h.step(8);
    EXPECT_GT(player->getSprite()->getFrame(), 36);
    EXPECT_LE(player->getSprite()->getFrame(), 48);
    EXPECT_EQ(5, play.cell().x);
    h.step(13);
    EXPECT_EQ(5, play.cell().x); // the dead do not walk
}

TEST(PlayerTest, ApplesAreCappedAt200)
{
    PlayLevel play({"p.."});
    Entity_Player* player = play.player();
    Entity_Apple apple;
    for (int i = 0; i < 3; ++i)
    {
        // Three pickups from 100 reach the cap of 200. All three are still counted, and the score
        // of 60 is 20 for each.
        player->collect(&apple);
    }
    EXPECT_EQ(200, player->getApples());
    EXPECT_EQ(3u, player->getApplesCollected());
    EXPECT_EQ(60, player->getScore());
}

TEST(PlayerTest, DeathInABlastHidesThePlayer)
{
    PlayLevel play({"#####", "#.p.#", "#####"});
    Entity_Player* player = play.player();
    // The blast explodes the player's own cell, while the wall above is left alone.
    player->kill();
    EXPECT_TRUE(player->isDead());
    EXPECT_FLOAT_EQ(0.0f, player->getSprite()->getAlpha());
    EXPECT_TRUE(play.tile(2, 1)->isExploding());
    EXPECT_FALSE(play.tile(2, 0)->isExploding()); // wall spared
    player->kill();                               // already dead: no second blast
}

TEST(PlayerTest, BlinksAfterLoadingUntilItMoves)
{
    PlayLevel play({"#####", "#p..#", "#####"});
    Entity_Player* player = play.player();
    // The blink is set right after loading. It still holds after 119 steps and is gone by step
    // 121.
    EXPECT_NE(0, player->getBlink());
    play.harness.step(119);
    EXPECT_NE(0, player->getBlink());
    play.harness.step(2);
    EXPECT_EQ(0, player->getBlink());

    // Reloading sets the blink again, and holding a direction key clears it within the first step.
    Core::getGame()->getLevel()->load(0, "levels/test.txt", false);
    EXPECT_NE(0, player->getBlink());
    play.harness.hold(SDLK_RIGHT);
    play.harness.step();
    EXPECT_EQ(0, player->getBlink());
}

TEST(PlayerTest, CameraFollowsThePlayerInsideTheLevel)
{
    // 20 x 15 cells: the camera's corner stays within 0..406 and 0..192.
    std::vector<std::string> rows(15, std::string(20, '.'));
    // The player starts in the bottom-right cell, (19, 14).
    rows[14][19] = 'p';
    PlayLevel play(rows);
    View* view = play.level()->getView();
    play.harness.step();
    // The camera's corner is held at its limit, (406, 192), so the player is not centred.
    EXPECT_FLOAT_EQ(406.0f, view->getPosition().x);
    EXPECT_FLOAT_EQ(192.0f, view->getPosition().y);

    play.harness.hold(SDLK_LEFT);
    play.harness.step(13 * 8);
    ASSERT_EQ(11, play.cell().x);
    const Vec2 p = play.player()->getPosition();
    // After eight moves left the player is in column 11, whose centre is 11 × 64 + 32 = 736. The
    // corner is then 736 − 437 = 299, truncated to a whole pixel.
    EXPECT_FLOAT_EQ(static_cast<float>(static_cast<int>(p.x - 437)), view->getPosition().x);
    play.harness.step(13 * 11);
    EXPECT_EQ(0, play.cell().x);
    // In column 0 the corner is held at its lower limit, 0.
    EXPECT_FLOAT_EQ(0.0f, view->getPosition().x);
}

TEST(PlayerTest, WalkingAnimationsFaceTheWayThePlayerGoes)
{
    PlayLevel play({"##########", "#+O..1x.+#", "#2.p....*#", "#+..b..r.#", "##########"});
    Harness& h = play.harness;
    Sprite* sprite = play.player()->getSprite();
    h.step(100); // past the fade-in
    h.hold(SDLK_LEFT);
    h.step(4);
    // Walking left sets flip to 1 and uses the sideways frames 0 to 11.
    EXPECT_EQ(1, sprite->getFlip());
    EXPECT_LE(sprite->getFrame(), 11);
    h.releaseAll();
    h.step(20);
    EXPECT_EQ(0, sprite->getFrame()); // standing after a sideways step
    EXPECT_EQ(1, sprite->getFlip());
    play.level()->getTilemap()->explode(CellPos{7, 2});
    h.hold(SDLK_DOWN);
    h.step(6);
    // Walking down uses no flip and frames 24 to 35; walking up uses frames 12 to 23.
    EXPECT_EQ(0, sprite->getFlip());
    EXPECT_GE(sprite->getFrame(), 24);
    EXPECT_LE(sprite->getFrame(), 35);
    h.saveScreenshot("player-walking-down");
    h.releaseAll();
    h.hold(SDLK_UP);
    h.step(13 + 4);
    EXPECT_GE(sprite->getFrame(), 12);
    EXPECT_LE(sprite->getFrame(), 23);
}

TEST(PlayerTest, StepSoundEveryTwentyFramesOfWalkingAndADigSoundIntoSand)
{
    PlayLevel play({"#########", "#p.+....#", "#########"});
    std::vector<Mix_Chunk*> steps;
    std::vector<Mix_Chunk*> digs;
    for (const char* name : {"step1", "step2", "step3"})
        steps.push_back(chunkOf(std::string("sounds/") + name + ".wav"));
    for (const char* name : {"dig1", "dig2", "dig3"})
        digs.push_back(chunkOf(std::string("sounds/") + name + ".wav"));
    auto sounding = [](const std::vector<Mix_Chunk*>& chunks)
    { return std::any_of(chunks.begin(), chunks.end(), [](Mix_Chunk* c) { return playingCount(c) > 0; }); };

    std::vector<int> stepFrames;
    std::vector<int> digFrames;
    play.harness.hold(SDLK_RIGHT);
    for (int frame = 1; frame <= 45; ++frame)
    {
        MixerHold still;
        // Every channel is stopped before each step, so a sound found playing was started in that
        // step.
        Mix_HaltChannel(-1);
        play.harness.step();
        if (sounding(steps))
            stepFrames.push_back(frame);
        if (sounding(digs))
            digFrames.push_back(frame);
    }
    // Steps sound on frames 1, 21 and 41, one every 20 frames of walking. The first move spans
    // frames 1 to 13, so the second move, into the sand in column 3, starts on frame 14.
    EXPECT_EQ(stepFrames, (std::vector<int>{1, 21, 41}));
    // The sand cell is entered on the first frame of the second step.
    EXPECT_EQ(digFrames, (std::vector<int>{14}));
}
