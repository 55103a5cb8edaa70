// The real game broken off at one file change of a whole session: a new player creates a profile,
// finishes the first level and quits, with the fault probe preloaded into the game and armed from
// its start. Not part of the suite (disabled): tests/tools/crash_sweep.sh builds the game as
// ./play.sh does, counts the changes of an undisturbed session and runs this once for each of
// them, killed before it and with the disk full from it on. After the session the game is started
// again: it must keep the player's settings and load every profile it lists without ending the
// program.
//
// QUARROW_SWEEP_GAME and QUARROW_SWEEP_WORK name the game and its working folder (by default this
// build's), QUARROW_SWEEP_FAULT the fault ("kill:N", "full:N" or "" for none), QUARROW_SWEEP_TRACE
// a file that lists the changes. With QUARROW_SWEEP_LINKS=1 "kim" is there already, at the first
// level, and "users.ini", "hashes.ini" and "user_kim.ini" are links into a folder of the player's:
// the session loads "kim" instead, and after it the links must still be links.
#include "Crypt.h"
#include "GameSession.h"
#include "TestEnv.h"
#include "TextCount.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The player's own settings, none of them the default, and a key the game does not know.
const char* const playerConfig = "dash_with_control = 0\r\nsound_volume = 15\r\nmusic_volume = 80\r\n"
                                 "screen_vsync = 0\r\nmy_own_key = 7\r\n";

std::string variable(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : fallback;
}

// Key to number, as the game reads "config.ini".
std::map<std::string, std::string> settingsOf(const std::string& text)
{
    std::map<std::string, std::string> settings;
    std::istringstream lines(text);
    std::string key, word, number;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        if (fields >> key >> word >> number && settings.count(key) == 0)
            settings[key] = number;
    }
    return settings;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The first level's way to the exit, one cell a move, closing each text the level shows on the way.
void playFirstLevel(GameSession& game)
{
    const struct
    {
        const char* key;
        int cells;
        bool text; // the last cell shows a text
    } way[] = {
        {"Right", 5, true},  {"Right", 1, false}, {"Left", 1, false},  {"Down", 2, false},
        {"Right", 8, false}, {"Down", 1, true},   {"Left", 11, false}, {"Down", 1, false},
        {"Right", 5, false}, {"Down", 2, true},   {"Down", 1, false},  {"Up", 1, false},
        {"Right", 6, false}, {"Down", 1, false},
    };
    for (const auto& move : way)
    {
        for (int cell = 0; cell < move.cells && !game.ended(); ++cell)
            game.tap(move.key, 16);
        if (move.text && !game.ended())
            game.tap("Return", 30);
    }
}

// The files of the linked sweep, and where their links lead.
const char* const linkedFiles[] = {"users.ini", "hashes.ini", "user_kim.ini"};

std::string linkTarget(const std::string& home, const std::string& name)
{
    return home + "/mine/" + name;
}

// "kim" at the first level, kept in a folder of the player's and linked into the data folder.
void makeLinkedKim(const std::string& work, const std::string& home)
{
    const std::string appData = home + "/vormel/Quarrow/";
    std::string profile = "0\n";
    for (size_t level = 0; level < wordsOf(readFile(work + "/levels.ini")).size(); ++level)
        profile += "0\n";
    mkdir((home + "/mine").c_str(), 0755);
    writeFile(linkTarget(home, "user_kim.ini"), profile);
    writeFile(linkTarget(home, "users.ini"), "kim\n");
    writeFile(linkTarget(home, "hashes.ini"), readFile(work + "/hashes.ini") +
                                                  Crypt::md5File(linkTarget(home, "user_kim.ini")) +
                                                  "\tuser_kim.ini\n");
    for (const char* name : linkedFiles)
        symlink(linkTarget(home, name).c_str(), (appData + name).c_str());
}

// A session of a new player "kim", or of "kim" there already; returns its exit status. finished:
// the level was seen saved.
int playSession(const std::string& game, const std::string& work, const std::string& home, bool linked,
                std::string& log, bool& finished)
{
    finished = false;
    const std::string probes = std::string(QUARROW_STEP_PROBE_LIB) + ":" + QUARROW_FAULT_PROBE_LIB;
    GameSession session(work, home,
                        {{"LD_PRELOAD", probes},
                         {"QUARROW_FAULT_ARMED", "1"},
                         {"QUARROW_FAULT", variable("QUARROW_SWEEP_FAULT", "")},
                         {"QUARROW_FAULT_TRACE", variable("QUARROW_SWEEP_TRACE", "")}},
                        game);
    const std::string profile = home + "/vormel/Quarrow/user_kim.ini";
    if (session.start())
    {
        if (linked)
        {
            session.keys("Down Return Return"); // load game, "kim": the reached level
        }
        else
        {
            session.keys("Return k i m Return"); // start new game "kim": the levels page
            if (!session.ended())
                session.keys("Return Return"); // tutorial, its first level
        }
        // The first load is the menu's background level at start-up.
        if (session.logHas("Level: levels/tutorial/first_steps.txt loaded", 2, 20))
        {
            pause(800);
            session.tap("Return", 30); // the greeting
            playFirstLevel(session);
            // The finished level is saved in the profile.
            for (int wait = 0; wait < 100 && !session.ended() && !finished; ++wait)
            {
                finished = readFile(profile).compare(0, 2, "1\n") == 0;
                pause(100);
            }
        }
    }
    const int status = session.terminate(SIGTERM);
    log = session.logText();
    return status;
}

} // namespace

TEST(CrashSweep, DISABLED_SessionBrokenOffThenTheGameStartsAgainWithEverything)
{
    const std::string game = variable("QUARROW_SWEEP_GAME", QUARROW_BINARY);
    const std::string work = variable("QUARROW_SWEEP_WORK", QUARROW_DATA_DIR);
    const std::string fault = variable("QUARROW_SWEEP_FAULT", "");
    const std::string home = makeTempDir("quarrow-sweep");
    const std::string appData = home + "/vormel/Quarrow/";
    mkdir((home + "/vormel").c_str(), 0755);
    mkdir(appData.c_str(), 0755);
    writeFile(appData + "config.ini", playerConfig);
    const bool linked = variable("QUARROW_SWEEP_LINKS", "") == "1";
    if (linked)
        makeLinkedKim(work, home);

    std::string log;
    bool finished = false;
    const int status = playSession(game, work, home, linked, log, finished);
    SCOPED_TRACE("fault \"" + fault + "\" in " + home + ", the session ended with " + std::to_string(status) +
                 ", its log:\n" + log);
    if (fault.empty())
    {
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(finished);
    }

    // The next start: the player's settings, and every listed profile loads. A key repeated on a
    // busy machine can lead the menu astray (to "exit game"): then the start is made again.
    std::string loaded;
    bool started = false;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt)
    {
        GameSession again(work, home, {}, game);
        ASSERT_TRUE(again.start()) << again.logText();
        // Read once the game runs: its start has finished or dropped what the session left.
        const std::vector<std::string> users = wordsOf(readFile(appData + "users.ini"));
        const bool listed = users == std::vector<std::string>{"kim"};
        const std::string profile = readFile(appData + "user_kim.ini");
        loaded = "no profile, none is listed";
        if (listed)
        {
            again.keys("Down"); // "load game"
            if (!again.logHas("Menu: event [main, step]") || countOf(again.logText(), "Menu: event [") != 1)
            {
                std::cout << "CrashSweep: the menu took more than one key, starting again" << std::endl;
                again.terminate(SIGTERM);
                continue;
            }
            again.keys("Return Return"); // "kim": starts the reached level
            const bool reachedSecond = profile.compare(0, 2, "1\n") == 0;
            const std::string level = reachedSecond ? "Level: levels/tutorial/falling_rocks.txt loaded"
                                                    : "Level: levels/tutorial/first_steps.txt loaded";
            EXPECT_TRUE(again.logHas(level, reachedSecond ? 1 : 2)) << again.logText();
            loaded = reachedSecond ? "kim at level 1" : "kim at level 0";
        }
        EXPECT_TRUE(users.empty() || listed) << readFile(appData + "users.ini");
        for (const char* name : linkedFiles)
        {
            char target[4096] = {};
            if (!linked)
                break;
            EXPECT_GT(readlink((appData + name).c_str(), target, sizeof target - 1), 0)
                << name << " is no link";
            EXPECT_EQ(target, linkTarget(home, name));
        }
        // A profile is listed exactly when it was saved whole.
        EXPECT_EQ(access((appData + "user_kim.ini").c_str(), F_OK) == 0, listed);
        EXPECT_EQ(settingsOf(readFile(appData + "config.ini")), settingsOf(playerConfig));
        // Nothing ended the program before it is asked to.
        const std::string restartLog = again.logText();
        EXPECT_EQ(restartLog.find("is corrupted"), std::string::npos) << restartLog;
        EXPECT_EQ(restartLog.find("not found in hashes.ini"), std::string::npos) << restartLog;
        EXPECT_EQ(restartLog.find("Core: quit signal"), std::string::npos) << restartLog;
        EXPECT_EQ(again.terminate(SIGTERM), 0) << again.logText();
        EXPECT_EQ(settingsOf(readFile(appData + "config.ini")), settingsOf(playerConfig));
        started = true;
    }
    EXPECT_TRUE(started) << "the menu never took the keys as typed";
    std::cout << "CrashSweep: fault \"" << fault << "\": session status " << status
              << (finished ? ", level saved" : ", level not saved") << ", the start after it loaded "
              << loaded << std::endl;
}
