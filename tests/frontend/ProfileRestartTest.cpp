// The real game under Xvfb, run twice on one application-data folder: what the first run saved
// in the profile is what the second run loads.
#include "GameProcess.h"
#include "GameSession.h"
#include "Harness.h"
#include "TestEnv.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TEST(ProfileRestart, ReachedLevelSurvivesARestart)
{
    // The exit is two cells to the right of the start and there is no diamond to collect.
    const std::string level = "5 3\ntileset1\nlevel1.ogg\n#####\n#p.x#\n#####\n0\n";
    const std::string work =
        makeWorkDir({{"levels.ini", "levels/tutorial/one.txt\nlevels/tutorial/two.txt\n"},
                     {"levels/tutorial/one.txt", level},
                     {"levels/tutorial/two.txt", level}});
    const std::string xdg = makeTempDir("quarrow-restart-xdg");
    const std::string appData = xdg + "/vormel/Quarrow/";
    const std::string profile = appData + "user_kim.ini";
    {
        GameSession first(work, xdg);
        ASSERT_TRUE(first.start()) << first.logText();
        first.keys("Return k i m Return"); // start new game "kim": the levels page
        first.keys("Return Return");       // tutorial, its first level
        ASSERT_TRUE(first.logHas("Menu: event [level_0, enter]")) << first.logText();
        // The first load is the menu's background level at start-up.
        ASSERT_TRUE(first.logHas("Level: levels/tutorial/one.txt loaded", 2)) << first.logText();
        // Two cells to the exit; the finished level is saved in the profile.
        ASSERT_TRUE(first.holdUntil("Right", profile, "1\n")) << first.logText();
        EXPECT_EQ(first.terminate(SIGTERM), 0) << first.logText();
    }
    EXPECT_EQ(readFile(appData + "users.ini"), "kim\n");
    EXPECT_EQ(readFile(profile).substr(0, 2), "1\n");

    GameSession second(work, xdg);
    ASSERT_TRUE(second.start()) << second.logText();
    second.keys("Down"); // "load game"
    ASSERT_TRUE(second.logHas("Menu: event [main, step]")) << second.logText();
    second.keys("Return Return"); // "kim": starts the reached level
    EXPECT_TRUE(second.logHas("Level: levels/tutorial/two.txt loaded")) << second.logText();
    EXPECT_EQ(second.terminate(SIGTERM), 0) << second.logText();
    const std::string log = second.logText();
    EXPECT_EQ(log.find("is corrupted"), std::string::npos) << log;
    EXPECT_EQ(log.find("not found in hashes.ini"), std::string::npos) << log;
}

namespace
{

struct Refusal
{
    int status = -1;
    std::string stderrText;
};

// Starts the real game on the data home as a second double click would, and waits at most 60 s
// for it to end by itself.
Refusal startAgain(const std::string& work, const std::string& xdg,
                   const std::string& binary = QUARROW_BINARY)
{
    Refusal run;
    const std::string errPath = makeTempDir("quarrow-second-stderr") + "/stderr.txt";
    GameLaunch launch;
    launch.binary = binary;
    launch.work = work;
    launch.dataHome = xdg;
    launch.standardError = errPath;
    GameProcess game(launch);
    if (!game.waitForExit(60))
    {
        ADD_FAILURE() << "the second game did not end";
    }
    run.status = game.status();
    run.stderrText = readFile(errPath);
    return run;
}

} // namespace

// Two games on one data folder would each rewrite the players and hashes they read at their start.
// The second start is turned away before it writes anything; a game killed outright leaves no lock.
TEST(ProfileRestart, ASecondStartIsRefusedAndLosesNothing)
{
    const std::string level = "5 3\ntileset1\nlevel1.ogg\n#####\n#p.x#\n#####\n0\n";
    const std::string work =
        makeWorkDir({{"levels.ini", "levels/tutorial/one.txt\n"}, {"levels/tutorial/one.txt", level}});
    const std::string xdg = makeTempDir("quarrow-twice-xdg");
    const std::string appData = xdg + "/vormel/Quarrow/";
    const char* const files[] = {"log.txt", "config.ini", "users.ini", "hashes.ini", "user_ann.ini"};
    std::map<std::string, std::string> before;
    {
        GameSession first(work, xdg);
        ASSERT_TRUE(first.start()) << first.logText();
        first.keys("Return a n n Return"); // new game "ann": the profile is saved
        ASSERT_TRUE(first.logHas("Menu: event [start_name, enter]")) << first.logText();
        for (int i = 0; i < 500 && readFile(appData + "users.ini") != "ann\n"; ++i)
        {
            usleep(20000);
        }
        ASSERT_EQ(readFile(appData + "users.ini"), "ann\n");
        for (const char* name : files)
        {
            before[name] = readFile(appData + name);
        }

        const Refusal second = startAgain(work, xdg);
        ASSERT_TRUE(WIFEXITED(second.status)) << second.status;
        EXPECT_EQ(WEXITSTATUS(second.status), 255);
        EXPECT_EQ(second.stderrText, "Quarrow is already running with " + appData + ", close it first\n");
        for (const char* name : files)
        {
            EXPECT_EQ(readFile(appData + name), before[name]) << name;
        }
        EXPECT_FALSE(first.ended()) << "the running game goes on";
        first.terminate(SIGKILL);
    }

    GameSession third(work, xdg);
    ASSERT_TRUE(third.start()) << third.logText();
    third.keys("Down"); // "load game"
    ASSERT_TRUE(third.logHas("Menu: event [main, step]")) << third.logText();
    third.keys("Return Return"); // "ann": her reached level
    EXPECT_TRUE(third.logHas("Level: levels/tutorial/one.txt loaded", 2)) << third.logText();
    EXPECT_EQ(third.terminate(SIGTERM), 0) << third.logText();
    EXPECT_EQ(third.logText().find("not found in hashes.ini"), std::string::npos) << third.logText();
}

namespace
{

// The game as a player who is not root runs it: root may write any file. "" when this cannot be
// arranged; the game itself when the tests do not run as root.
std::string gameOfAPlayer(uid_t& player)
{
    player = getuid();
    if (player != 0)
    {
        return QUARROW_BINARY;
    }
    player = 54321;
    while (getpwuid(player) != nullptr)
    {
        ++player;
    }
    const std::string id = std::to_string(player);
    const std::string folder = makeTempDir("quarrow-player");
    const std::string script = folder + "/quarrow";
    writeFile(script, "#!/bin/sh\nexec setpriv --reuid=" + id + " --regid=" + id + " --clear-groups " +
                          QUARROW_BINARY + "\n");
    if (chmod(folder.c_str(), 0755) != 0 || chmod(script.c_str(), 0755) != 0 ||
        access("/usr/bin/setpriv", X_OK) != 0)
    {
        return "";
    }
    return script;
}

} // namespace

// Whatever the lock file has become, a second start is refused while the first runs: one restored
// read-only from a backup still takes the lock of a player who may not write it, and through a
// link to a missing file nothing is made.
TEST(ProfileRestart, ASecondStartIsRefusedWhateverTheLockFileHasBecome)
{
    uid_t player = 0;
    const std::string game = gameOfAPlayer(player);
    if (game.empty())
    {
        GTEST_SKIP() << "no setpriv to start the game as a player who is not root";
    }
    const std::string level = "5 3\ntileset1\nlevel1.ogg\n#####\n#p.x#\n#####\n0\n";
    const std::string work =
        makeWorkDir({{"levels.ini", "levels/tutorial/one.txt\n"}, {"levels/tutorial/one.txt", level}});
    ASSERT_EQ(chmod(work.c_str(), 0755), 0);
    struct Case
    {
        const char* name;
        std::function<void(const std::string&, const std::string&)> make; // (lock file, elsewhere)
    };
    const std::vector<Case> cases = {
        {"read-only",
         [](const std::string& lock, const std::string&)
         {
             writeFile(lock, "");
             ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
         }},
        {"dangling link", [](const std::string& lock, const std::string& elsewhere)
         { ASSERT_EQ(symlink((elsewhere + "/target").c_str(), lock.c_str()), 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string xdg = makeTempDir("quarrow-lock-xdg");
        const std::string appData = xdg + "/vormel/Quarrow/";
        const std::string elsewhere = makeTempDir("quarrow-lock-elsewhere");
        ASSERT_EQ(mkdir((xdg + "/vormel").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(appData.c_str(), 0755), 0);
        const std::string lock = appData + "quarrow.lock";
        c.make(lock, elsewhere);
        for (const std::string& path : {xdg, xdg + "/vormel", appData, lock, elsewhere})
        {
            ASSERT_EQ(lchown(path.c_str(), player, static_cast<gid_t>(-1)), 0) << path;
        }

        GameSession first(work, xdg, {}, game);
        ASSERT_TRUE(first.start()) << first.logText();
        std::map<std::string, std::string> before;
        for (const char* name : {"log.txt", "config.ini", "users.ini", "hashes.ini"})
        {
            before[name] = readFile(appData + name);
        }
        const Refusal second = startAgain(work, xdg, game);
        ASSERT_TRUE(WIFEXITED(second.status)) << second.status;
        EXPECT_EQ(WEXITSTATUS(second.status), 255);
        EXPECT_EQ(second.stderrText, "Quarrow is already running with " + appData + ", close it first\n");
        for (const auto& file : before)
        {
            // The running game may still be logging: its log only grows.
            const std::string now = readFile(appData + file.first);
            EXPECT_EQ(file.first == "log.txt" ? now.substr(0, file.second.size()) : now, file.second)
                << file.first;
        }
        EXPECT_NE(access((elsewhere + "/target").c_str(), F_OK), 0) << "made through the link";
        EXPECT_FALSE(first.ended()) << "the running game goes on";
        EXPECT_EQ(first.terminate(SIGTERM), 0) << first.logText();
    }
}

namespace
{

// Every entry of a folder as a player would find it: a link's text, a file's bytes. The log is
// left out: every start writes it.
std::map<std::string, std::string> entriesOf(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename();
        const std::filesystem::file_status status = entry.symlink_status();
        if (name == "log.txt")
            continue;
        if (std::filesystem::is_symlink(status))
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        else if (std::filesystem::is_regular_file(status))
            entries[name] = "file: " + readFile(entry.path());
        else
            entries[name] = "something else";
    }
    return entries;
}

bool isLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The one level of these tests: the exit two cells to the right of the start.
std::string workWithOneLevel()
{
    const std::string level = "5 3\ntileset1\nlevel1.ogg\n#####\n#p.x#\n#####\n0\n";
    return makeWorkDir({{"levels.ini", "levels/tutorial/one.txt\n"}, {"levels/tutorial/one.txt", level}});
}

// A new game for "kim", in a game that goes on until the players' list holds her.
void makeKim(GameSession& game, const std::string& users)
{
    game.keys("Return k i m Return");
    ASSERT_TRUE(game.logHas("Menu: event [start_name, enter]")) << game.logText();
    for (int i = 0; i < 500 && readFile(users) != "kim\n"; ++i)
        usleep(20000);
    ASSERT_EQ(readFile(users), "kim\n");
}

// A start on the data home in which "kim" is loaded from the menu: her level is played, and the
// game goes on until SIGTERM.
void kimLoads(const std::string& work, const std::string& xdg)
{
    GameSession game(work, xdg);
    ASSERT_TRUE(game.start()) << game.logText();
    game.keys("Down"); // "load game"
    ASSERT_TRUE(game.logHas("Menu: event [main, step]")) << game.logText();
    game.keys("Return Return"); // "kim": her reached level
    // The first load is the menu's background level at start-up.
    EXPECT_TRUE(game.logHas("Level: levels/tutorial/one.txt loaded", 2)) << game.logText();
    EXPECT_FALSE(game.ended()) << game.logText();
    EXPECT_EQ(game.terminate(SIGTERM), 0) << game.logText();
    EXPECT_EQ(game.logText().find("not found in hashes.ini"), std::string::npos) << game.logText();
    EXPECT_EQ(game.logText().find("is corrupted"), std::string::npos) << game.logText();
}

} // namespace

// The players' files kept as links into a folder of the player's ("dots", beside the game's), and
// that folder away for one start (a disk mounted late, a network home): the start stops, says
// which link leads where, and changes nothing; with the folder back, the player loads as before.
TEST(ProfileRestart, AFolderOfThePlayersThatIsAwayStopsTheStartAndLosesNothing)
{
    const std::string work = workWithOneLevel();
    const std::string xdg = makeTempDir("quarrow-away-xdg");
    const std::string appData = xdg + "/vormel/Quarrow/";
    const std::string dots = xdg + "/vormel/dots";
    const std::string away = xdg + "/vormel/dots.away";
    {
        GameSession first(work, xdg);
        ASSERT_TRUE(first.start()) << first.logText();
        makeKim(first, appData + "users.ini");
        EXPECT_EQ(first.terminate(SIGTERM), 0) << first.logText();
    }
    const char* const linked[] = {"hashes.ini", "user_kim.ini", "users.ini"}; // as the game names them
    ASSERT_EQ(mkdir(dots.c_str(), 0755), 0);
    for (const char* name : linked)
    {
        ASSERT_EQ(rename((appData + name).c_str(), (dots + "/" + name).c_str()), 0) << name;
        ASSERT_EQ(symlink((std::string("../dots/") + name).c_str(), (appData + name).c_str()), 0) << name;
    }
    const std::map<std::string, std::string> inAppData = entriesOf(appData);
    const std::map<std::string, std::string> inDots = entriesOf(dots);

    ASSERT_EQ(rename(dots.c_str(), away.c_str()), 0);
    const Refusal refused = startAgain(work, xdg);
    ASSERT_TRUE(WIFEXITED(refused.status)) << refused.status;
    EXPECT_EQ(WEXITSTATUS(refused.status), 255);
    const std::string vormel = std::filesystem::canonical(xdg + "/vormel").string();
    std::string message;
    for (const char* name : linked)
    {
        message +=
            "Init error: Core: Can't open " + appData + name + ": it leads to " + vormel + "/dots/" + name +
            ", whose folder is missing; bring that folder back (mount its disk, say) or remove the link\n";
    }
    EXPECT_EQ(refused.stderrText, message);
    EXPECT_NE(readFile(appData + "log.txt").find(message), std::string::npos)
        << readFile(appData + "log.txt");
    EXPECT_EQ(entriesOf(appData), inAppData);
    EXPECT_EQ(entriesOf(away), inDots);
    EXPECT_NE(access(dots.c_str(), F_OK), 0) << "made in the folder's place";

    ASSERT_EQ(rename(away.c_str(), dots.c_str()), 0);
    kimLoads(work, xdg);
    for (const char* name : linked)
        EXPECT_TRUE(isLink(appData + name)) << name;
}

// The same links while the folder is there but still empty: the game makes the players' files in
// it and keeps the links, and a player made then loads at the next start.
TEST(ProfileRestart, LinksIntoAnEmptyFolderOfThePlayersGetTheirFilesThere)
{
    const std::string work = workWithOneLevel();
    const std::string xdg = makeTempDir("quarrow-empty-dots-xdg");
    const std::string appData = xdg + "/vormel/Quarrow/";
    const std::string dots = xdg + "/vormel/dots/";
    std::filesystem::create_directories(appData);
    std::filesystem::create_directories(dots);
    for (const char* name : {"hashes.ini", "users.ini"})
        ASSERT_EQ(symlink((std::string("../dots/") + name).c_str(), (appData + name).c_str()), 0) << name;
    {
        GameSession first(work, xdg);
        ASSERT_TRUE(first.start()) << first.logText();
        EXPECT_EQ(readFile(dots + "hashes.ini"), readFile(work + "/hashes.ini"));
        EXPECT_EQ(readFile(dots + "users.ini"), "");
        makeKim(first, dots + "users.ini");
        EXPECT_EQ(first.terminate(SIGTERM), 0) << first.logText();
    }
    for (const char* name : {"hashes.ini", "users.ini"})
        EXPECT_TRUE(isLink(appData + name)) << name;
    EXPECT_NE(readFile(dots + "hashes.ini").find("\tuser_kim.ini\n"), std::string::npos);
    kimLoads(work, xdg);
    EXPECT_EQ(readFile(dots + "users.ini"), "kim\n");
}
