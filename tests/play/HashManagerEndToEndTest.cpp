// The real game on a per-user folder made by the previous release, whose "hashes.ini" lists the
// first level by the hash of that level's earlier text.
#include "Crypt.h"
#include "EarlierRelease.h"
#include "GameSession.h"
#include "Harness.h"
#include "HashFixture.h"
#include "TestEnv.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace earlierRelease;

struct Update
{
    const char* name;
    const char* level; // the first level's text in the working folder
    int status;        // how the game ends: 0 when it plays on until it is closed
};

void PrintTo(const Update& c, std::ostream* os)
{
    *os << c.name;
}

class HashManagerEndToEnd : public ::testing::TestWithParam<Update>
{
};

} // namespace

// The shipped level plays and the copy takes its new hash with the profile's next save; a level
// edited by hand ends the game with a failure and says why on the standard error.
TEST_P(HashManagerEndToEnd, APlayerOfTheEarlierReleaseLoadsTheProfile)
{
    const Update& c = GetParam();
    const std::string first = "levels/tutorial/first_steps.txt";
    const std::string work = makeWorkDir(
        {{"levels.ini", levelList}, {first, shippedLevel}, {"levels/tutorial/second.txt", shippedLevel}});
    const std::string shippedLine = Crypt::md5File(work + "/" + first) + "\t" + first + "\n";
    writeFile(work + "/" + first, c.level);
    const std::string xdg = makeTempDir("quarrow-update-xdg");
    const std::string appData = xdg + "/vormel/Quarrow/";
    ASSERT_EQ(mkdir((xdg + "/vormel").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(appData.c_str(), 0755), 0);
    writeFile(appData + "users.ini", "kim\n");
    writeFile(appData + "user_kim.ini", kimProfile);
    writeFile(appData + "hashes.ini", hashOfText(levelList) + "\tlevels.ini\n" + hashOfText(earlierLevel) +
                                          "\t" + first + "\n" + hashOfText(shippedLevel) +
                                          "\tlevels/tutorial/second.txt\n" + hashOfText(kimProfile) +
                                          "\tuser_kim.ini\n");
    const std::string errPath = makeTempDir("quarrow-update-stderr") + "/stderr.txt";
    const auto standardErrorToFile = [errPath]
    {
        const int file = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 2);
        close(file);
    };

    GameSession game(work, xdg, {}, QUARROW_BINARY, standardErrorToFile);
    ASSERT_TRUE(game.start()) << game.logText();
    game.keys("Down"); // "load game"
    ASSERT_TRUE(game.logHas("Menu: event [main, step]")) << game.logText();
    game.keys("Return Return"); // "kim": the first level
    if (c.status != 0)
    {
        EXPECT_EQ(game.waitForExit(), c.status) << game.logText();
        EXPECT_EQ(readFile(errPath), "HashManager: " + first + " is corrupted\n");
        return;
    }
    // The first load is the menu's background level at start-up.
    ASSERT_TRUE(game.logHas("Level: " + first + " loaded", 2)) << game.logText();
    ASSERT_TRUE(game.holdUntil("Right", appData + "user_kim.ini", "1\n")) << game.logText();
    EXPECT_NE(readFile(appData + "hashes.ini").find(shippedLine), std::string::npos)
        << readFile(appData + "hashes.ini");
    EXPECT_FALSE(game.ended());
    EXPECT_EQ(game.terminate(SIGTERM), 0) << game.logText();
    EXPECT_EQ(readFile(errPath), "");
    EXPECT_EQ(game.logText().find("is corrupted"), std::string::npos) << game.logText();
}

INSTANTIATE_TEST_SUITE_P(HashManager, HashManagerEndToEnd,
                         ::testing::Values(Update{"ShippedLevel", shippedLevel, 0},
                                           Update{"EditedByHand", editedLevel, 255}),
                         [](const ::testing::TestParamInfo<Update>& info)
                         { return std::string(info.param.name); });
