// The level statistics: the chain of lines, counting in tens with its sounds and pauses, the
// apple meter drained, the skip with Enter, the buttons, and the credits after the last level.
#include "LevelStat.h"
#include "AudioDriver.h"
#include "Core.h"
#include "Credits.h"
#include "Entity_Apple.h"
#include "Entity_Diamond.h"
#include "Entity_Player.h"
#include "FileSizeLimit.h"
#include "Game.h"
#include "GlRecorder.h"
#include "Harness.h"
#include "Level.h"
#include "Sound.h"
#include "SoundProbe.h"
#include "TestEnv.h"
#include "UserManager.h"

#include <SDL/SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

const char* const LEVEL = "7 3\ntileset1\nm.ogg\n#######\n#p...x#\n#######\n0\n";

// What one step of the screen showed and sounded.
struct Frame
{
    int stepSounds;
    int enterSounds;
    int32_t counts[4]; // diamond, apple, thing, kill
    uint16_t meter;
};

struct Statistics
{
    Harness harness;
    Game* game;
    LevelStat* stat;
    Entity_Player* player;
    Mix_Chunk* stepChunk;
    Mix_Chunk* enterChunk;

    explicit Statistics(int firstLevel = 0, const std::string& level = LEVEL)
        : harness(makeWorkDir({{"levels.ini", "levels/easy/one.txt\nlevels/easy/two.txt\n"},
                               {"levels/easy/one.txt", level},
                               {"levels/easy/two.txt", level},
                               {"credits.txt", "QUARROW\n\nmade by\nthe quarrow team\n"}})),
          game(Core::getGame()), stat(game->getLevelStat()), player(game->getPlayer()), stepChunk(nullptr),
          enterChunk(nullptr)
    {
        game->initLevel(firstLevel);
        game->setState(Game::STATE_PLAY, true);
        // Level 0 is loaded and play is forced on before the steps, so each test starts from a
        // running level and not from the menu.
        harness.step(100); // past the start-up fade, so the pictures show the screen itself
        stepChunk = chunkOf("sounds/menu_step.wav");
        enterChunk = chunkOf("sounds/menu_enter.wav");
    }

    // The player's counters as a finished level leaves them.
    void collect(int diamonds, int apples, int meter)
    {
        // Each diamond and apple is a stack entity handed to the player's collect, so only the
        // player's counters change.
        for (int i = 0; i < diamonds; ++i)
        {
            Entity_Diamond diamond;
            player->collect(&diamond);
        }
        for (int i = 0; i < apples; ++i)
        {
            Entity_Apple apple;
            player->collect(&apple);
        }
        // The meter is drained one unit at a time down to meter. If meter is above the apples
        // collected, the loop does nothing and the ASSERT ends collect, not the calling test.
        while (player->getApples() > meter)
        {
            player->drainApples();
        }
        ASSERT_EQ(player->getApples(), meter);
    }

    Frame step()
    {
        // The hold spans both the step and the reads below, so the counts see the channels as that
        // step left them.
        MixerHold still;
        harness.step();
        Frame frame{
            playingCount(stepChunk),
            playingCount(enterChunk),
            {stat->getDiamondCount(), stat->getAppleCount(), stat->getThingCount(), stat->getKillCount()},
            player->getApples()};
        // All channels are halted after reading, so each frame counts only the sounds its own step
        // started. Without this, a sound still playing would be counted again in the next frame.
        Mix_HaltChannel(-1);
        return frame;
    }

    // Index i of the result is the (i + 1)th step after the call.
    std::vector<Frame> run(int frames)
    {
        std::vector<Frame> out;
        for (int i = 0; i < frames; ++i)
        {
            out.push_back(step());
        }
        return out;
    }

    // The kill line is the last one, so it reaching its target with no pause left means every line
    // is done.
    bool finished() const { return stat->getKillCount() == stat->getKillTarget() && stat->getPause() == 0; }
};

// Each frame's index is pushed once per sound. For example, sound counts {0, 2, 0, 1} give {1, 1,
// 3}. The member pointer chooses between stepSounds and enterSounds.
std::vector<int> framesWith(const std::vector<Frame>& frames, int Frame::*sounds)
{
    std::vector<int> at;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        for (int n = 0; n < frames[i].*sounds; ++n)
        {
            at.push_back(static_cast<int>(i));
        }
    }
    return at;
}

TEST(LevelStat, AnEmptyLevelEndsThreeZeroLinesWithTheEnterSoundAndAPauseEach)
{
    Statistics s;
    s.collect(0, 0, 0);
    s.game->levelCompleted();
    EXPECT_EQ(s.game->getState(), Game::STATE_STATISTICS);
    EXPECT_EQ(s.stat->getLevelTotal(), 0);
    EXPECT_EQ(s.stat->getDiamondCount(), 0) << "the diamond line is complete at once";
    EXPECT_EQ(s.stat->getAppleCount(), -1);

    const std::vector<Frame> frames = s.run(260);
    // Heading in after 33 frames; each line starts when the one above is at 0.76 (its 19th step)
    // and is in after 25: the kill line is in at frame 33 + 3 * 18 + 25 = 112 (index 111).
    const std::vector<int> enters = framesWith(frames, &Frame::enterSounds);
    // After the first enter sound, the next three come 30, 30 and 29 frames apart.
    EXPECT_EQ(enters, (std::vector<int>{111, 141, 171, 200}));
    EXPECT_TRUE(framesWith(frames, &Frame::stepSounds).empty());
    // The apple line turns from -1 to 0 in the very frame of the enter sound at 111, and the thing
    // line does the same at 141.
    EXPECT_EQ(frames[110].counts[1], -1);
    EXPECT_EQ(frames[111].counts[1], 0);
    EXPECT_EQ(frames[140].counts[2], -1);
    EXPECT_EQ(frames[141].counts[2], 0);
    EXPECT_EQ(frames[171].counts[3], 0);
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.stat->getTotal(), 0);
    // Selection 1 is the default button. The skip test shows 0 is submit score and 1 is next
    // level.
    EXPECT_EQ(s.stat->getSelection(), 1);
    EXPECT_EQ(s.game->getState(), Game::STATE_STATISTICS);
    s.harness.drawFrame();
    s.harness.saveScreenshot("levelstat_empty_level_end");
}

TEST(LevelStat, ThreeDiamondsCountInTensToSeventyFiveWithTheStepSoundAtFifty)
{
    Statistics s;
    s.collect(3, 0, 0);
    s.game->levelCompleted();
    // Three diamonds give a target of 75, so each is worth 25.
    EXPECT_EQ(s.stat->getDiamondTarget(), 75);
    EXPECT_EQ(s.stat->getLevelTotal(), 75);

    const std::vector<Frame> frames = s.run(130);
    // Only changes of the shown value are kept, so a count that holds over several frames appears
    // once.
    std::vector<int32_t> shown;
    for (const Frame& f : frames)
    {
        if (shown.empty() || shown.back() != f.counts[0])
        {
            shown.push_back(f.counts[0]);
        }
    }
    // The count climbs in tens, and the last step is the remaining 5.
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 75}));
    const std::vector<int> steps = framesWith(frames, &Frame::stepSounds);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(frames[steps[0]].counts[0], 50);
    const std::vector<int> enters = framesWith(frames, &Frame::enterSounds);
    ASSERT_FALSE(enters.empty());
    EXPECT_EQ(frames[enters[0]].counts[0], 75);
    EXPECT_EQ(enters[0], 111 + 7);

    s.harness.drawFrame();
    s.harness.saveScreenshot("levelstat_diamonds_counted");
}

TEST(LevelStat, ApplesPastTheCollectedOnesDrainTheMeterToNothing)
{
    Statistics s;
    // The meter stands at 30 after two apples. The target of 100 is 40 from the apples plus 60
    // drawn from the meter.
    s.collect(0, 2, 30);
    s.game->levelCompleted();
    EXPECT_EQ(s.stat->getAppleTarget(), 100);

    const std::vector<Frame> frames = s.run(140);
    int32_t lastCount = -1;
    for (const Frame& f : frames)
    {
        const int32_t count = f.counts[1];
        if (count != lastCount && count > 0)
        {
            // 40 points come from the two apples; each 10 beyond takes 5 units of the meter.
            const int expected = count <= 40 ? 30 : 30 - (count - 40) / 2;
            EXPECT_EQ(f.meter, expected) << "at " << count;
        }
        lastCount = count;
    }
    EXPECT_EQ(lastCount, 100);
    EXPECT_EQ(frames.back().meter, 0);
}

TEST(LevelStat, EnterWhileTheHeadingFadesSkipsToTheEndWithoutChoosingAButton)
{
    Statistics s;
    s.collect(3, 2, 30);
    s.game->levelCompleted();
    s.run(5);
    // This checks that the Enter below lands while the heading is still fading in.
    ASSERT_LT(s.stat->getFade(), 1.0f);

    s.harness.press(SDLK_RETURN);
    // In one frame every line jumps to its end value, with a single enter sound and no step
    // sounds.
    const Frame skipped = s.step();
    EXPECT_EQ(skipped.enterSounds, 1);
    EXPECT_EQ(skipped.stepSounds, 0);
    EXPECT_EQ(skipped.counts[0], 75);
    EXPECT_EQ(skipped.counts[1], 100);
    EXPECT_EQ(skipped.counts[2], 0);
    EXPECT_EQ(skipped.counts[3], 0);
    EXPECT_EQ(skipped.meter, 0);
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.game->getState(), Game::STATE_STATISTICS) << "the skipping Enter chose no button";
    // The total of 175 is the 75 from diamonds plus the 100 from apples.
    EXPECT_EQ(s.stat->getLevelTotal(), 175);
    s.harness.drawFrame();
    s.harness.saveScreenshot("levelstat_skipped_during_fade");

    // The buttons answer from now on; both arrows in one frame end on "next level".
    s.harness.press(SDLK_LEFT);
    EXPECT_EQ(s.step().stepSounds, 1);
    EXPECT_EQ(s.stat->getSelection(), 0);
    s.harness.press(SDLK_LEFT);
    EXPECT_EQ(s.step().stepSounds, 0) << "already on submit score";
    // Both arrows are pressed before one step. From 0, Left stays at 0 and Right moves to 1, so
    // there is a single step sound.
    s.harness.press(SDLK_LEFT);
    s.harness.press(SDLK_RIGHT);
    EXPECT_EQ(s.step().stepSounds, 1);
    EXPECT_EQ(s.stat->getSelection(), 1);

    s.run(40);
    s.harness.drawFrame();
    s.harness.saveScreenshot("levelstat_end");
    // Enter on next level loads level index 1 and returns to play with the completed flag cleared.
    s.harness.press(SDLK_RETURN);
    s.step();
    EXPECT_EQ(s.game->getState(), Game::STATE_PLAY);
    EXPECT_EQ(s.game->getLevel()->getCurrentLevel(), 1u);
    EXPECT_FALSE(s.game->isLevelCompleted());
}

// The mixer volume (0 to 128) of a channel.
int volumeOf(int channel)
{
    // Passing -1 as the volume reads the channel's volume without changing it.
    return Mix_Volume(channel, -1);
}

// The channel that plays chunk, or -1.
int channelOf(Mix_Chunk* chunk)
{
    // Channels are scanned from 0, and the first playing channel holding chunk is returned.
    for (int i = 0; i < AudioDriver::CHANNEL_COUNT; ++i)
    {
        if (Mix_Playing(i) && Mix_GetChunk(i) == chunk)
        {
            return i;
        }
    }
    return -1;
}

TEST(LevelStat, TheJingleStandsInForTheLevelMusicUntilTheEnd)
{
    // The level text is the same, but it names level1.ogg as its music, which this test expects to
    // find playing.
    Statistics s(0, "7 3\ntileset1\nlevel1.ogg\n#######\n#p...x#\n#######\n0\n");
    Mix_Chunk* jingle = chunkOf("music/Completed.mp3");
    s.harness.step(); // the music, halted while the chunks were read, starts again
    int music = -1;
    {
        MixerHold still;
        // The loop stops at the first playing channel. A silent channel sets music back to -1,
        // which keeps the scan going.
        for (int i = 0; i < AudioDriver::CHANNEL_COUNT && music < 0; ++i)
        {
            music = Mix_Playing(i) ? i : -1;
        }
    }
    ASSERT_GE(music, 0) << "the level's music";
    const float musicVolume = Core::getAudioDriver()->getMusicVolume();
    // The driver's music volume is scaled by 128 to the mixer's range and rounded. For example,
    // 0.5 gives 64.
    const int full = static_cast<int>(std::lround(musicVolume * 128));
    ASSERT_GT(full, 0);
    EXPECT_EQ(volumeOf(music), full);

    s.collect(3, 0, 0);
    s.game->levelCompleted();
    s.harness.step();
    const int jingleChannel = channelOf(jingle);
    ASSERT_GE(jingleChannel, 0);
    EXPECT_NE(jingleChannel, music);
    EXPECT_EQ(volumeOf(jingleChannel), full) << "at the music volume, not the sound volume";
    s.harness.step(10);
    EXPECT_LT(volumeOf(music), full) << "the level music fades out";

    // The skip silences the jingle and brings the music back from nothing.
    s.harness.press(SDLK_RETURN);
    s.harness.step();
    // Right after the skip the jingle is silent and the music is at or near zero. It rises over
    // the next 50 steps and is full again after 110.
    EXPECT_EQ(volumeOf(jingleChannel), 0);
    EXPECT_LE(volumeOf(music), 1);
    s.harness.step(50);
    EXPECT_GT(volumeOf(music), 0);
    EXPECT_LT(volumeOf(music), full);
    s.harness.step(60);
    EXPECT_EQ(volumeOf(music), full);
    // The fade-in leaves the configured music volume as it was.
    EXPECT_EQ(Core::getAudioDriver()->getMusicVolume(), musicVolume);
}

TEST(LevelStat, NextLevelAfterTheLastLevelShowsTheCredits)
{
    // Starting at index 1 makes this the last of the two levels.
    Statistics s(1);
    s.collect(0, 0, 0);
    s.game->levelCompleted();
    // The first Enter skips the counting. The second chooses next level, which leads to the
    // credits because no level follows.
    s.harness.press(SDLK_RETURN);
    s.step();
    ASSERT_TRUE(s.finished());
    s.harness.press(SDLK_RETURN);
    s.step();
    EXPECT_EQ(s.game->getState(), Game::STATE_CREDITS);
    EXPECT_TRUE(s.game->isGameFinished());
    EXPECT_EQ(s.game->getCredits()->getLines().size(), 5u);
    s.run(3);
    s.harness.saveScreenshot("credits_after_last_level");
}

// A full disk at the end of a level, or an earlier save that waits for its journal: the screen
// says under its buttons that the profile was not saved and why, while the new best score and the
// opened level still count for the rest of the run. The next save that works clears it.
TEST(LevelStat, AProfileThatCannotBeSavedIsSaidUnderTheButtons)
{
    Statistics s;
    UserManager* users = s.game->getUserManager();
    const std::string profile = s.harness.appData() + "user_.ini";
    const std::string journal = s.harness.appData() + "save.journal";
    struct Case
    {
        const char* name;
        const char* reason; // "" when the save works
    };
    // The brightness under the buttons is kept for each case so the failing cases can be compared
    // with the saved one at the end.
    long underButtons[3] = {0, 0, 0};
    const Case cases[] = {
        {"disk full", "no room"}, {"an earlier save waits", "earlier save waits"}, {"saved", ""}};
    for (size_t i = 0; i < 3; ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A case fails when its reason is not empty, so only the third case expects a save.
        const bool failed = *c.reason != '\0';
        s.collect(2, 0, 0);
        // The journal is written only for case 1 and removed after each levelCompleted, so case 2
        // finds none.
        if (i == 1)
            writeFile(journal, "quarrow save journal 3\nuser_.ini\t0123456789ABCDEF0123456789ABCDEF\nend\n");
        {
            // The size limit exists only in case 0, and only while levelCompleted runs; it is null
            // otherwise. The steps after this block write without a limit.
            const std::unique_ptr<FileSizeLimit> limit(i == 0 ? new FileSizeLimit(0) : nullptr);
            s.game->levelCompleted();
        }
        unlink(journal.c_str());
        EXPECT_EQ(s.stat->isSaveFailed(), failed);
        EXPECT_EQ(users->getSaveFailure(), c.reason);
        // The profile file exists only when the save worked. The score and the reached level below
        // hold either way.
        EXPECT_EQ(access(profile.c_str(), F_OK) == 0, !failed);
        EXPECT_EQ(users->getScore(0), s.stat->getLevelTotal());
        EXPECT_EQ(users->getReachedLevel(), 1);

        s.harness.press(SDLK_RETURN); // to the end at once
        s.step();
        ASSERT_TRUE(s.finished());
        s.run(40); // the heading, and with it the lines, all in
        s.harness.drawFrame();
        // This region lies under the buttons, where the two not-saved lines are drawn.
        underButtons[i] = s.harness.brightness(296, 652, 888, 724);
        const std::vector<std::string> texts = textsOf(recordQuads([&] { s.stat->draw(); }));
        EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("can't save the profile: ") + c.reason),
                  failed ? 1 : 0);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "score kept until you quit"), failed ? 1 : 0);
        const std::string shot = i == 0   ? "levelstat_not_saved"
                                 : i == 1 ? "levelstat_not_saved_earlier_save_waits"
                                          : "levelstat_saved";
        EXPECT_FALSE(s.harness.saveScreenshot(shot).empty());
    }
    // The two failing cases must be brighter than the saved case by more than 100000, the light of
    // the drawn text.
    EXPECT_GT(underButtons[0], underButtons[2] + 100000);
    EXPECT_GT(underButtons[1], underButtons[2] + 100000);
}

} // namespace
