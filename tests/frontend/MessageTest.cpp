// The message box: its box, text bands and button, the fade, closing it, and the tile grid's
// cell texts shown once per load.
#include "Message.h"
#include "Core.h"
#include "Entity_Player.h"
#include "Game.h"
#include "GlRecorder.h"
#include "Harness.h"
#include "Level.h"

#include <gtest/gtest.h>

namespace
{

// The player stands left of a cell that carries two lines of text.
const char* const TEXT_LEVEL = "6 3\ntileset1\nm.ogg\n######\n#p...#\n######\n1\n2 1 2\nwelcome, digger!\n"
                               "mind the rocks\n";

// Builds the harness on a work folder whose only level is TEXT_LEVEL. The harness is declared
// first, so it is built before game and message are read from Core.
struct Play
{
    Harness harness;
    Game* game;
    Message* message;

    Play()
        : harness(
              makeWorkDir({{"levels.ini", "levels/easy/text.txt\n"}, {"levels/easy/text.txt", TEXT_LEVEL}})),
          game(Core::getGame()), message(game->getMessage())
    {
        // Level 0 is the only file that levels.ini lists.
        game->initLevel(0);
        game->setState(Game::STATE_PLAY, true);
        harness.step(100); // past the start-up fade, so the pictures show the box itself
    }
};

// The first recorded quad whose corners are these, or null.
const RecordedQuad* findQuad(const std::vector<RecordedQuad>& quads, float left, float top, float right,
                             float bottom)
{
    // Each edge may be off by under one pixel, so rounding in drawn coordinates still matches. The
    // first matching quad wins.
    for (const RecordedQuad& q : quads)
    {
        if (std::abs(q.left() - left) < 1.0f && std::abs(q.top() - top) < 1.0f &&
            std::abs(q.right() - right) < 1.0f && std::abs(q.bottom() - bottom) < 1.0f)
        {
            return &q;
        }
    }
    return nullptr;
}

struct BoxCase
{
    int lines;
    float top;
    float bottom;
    float buttonY;
};

// Lets gtest name a failing case by its line count instead of printing the struct's raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.lines << " lines";
}

class MessageBox : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(MessageBox, GrowsByThirtyPerLineAroundTheCentre)
{
    Play play;
    play.message->start();
    for (int i = 0; i < GetParam().lines; ++i)
    {
        play.message->addLine("line " + std::to_string(i));
    }
    play.game->setState(Game::STATE_MESSAGE, true);
    play.harness.step(30); // fully faded in

    // Only the quads drawn inside the lambda are recorded.
    const std::vector<RecordedQuad> quads = recordQuads([&] { play.message->draw(); });
    EXPECT_NE(findQuad(quads, 192, GetParam().top, 982, GetParam().bottom), nullptr) << "the box";
    const float y = GetParam().buttonY;
    // The button quad is 298 wide and 74 high, its centre at buttonY.
    EXPECT_NE(findQuad(quads, 443, y - 37, 741, y + 37), nullptr) << "the button";
    // font3 cells are 24 high: each line sits centred in its band of 30 below the box's top + 60.
    for (int i = 0; i < GetParam().lines; ++i)
    {
        const float glyphTop = GetParam().top + 60 + 30 * i + 3;
        bool found = false;
        for (const RecordedQuad& q : quads)
        {
            // Any quad of glyph height at that top counts, whatever its x.
            found =
                found || (std::abs(q.top() - glyphTop) < 1.0f && std::abs(q.bottom() - glyphTop - 24) < 1.0f);
        }
        EXPECT_TRUE(found) << "line " << i;
    }
    // The screenshot is taken after the checks and is only for looking at by eye.
    play.harness.drawFrame();
    play.harness.saveScreenshot("message_" + std::to_string(GetParam().lines) + "_lines");
}

// The third argument gives the cases readable names: 0Lines, 1Lines, 3Lines.
INSTANTIATE_TEST_SUITE_P(Message, MessageBox,
                         ::testing::Values(BoxCase{0, 279, 489, 399}, BoxCase{1, 264, 504, 414},
                                           BoxCase{3, 234, 534, 444}),
                         [](const ::testing::TestParamInfo<BoxCase>& info)
                         { return std::to_string(info.param.lines) + "Lines"; });

TEST(Message, ASecondMessageRestartsTheFadeAndDropsTheOldLines)
{
    Play play;
    play.message->start();
    play.message->addLine("first");
    play.game->setState(Game::STATE_MESSAGE, true);
    play.harness.step(10);
    // Alpha is 0.4 after 10 steps, so the fade gains 0.04 per step.
    EXPECT_NEAR(play.message->getAlpha(), 0.4f, 1e-4f);

    // Calling start() mid-fade resets alpha to 0 and clears the old lines before the new one is
    // added.
    play.message->start();
    play.message->addLine("second");
    EXPECT_EQ(play.message->getAlpha(), 0.0f);
    ASSERT_EQ(play.message->getLines().size(), 1u);
    EXPECT_EQ(play.message->getLines()[0], "second");
    // 25 steps at 0.04 reach exactly 1. The upper bound allows float rounding but no overshoot.
    play.harness.step(25);
    EXPECT_GE(play.message->getAlpha(), 1.0f);
    EXPECT_LT(play.message->getAlpha(), 1.001f);
}

TEST(Message, ACellTextIsShownOncePerLoadAndEnterOrEscapeCloses)
{
    Play play;
    Entity_Player* player = play.game->getPlayer();
    // The first load closes with Enter and the second with Escape, so each key is checked once.
    const SDLKey closers[2] = {SDLK_RETURN, SDLK_ESCAPE};
    for (int load = 0; load < 2; ++load)
    {
        play.harness.hold(SDLK_RIGHT);
        // The walk stops as soon as the box opens; the 40 steps bound it if it never does.
        for (int i = 0; i < 40 && play.game->getState() == Game::STATE_PLAY; ++i)
        {
            play.harness.step();
        }
        play.harness.releaseAll();
        ASSERT_EQ(play.game->getState(), Game::STATE_MESSAGE) << "load " << load;
        // The box opened when the player reached the text cell at x 2.
        EXPECT_EQ(player->getCell().x, 2);
        ASSERT_EQ(play.message->getLines().size(), 2u);
        EXPECT_EQ(play.message->getLines()[0], "welcome, digger!");
        EXPECT_EQ(play.message->getLines()[1], "mind the rocks");

        // Play stands still under the box.
        const Vec2 before = player->getPosition();
        play.harness.hold(SDLK_RIGHT);
        play.harness.step(30);
        play.harness.releaseAll();
        EXPECT_EQ(player->getPosition().x, before.x);
        if (load == 0)
        {
            play.harness.drawFrame();
            play.harness.saveScreenshot("message_cell_text");
        }

        play.harness.press(closers[load]);
        play.harness.step();
        EXPECT_EQ(play.game->getState(), Game::STATE_PLAY);

        // Back across the cell: nothing more to show in this load.
        play.harness.hold(SDLK_LEFT);
        play.harness.step(20);
        // Left is released before right is held, so the two keys never act at once.
        play.harness.hold(SDLK_LEFT, false);
        play.harness.hold(SDLK_RIGHT);
        play.harness.step(40);
        play.harness.releaseAll();
        EXPECT_EQ(play.game->getState(), Game::STATE_PLAY);
        // Being past x 2 with the state still play means the cell was crossed again without a box.
        EXPECT_GT(player->getCell().x, 2);

        play.game->initLevel(0); // a new load brings the text back
        play.game->setState(Game::STATE_PLAY, true);
        // One step lets the new load run before the next walk starts.
        play.harness.step();
    }
}

} // namespace
