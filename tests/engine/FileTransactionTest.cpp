#include "FileTransaction.h"
#include "Core.h"
#include "Crypt.h"
#include "FileWriter.h"
#include "PermissionBits.h"
#include "SaveRecovery.h"
#include "TestEnv.h"
#include "TextCount.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Interrupted saves of real processes (killed, or on a full disk, at every file change) are
// tested with the profiles; these cases build the states such an interruption leaves by hand.

namespace
{

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Files of the player's and of a level maker's that end like the game's staged files (the data
// folder is the working folder when neither HOME nor XDG_DATA_HOME is set).
const char* const othersFiles[] = {"notes.tmp", "draft.new", "levels.ini.new", "levels.ini",
                                   "users.ini.bak.new"};

void writeOthersFiles(const std::string& folder)
{
    for (const char* name : othersFiles)
        writeFile(folder + name, std::string("mine: ") + name);
}

void expectOthersFilesKept(const std::string& folder)
{
    for (const char* name : othersFiles)
        EXPECT_EQ(readFile(folder + name), std::string("mine: ") + name) << name;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr)
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    if (dir != nullptr)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool isLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

struct Folder
{
    Folder() : path(makeTempDir("quarrow-transaction") + "/")
    {
        writeFile(path + "user_a.ini", "old a\n");
        writeFile(path + "user_b.ini", "old b\n");
    }
    std::string path;
};

// A fresh per-user folder, made here: the game's own look-up is left to the start in startOnce.
std::string freshAppData()
{
    const std::string appData = useFreshAppData();
    const std::string vormel = appData.substr(0, appData.size() - std::strlen("Quarrow/"));
    EXPECT_EQ(mkdir(vormel.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(appData.c_str(), 0755), 0);
    return appData;
}

// A start of the game in a child, which recovers the per-user folder and then stops at the
// settings, as a player who is not root when asked; its log.
std::string startOnce(const std::string& appData, bool asPlayer)
{
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(60);
        const std::unique_ptr<PermissionBits> bits(asPlayer ? new PermissionBits : nullptr);
        Core::init("no-such-folder/config.ini");
        Core::shutdown();
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return readFile(appData + "log.txt");
}

} // namespace

TEST(FileTransaction, CommitPutsEveryFileInPlaceAndLeavesNothingBeside)
{
    Folder folder;
    {
        FileTransaction save(folder.path);
        ASSERT_TRUE(save.stage(folder.path + "user_a.ini", "new a\n"));
        ASSERT_TRUE(save.stage(folder.path + "user_c.ini", "new c\n"));
        EXPECT_EQ(readFile(folder.path + "user_a.ini"), "old a\n");
        ASSERT_TRUE(save.commit()) << save.error();
    }
    EXPECT_EQ(readFile(folder.path + "user_a.ini"), "new a\n");
    EXPECT_EQ(readFile(folder.path + "user_b.ini"), "old b\n");
    EXPECT_EQ(readFile(folder.path + "user_c.ini"), "new c\n");
    EXPECT_FALSE(exists(folder.path + "user_a.ini.new"));
    EXPECT_FALSE(exists(folder.path + FileTransaction::journalName));
}

TEST(FileTransaction, AnUncommittedSaveChangesNothing)
{
    Folder folder;
    {
        FileTransaction save(folder.path);
        ASSERT_TRUE(save.stage(folder.path + "user_a.ini", "new a\n"));
        // A file outside the folder spoils the save: nothing of it may land.
        EXPECT_FALSE(save.stage("/tmp/elsewhere.ini", "x"));
        EXPECT_FALSE(save.commit());
        EXPECT_NE(save.error().find("/tmp/elsewhere.ini"), std::string::npos);
    }
    EXPECT_EQ(readFile(folder.path + "user_a.ini"), "old a\n");
    EXPECT_FALSE(exists(folder.path + "user_a.ini.new"));
}

TEST(FileTransaction, RecoveryFinishesACommittedSaveAndDropsAnUnfinishedOne)
{
    struct Case
    {
        const char* name;
        bool journal;
        bool aRenamed; // a.ini was already in place when the save stopped
        const char* a;
        const char* b;
    };
    for (const Case& c : {Case{"before the commit", false, false, "old a\n", "old b\n"},
                          Case{"at the commit", true, false, "new a\n", "new b\n"},
                          Case{"half put in place", true, true, "new a\n", "new b\n"}})
    {
        SCOPED_TRACE(c.name);
        Folder folder;
        writeFile(folder.path + (c.aRenamed ? "user_a.ini" : "user_a.ini.new"), "new a\n");
        writeFile(folder.path + "user_b.ini.new", "new b\n");
        writeFile(folder.path + "save.journal.tmp", "user_a.ini\n");
        // The other files the game stages or writes beside their targets, cut off as well.
        for (const char* left : {"config.ini.tmp", "hashes.ini.tmp", "hashes.ini.new", "users.ini.new"})
            writeFile(folder.path + left, "half");
        ASSERT_EQ(mkdir((folder.path + "user_c.ini.new").c_str(), 0755), 0);
        writeOthersFiles(folder.path);
        if (c.journal)
        {
            writeFile(folder.path + FileTransaction::journalName, "user_a.ini\nuser_b.ini\nend\n");
        }
        SaveRecovery::recover(folder.path);
        EXPECT_EQ(readFile(folder.path + "user_a.ini"), c.a);
        EXPECT_EQ(readFile(folder.path + "user_b.ini"), c.b);
        for (const char* left :
             {"user_a.ini.new", "user_b.ini.new", "save.journal.tmp", FileTransaction::journalName,
              "config.ini.tmp", "hashes.ini.tmp", "hashes.ini.new", "users.ini.new", "user_c.ini.new"})
        {
            EXPECT_FALSE(exists(folder.path + left)) << left;
        }
        expectOthersFilesKept(folder.path);
    }
}

// A journal without its end line belongs to a save cut off before its point of no return: the
// start drops it with the files staged for it, and the log says so. One with its end line that
// cannot be read, is of a version this game does not know, or names what no save of the game names
// may hold a save that was made: nothing of it is put in place, it stays with every staged file,
// a profile save waits, and the log says why and how to give it up.
TEST(FileTransaction, AJournalCutShortOrNamingOtherFoldersIsNoCommit)
{
    const std::string newA = Crypt::md5("new a\n");
    struct Case
    {
        std::string journal;
        bool unreadable; // mode 000, for a player who is not root
        std::string why; // "" when it is known to be unfinished
    };
    const std::vector<Case> cases = {
        {"", false, ""},
        {"user_a.ini\n", false, ""},
        {"user_a.ini\nuser_b.ini", false, ""},
        {"quarrow save journal 2\nuser_a.ini\t" + newA + "\n", false, ""},
        {"../user_a.ini\nend\n", false, "its line 1 is not one the game writes"},
        {"user_a.ini\n/etc/passwd\nend\n", false, "its line 2 is not one the game writes"},
        {"user_a.ini\nlevels.ini\nend\n", false, "its line 2 is not one the game writes"},
        {"user_a.ini\nuser_b.ini\t/etc/shadow\t/etc/passwd\nend\n", false,
         "its line 2 is not one the game writes"},
        {"quarrow save journal 3\nuser_a.ini\t" + newA + "\nend\n", false,
         "it is of a version this game does not know (\"quarrow save journal 3\")"},
        {"quarrow save journal 2\nuser_a.ini\t" + newA + "\nend\n", true, std::strerror(EACCES)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.journal + (c.unreadable ? " (mode 000)" : ""));
        const std::string appData = freshAppData();
        writeFile(appData + "user_a.ini", "old a\n");
        writeFile(appData + "user_a.ini.new", "new a\n");
        writeOthersFiles(appData);
        const std::string journal = appData + FileTransaction::journalName;
        writeFile(journal, c.journal);
        if (c.unreadable)
        {
            ASSERT_EQ(chmod(journal.c_str(), 0), 0);
        }
        const std::string log = startOnce(appData, c.unreadable);
        EXPECT_EQ(readFile(appData + "user_a.ini"), "old a\n");
        expectOthersFilesKept(appData);
        if (c.why.empty())
        {
            EXPECT_FALSE(exists(appData + "user_a.ini.new"));
            EXPECT_FALSE(exists(journal));
            EXPECT_EQ(countLines(log, "FileTransaction: dropped the unfinished save journal " + journal +
                                          ": it has no end line, so its save was cut off before it counted"),
                      1)
                << log;
            continue;
        }
        EXPECT_EQ(readFile(appData + "user_a.ini.new"), "new a\n");
        EXPECT_EQ(countLines(log, "FileTransaction: can't read the save journal " + journal + ": " + c.why +
                                      "; it stays, and nothing of its save is put in place or dropped"),
                  1)
            << log;
        EXPECT_EQ(countLines(log, "FileTransaction: to give that save up, move " + journal +
                                      " away: the profiles then stay as they were before it, and what it "
                                      "saved (whichever files it names) is lost"),
                  1)
            << log;
        {
            const PermissionBits bits;
            FileTransaction save(appData);
            EXPECT_FALSE(save.stage(appData + "user_b.ini", "new b\n"));
            EXPECT_NE(save.error().find("an earlier save is not finished yet"), std::string::npos)
                << save.error();
        }
        ASSERT_EQ(chmod(journal.c_str(), 0644), 0);
        EXPECT_EQ(readFile(journal), c.journal);
        EXPECT_FALSE(exists(appData + "user_b.ini"));
    }
}

// Something that is no journal in the journal's place: a folder with a file of the player's in it
// stays, and the log and a refused save name it as the folder it is, not as a save that waits.
TEST(FileTransaction, AFolderAtTheJournalIsNamedAsAFolder)
{
    const std::string appData = freshAppData();
    const std::string journal = appData + FileTransaction::journalName;
    ASSERT_EQ(mkdir(journal.c_str(), 0755), 0);
    writeFile(journal + "/mine.txt", "mine");
    const std::string log = startOnce(appData, false);
    EXPECT_EQ(countLines(log, "FileTransaction: " + journal +
                                  " is a folder, not a journal of the game's, not read"),
              1)
        << log;
    EXPECT_EQ(
        countLines(log, "FileTransaction: " + journal +
                            " is a folder that is not empty, it stays and blocks every profile save until "
                            "it is moved away"),
        1)
        << log;
    EXPECT_EQ(countOf(log, "earlier save"), 0) << log;
    FileTransaction save(appData);
    EXPECT_FALSE(save.stage(appData + "user_a.ini", "new a\n"));
    EXPECT_EQ(save.error(), journal + ": a folder is in the way of the save journal, not saved");
    EXPECT_EQ(readFile(journal + "/mine.txt"), "mine");
}

TEST(FileTransaction, ASaveLeftCommittedButUnfinishedIsFinishedBeforeTheNextOne)
{
    Folder folder;
    // What a commit whose rename of a.ini failed leaves behind.
    writeFile(folder.path + "user_a.ini.new", "new a\n");
    writeFile(folder.path + FileTransaction::journalName, "user_a.ini\nend\n");
    {
        FileTransaction save(folder.path);
        ASSERT_TRUE(save.stage(folder.path + "user_b.ini", "new b\n"));
        ASSERT_TRUE(save.commit()) << save.error();
    }
    EXPECT_EQ(readFile(folder.path + "user_a.ini"), "new a\n");
    EXPECT_EQ(readFile(folder.path + "user_b.ini"), "new b\n");
    EXPECT_FALSE(exists(folder.path + FileTransaction::journalName));
}

// A folder in the place of a staged file, with something in it: it is never emptied, the log says
// why it stays, and the save it blocks names it.
TEST(FileTransaction, AFolderThatIsNotEmptyInAStagedFilesPlaceIsNamedAndKept)
{
    const std::string appData = useFreshAppData();
    ASSERT_EQ(Core::getAppDataDir(), appData); // made here
    writeFile(appData + "users.ini", "ann\n");
    ASSERT_EQ(mkdir((appData + "users.ini.new").c_str(), 0755), 0);
    writeFile(appData + "users.ini.new/mine.txt", "mine");
    Core::init("no-such-folder/config.ini"); // recovers, then fails at the settings
    FileTransaction save(appData);
    EXPECT_FALSE(save.stage(appData + "users.ini", "ann\nbob\n"));
    EXPECT_EQ(save.error(), appData + "users.ini.new: open failed (Is a directory)");
    Core::shutdown();
    EXPECT_EQ(readFile(appData + "users.ini.new/mine.txt"), "mine");
    EXPECT_EQ(readFile(appData + "users.ini"), "ann\n");
    EXPECT_NE(
        readFile(appData + "log.txt")
            .find(
                "FileTransaction: " + appData +
                "users.ini.new is a folder that is not empty, it stays and blocks every save of its file\n"),
        std::string::npos)
        << readFile(appData + "log.txt");
}

// At start-up, recovery renames only files the game staged, and over a link of the player's
// never: a journal of an earlier version, which staged a linked file in the data folder, is
// finished into the file the link leads to. A journal that is no plain file is never read. None
// of it may hang the start.
TEST(FileTransaction, RecoveryPutsInPlaceOnlyWhatTheGameStagedAndNeverOverALink)
{
    struct Case
    {
        const char* name;
        const char* journal; // its text, or null for a FIFO in its place
        const char* staged;  // the staged file named by the journal
        bool stagedIsFifo;   // a FIFO in the staged file's place
        const char* target;  // the file the staged one would replace
        bool targetIsLink;   // a link to a file in a folder of the player's
        const char* linked;  // what that file holds then
        const char* logLine; // after "FileTransaction: ", "{data}" for the data folder, "{home}" the file
    };
    const std::vector<Case> cases = {
        {"an earlier version's journal names users.ini, a link", "users.ini\nend\n", "users.ini.new", false,
         "users.ini", true, "staged\n", "finished the interrupted save of {data}users.ini in {home}"},
        {"a FIFO as the journal", nullptr, "users.ini.new", false, "users.ini", false, "mine\n",
         "{data}save.journal is a FIFO, not a journal of the game's, not read"},
        {"a FIFO staged as users.ini", "users.ini\nend\n", "users.ini.new", true, "users.ini", false,
         "mine\n", "{data}users.ini.new is a FIFO, not a file the game staged, not put in place"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made here: the game's own look-up is left to the child, as it keeps its first answer.
        const std::string appData = useFreshAppData();
        ASSERT_EQ(mkdir(appData.substr(0, appData.size() - std::strlen("Quarrow/")).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(appData.c_str(), 0755), 0);
        const std::string home = makeTempDir("quarrow-transaction-home") + "/settings.ini";
        writeFile(home, "mine\n");
        if (c.targetIsLink)
        {
            ASSERT_EQ(symlink(home.c_str(), (appData + c.target).c_str()), 0);
        }
        else
        {
            writeFile(appData + c.target, "old\n");
        }
        if (c.stagedIsFifo)
        {
            ASSERT_EQ(mkfifo((appData + c.staged).c_str(), 0644), 0);
        }
        else
        {
            writeFile(appData + c.staged, "staged\n");
        }
        if (c.journal != nullptr)
        {
            writeFile(appData + FileTransaction::journalName, c.journal);
        }
        else
        {
            ASSERT_EQ(mkfifo((appData + FileTransaction::journalName).c_str(), 0644), 0);
        }

        // A start that would block on a FIFO is ended by the alarm instead of hanging the test.
        const pid_t child = fork();
        if (child == 0)
        {
            alarm(20);
            Core::init("no-such-folder/config.ini"); // recovers, then fails at the settings
            Core::shutdown();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);

        struct stat info;
        ASSERT_EQ(lstat((appData + c.target).c_str(), &info), 0);
        if (c.targetIsLink)
        {
            char text[4096] = {};
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_GT(readlink((appData + c.target).c_str(), text, sizeof(text) - 1), 0);
            EXPECT_EQ(std::string(text), home);
        }
        else
        {
            // Read only when plain: a FIFO put in place would block the read.
            ASSERT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(readFile(appData + c.target), "old\n");
        }
        EXPECT_EQ(readFile(home), c.linked);
        EXPECT_EQ(lstat((appData + c.staged).c_str(), &info), -1);
        EXPECT_EQ(lstat((appData + FileTransaction::journalName).c_str(), &info), -1);
        std::string line = c.logLine;
        for (const auto& part :
             {std::make_pair(std::string("{data}"), appData), std::make_pair(std::string("{home}"), home)})
        {
            if (line.find(part.first) != std::string::npos)
                line.replace(line.find(part.first), part.first.size(), part.second);
        }
        const std::string log = readFile(appData + "log.txt");
        EXPECT_NE(log.find("FileTransaction: " + line + "\n"), std::string::npos) << log;
    }
}

// A save through links: the new files are staged beside the files the links lead to, under a name
// of the player's never, and renamed onto them, whether by the commit or by the start after a kill
// at the commit point. The links stay, and one of them is relative.
TEST(FileTransaction, ALinkToAPlainFileIsSavedIntoThatFileAndStays)
{
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "killed at the commit point, then recovered" : "committed");
        Folder folder;
        const std::string mine = makeTempDir("quarrow-transaction-mine") + "/";
        writeFile(mine + "a.ini", "old a\n");
        writeFile(mine + "a.ini.new", "mine: a.ini.new");
        writeFile(mine + "hashes.ini", "old hashes\n");
        ASSERT_EQ(unlink((folder.path + "user_a.ini").c_str()), 0);
        ASSERT_EQ(symlink((mine + "a.ini").c_str(), (folder.path + "user_a.ini").c_str()), 0);
        const std::string relative = "../" + mine.substr(mine.rfind('/', mine.size() - 2) + 1) + "hashes.ini";
        ASSERT_EQ(symlink(relative.c_str(), (folder.path + "hashes.ini").c_str()), 0);
        ASSERT_EQ(readFile(folder.path + "hashes.ini"), "old hashes\n");
        if (killed)
        {
            // What a commit killed before its first rename leaves.
            writeFile(mine + "a.ini.new1", "new a\n");
            writeFile(mine + "hashes.ini.new", "new hashes\n");
            writeFile(folder.path + "user_b.ini.new", "new b\n");
            const std::string hashes = folder.path + relative; // as the link's own folder counts it
            writeFile(folder.path + FileTransaction::journalName,
                      "user_a.ini\t" + mine + "a.ini.new1\t" + mine + "a.ini\nuser_b.ini\nhashes.ini\t" +
                          hashes + ".new\t" + hashes + "\nend\n");
            SaveRecovery::recover(folder.path);
        }
        else
        {
            FileTransaction save(folder.path);
            ASSERT_TRUE(save.stage(folder.path + "user_a.ini", "new a\n")) << save.error();
            ASSERT_TRUE(save.stage(folder.path + "user_b.ini", "new b\n")) << save.error();
            ASSERT_TRUE(save.stage(folder.path + "hashes.ini", "new hashes\n")) << save.error();
            EXPECT_EQ(save.stagedFile(folder.path + "user_a.ini"), mine + "a.ini.quarrow-new");
            ASSERT_TRUE(save.commit()) << save.error();
        }
        struct stat info;
        for (const char* link : {"user_a.ini", "hashes.ini"})
        {
            ASSERT_EQ(lstat((folder.path + link).c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
        }
        EXPECT_EQ(readFile(mine + "a.ini"), "new a\n");
        EXPECT_EQ(readFile(mine + "hashes.ini"), "new hashes\n");
        EXPECT_EQ(readFile(folder.path + "user_b.ini"), "new b\n");
        EXPECT_EQ(readFile(mine + "a.ini.new"), "mine: a.ini.new");
        for (const std::string& gone :
             {mine + "a.ini.new1", mine + "hashes.ini.new", folder.path + "user_b.ini.new",
              folder.path + FileTransaction::journalName})
        {
            EXPECT_FALSE(exists(gone)) << gone;
        }
    }
}

// What kills before the commit leave, made by hand: half-written staged and temporary files in the
// data folder and, under the game's mark, beside the files its links lead to. Beside them lie a
// thousand files of the player's that end like a staged file: kim.ini.new, made before the game
// ever ran, and kim.ini.new1 to kim.ini.new999. The next start, or without one the next save,
// clears every leftover of the game's and saves; the player's files stay as they were.
TEST(FileTransaction, LeftoversOfKilledSavesNeverBlockASaveAndOnlyTheGamesAreCleared)
{
    for (const bool start : {true, false})
    {
        SCOPED_TRACE(start ? "cleared by the next start" : "cleared by the next save");
        Folder folder;
        const std::string mine = makeTempDir("quarrow-transaction-mine") + "/";
        std::vector<std::string> players = {"config.ini", "hashes.ini", "kim.ini", "kim.ini.new"};
        for (int i = 1; i < 1000; ++i)
            players.push_back("kim.ini.new" + std::to_string(i));
        for (const std::string& name : players)
            writeFile(mine + name, "mine: " + name);
        for (const char* link : {"user_kim.ini", "hashes.ini", "config.ini"})
        {
            const std::string file = std::strcmp(link, "user_kim.ini") == 0 ? "kim.ini" : link;
            ASSERT_EQ(symlink((mine + file).c_str(), (folder.path + link).c_str()), 0);
        }
        const std::vector<std::string> besideLinks = {"kim.ini.quarrow-new", "hashes.ini.quarrow-new",
                                                      "config.ini.quarrow-tmp"};
        for (const std::string& left : besideLinks)
            writeFile(mine + left, "half");
        for (const char* left : {"users.ini.new", "save.journal.tmp", "config.ini.tmp"})
            writeFile(folder.path + left, "half");

        if (start)
        {
            SaveRecovery::recover(folder.path);
            for (const char* left : {"users.ini.new", "save.journal.tmp", "config.ini.tmp"})
                EXPECT_FALSE(exists(folder.path + left)) << left;
            EXPECT_EQ(namesIn(mine).size(), players.size());
        }
        {
            FileTransaction save(folder.path);
            ASSERT_TRUE(save.stage(folder.path + "user_kim.ini", "new kim\n")) << save.error();
            ASSERT_TRUE(save.stage(folder.path + "hashes.ini", "new hashes\n")) << save.error();
            ASSERT_TRUE(save.commit()) << save.error();
        }
        std::string error;
        ASSERT_TRUE(
            FileWriter::replace(folder.path + "config.ini", "new config\n", error, FileWriter::Links::follow))
            << error;

        for (const char* link : {"user_kim.ini", "hashes.ini", "config.ini"})
            EXPECT_TRUE(isLink(folder.path + link)) << link;
        EXPECT_EQ(readFile(mine + "kim.ini"), "new kim\n");
        EXPECT_EQ(readFile(mine + "hashes.ini"), "new hashes\n");
        EXPECT_EQ(readFile(mine + "config.ini"), "new config\n");
        std::sort(players.begin(), players.end());
        EXPECT_EQ(namesIn(mine), players);
        for (const std::string& name : players)
        {
            if (name.compare(0, 11, "kim.ini.new") == 0)
            {
                EXPECT_EQ(readFile(mine + name), "mine: " + name);
            }
        }
    }
}

// A profile and "hashes.ini" kept as links to a FIFO or a device: the save never writes beside that
// node nor renames over it, and the node stays. The links themselves are replaced by plain files.
TEST(FileTransaction, ALinkToAFifoOrADeviceIsNeverWrittenBesideNorRenamedOver)
{
    for (const bool fifo : {true, false})
    {
        SCOPED_TRACE(fifo ? "a FIFO" : "a null device");
        Folder folder;
        const std::string nodes = makeTempDir("quarrow-transaction-nodes") + "/";
        for (const char* node : {"profile", "table"})
        {
            const std::string path = nodes + node;
            if (fifo)
            {
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            }
            else if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            {
                GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
            }
        }
        ASSERT_EQ(unlink((folder.path + "user_a.ini").c_str()), 0);
        ASSERT_EQ(symlink((nodes + "profile").c_str(), (folder.path + "user_a.ini").c_str()), 0);
        ASSERT_EQ(symlink((nodes + "table").c_str(), (folder.path + "hashes.ini").c_str()), 0);
        {
            FileTransaction save(folder.path);
            ASSERT_TRUE(save.stage(folder.path + "user_a.ini", "new a\n")) << save.error();
            ASSERT_TRUE(save.stage(folder.path + "hashes.ini", "new hashes\n")) << save.error();
            ASSERT_TRUE(save.commit()) << save.error();
        }
        EXPECT_EQ(namesIn(nodes), (std::vector<std::string>{"profile", "table"}));
        for (const char* node : {"profile", "table"})
        {
            struct stat info;
            ASSERT_EQ(lstat((nodes + node).c_str(), &info), 0);
            EXPECT_TRUE(fifo ? S_ISFIFO(info.st_mode) : S_ISCHR(info.st_mode)) << node;
        }
        EXPECT_FALSE(isLink(folder.path + "user_a.ini"));
        EXPECT_EQ(readFile(folder.path + "user_a.ini"), "new a\n");
        EXPECT_EQ(readFile(folder.path + "hashes.ini"), "new hashes\n");
    }
}

// A journal whose linked file is no longer reached through its link (here the link was replaced by
// a plain file): nothing of it is put in place, it stays, and a save in the meantime is refused
// instead of replacing it. Once the link is back, the next save finishes it first.
TEST(FileTransaction, ASaveWaitsWhileAnEarlierOneCannotBeFinished)
{
    Folder folder;
    const std::string mine = makeTempDir("quarrow-transaction-mine") + "/";
    writeFile(mine + "a.ini", "old a\n");
    writeFile(mine + "a.ini.quarrow-new", "new a\n");
    writeFile(folder.path + "user_b.ini.new", "new b\n");
    const std::string journal = "quarrow save journal 2\nuser_a.ini\t" + Crypt::md5("new a\n") + "\t" + mine +
                                "a.ini\nuser_b.ini\t" + Crypt::md5("new b\n") + "\nend\n";
    writeFile(folder.path + FileTransaction::journalName, journal);

    SaveRecovery::recover(folder.path);
    {
        FileTransaction save(folder.path);
        EXPECT_FALSE(save.stage(folder.path + "user_c.ini", "new c\n"));
        EXPECT_NE(save.error().find("an earlier save is not finished yet"), std::string::npos)
            << save.error();
    }
    EXPECT_EQ(readFile(folder.path + FileTransaction::journalName), journal);
    EXPECT_EQ(readFile(folder.path + "user_a.ini"), "old a\n");
    EXPECT_EQ(readFile(folder.path + "user_b.ini"), "old b\n");
    EXPECT_EQ(readFile(folder.path + "user_b.ini.new"), "new b\n");
    EXPECT_EQ(readFile(mine + "a.ini.quarrow-new"), "new a\n");
    EXPECT_FALSE(exists(folder.path + "user_c.ini"));

    ASSERT_EQ(unlink((folder.path + "user_a.ini").c_str()), 0);
    ASSERT_EQ(symlink((mine + "a.ini").c_str(), (folder.path + "user_a.ini").c_str()), 0);
    {
        FileTransaction save(folder.path);
        ASSERT_TRUE(save.stage(folder.path + "user_c.ini", "new c\n")) << save.error();
        ASSERT_TRUE(save.commit()) << save.error();
    }
    EXPECT_EQ(readFile(mine + "a.ini"), "new a\n");
    EXPECT_EQ(readFile(folder.path + "user_b.ini"), "new b\n");
    EXPECT_EQ(readFile(folder.path + "user_c.ini"), "new c\n");
    EXPECT_EQ(namesIn(mine), (std::vector<std::string>{"a.ini"}));
    EXPECT_FALSE(exists(folder.path + FileTransaction::journalName));
}

// A relative link of nearly 4,096 bytes, which the system follows but whose path from the data
// folder is longer than any path the system takes: the save is refused and says why, and the link
// stays a link to the player's file as it was.
TEST(FileTransaction, ALinkTooLongToSaveThroughIsRefusedAndStays)
{
    Folder folder;
    writeFile(folder.path + "a.ini", "old a\n");
    std::string target;
    while (target.size() < 4080)
        target += "./";
    target += "a.ini";
    ASSERT_EQ(unlink((folder.path + "user_a.ini").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (folder.path + "user_a.ini").c_str()), 0);
    ASSERT_EQ(readFile(folder.path + "user_a.ini"), "old a\n");
    {
        FileTransaction save(folder.path);
        EXPECT_FALSE(save.stage(folder.path + "user_a.ini", "new a\n"));
        EXPECT_NE(save.error().find(std::strerror(ENAMETOOLONG)), std::string::npos) << save.error();
        EXPECT_FALSE(save.commit());
    }
    EXPECT_TRUE(isLink(folder.path + "user_a.ini"));
    EXPECT_EQ(readFile(folder.path + "a.ini"), "old a\n");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.ini", "user_a.ini", "user_b.ini"}));
}

// A journal that names one large profile three hundred times: each file it names is read once, so
// the start stays short. A quit asked for while the recovery reads ends it before anything is put
// in place; the next start finishes the save.
TEST(FileTransaction, AJournalKeepsNoStartBusyAndAQuitEndsItsRecovery)
{
    const std::string appData = freshAppData();
    const std::string profile = appData + "user_big.ini";
    const std::string before(60 * 1024 * 1024, '1');
    std::string after = before;
    after[0] = '2';
    writeFile(profile, before);
    writeFile(profile + ".new", after);
    const std::string line = "user_big.ini\t" + Crypt::md5(after) + "\n";
    std::string journal = "quarrow save journal 2\n";
    for (int i = 0; i < 300; ++i)
        journal += line;
    writeFile(appData + FileTransaction::journalName, journal + "end\n");

    // The quit comes as the start opens the profile to read it.
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(120);
        Core::catchSignals();
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, appData.c_str(), IN_OPEN) < 0)
            _exit(2);
        std::thread signaller(
            [watch]
            {
                alignas(inotify_event) char events[4096];
                for (;;)
                {
                    const ssize_t got = read(watch, events, sizeof events);
                    for (ssize_t at = 0; got > 0 && at < got;)
                    {
                        const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
                        if (event->len > 0 && std::strncmp(event->name, "user_big.ini", 12) == 0)
                        {
                            kill(getpid(), SIGTERM);
                            return;
                        }
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
            });
        Core::init("no-such-folder/config.ini");
        Core::shutdown();
        signaller.join();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string log = readFile(appData + "log.txt");
    EXPECT_EQ(countLines(log, "FileTransaction: a quit was asked for: " + appData +
                                  FileTransaction::journalName +
                                  " stays for the next start, and nothing of its save is put in place"),
              1)
        << log;
    EXPECT_EQ(countOf(log, "can't finish"), 0) << log;
    EXPECT_EQ(readFile(profile), before);
    EXPECT_EQ(readFile(profile + ".new"), after);
    EXPECT_TRUE(exists(appData + FileTransaction::journalName));

    const auto start = std::chrono::steady_clock::now();
    log = startOnce(appData, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << "three hundred reads of the profile would take minutes";
    EXPECT_EQ(countLines(log, "FileTransaction: finished the interrupted save of " + profile), 1) << log;
    EXPECT_EQ(readFile(profile), after);
    EXPECT_FALSE(exists(profile + ".new"));
    EXPECT_FALSE(exists(appData + FileTransaction::journalName));
}

// A staged file is always made afresh: a hard link that a player made at the game's staged name,
// to a file of their own, is taken away and never written through.
TEST(FileTransaction, AStagedFileIsMadeAfreshNeverWrittenThroughAHardLink)
{
    Folder folder;
    writeFile(folder.path + "mine.ini", "mine\n");
    ASSERT_EQ(link((folder.path + "mine.ini").c_str(), (folder.path + "user_a.ini.new").c_str()), 0);
    {
        FileTransaction save(folder.path);
        ASSERT_TRUE(save.stage(folder.path + "user_a.ini", "new a\n")) << save.error();
        ASSERT_TRUE(save.commit()) << save.error();
    }
    EXPECT_EQ(readFile(folder.path + "mine.ini"), "mine\n");
    EXPECT_EQ(readFile(folder.path + "user_a.ini"), "new a\n");
}

// A save that no start could finish, a folder standing where one of its files goes, is not made:
// nothing changes, no journal is left behind, and the reason says what is in the way.
TEST(FileTransaction, ASaveNoStartCouldFinishIsNotMade)
{
    Folder folder;
    ASSERT_EQ(mkdir((folder.path + "hashes.ini").c_str(), 0755), 0);
    {
        FileTransaction save(folder.path);
        ASSERT_TRUE(save.stage(folder.path + "user_a.ini", "new a\n")) << save.error();
        ASSERT_TRUE(save.stage(folder.path + "hashes.ini", "new hashes\n")) << save.error();
        EXPECT_FALSE(save.commit());
        EXPECT_EQ(save.error(), folder.path + "hashes.ini: " + folder.path +
                                    "hashes.ini is a folder in the way, not saved");
    }
    EXPECT_EQ(readFile(folder.path + "user_a.ini"), "old a\n");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"hashes.ini", "user_a.ini", "user_b.ini"}));
}

// A journal written by the previous version, which named the files beside the linked ones by their
// full paths, is finished after the per-user folder and the player's folder were moved together
// with their relative links: each file is found by following its link again.
TEST(FileTransaction, AnEarlierVersionsJournalIsFinishedAfterItsFoldersWereMoved)
{
    const std::string base = makeTempDir("quarrow-transaction-moved");
    const std::string home = base + "/home/";
    const std::string mine = base + "/mine/";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    writeFile(mine + "a.ini", "old a\n");
    writeFile(mine + "hashes.ini", "old hashes\n");
    writeFile(home + "user_b.ini", "old b\n");
    ASSERT_EQ(symlink("../mine/a.ini", (home + "user_a.ini").c_str()), 0);
    ASSERT_EQ(symlink("../mine/hashes.ini", (home + "hashes.ini").c_str()), 0);
    // What that version's commit killed before its first rename left.
    writeFile(mine + "a.ini.new1", "new a\n");
    writeFile(mine + "hashes.ini.new", "new hashes\n");
    writeFile(home + "user_b.ini.new", "new b\n");
    writeFile(home + FileTransaction::journalName, "user_a.ini\t" + mine + "a.ini.new1\t" + mine +
                                                       "a.ini\nuser_b.ini\nhashes.ini\t" + mine +
                                                       "hashes.ini.new\t" + mine + "hashes.ini\nend\n");

    const std::string moved = base + "-moved";
    ASSERT_EQ(rename(base.c_str(), moved.c_str()), 0);
    EXPECT_EQ(SaveRecovery::recover(moved + "/home/"), SaveRecovery::Outcome::clear);
    EXPECT_EQ(readFile(moved + "/mine/a.ini"), "new a\n");
    EXPECT_EQ(readFile(moved + "/mine/hashes.ini"), "new hashes\n");
    EXPECT_EQ(readFile(moved + "/home/user_b.ini"), "new b\n");
    EXPECT_TRUE(isLink(moved + "/home/user_a.ini"));
    EXPECT_TRUE(isLink(moved + "/home/hashes.ini"));
    EXPECT_EQ(namesIn(moved + "/mine/"), (std::vector<std::string>{"a.ini", "hashes.ini"}));
    EXPECT_EQ(namesIn(moved + "/home/"),
              (std::vector<std::string>{"hashes.ini", "user_a.ini", "user_b.ini"}));
    ASSERT_EQ(rename(moved.c_str(), base.c_str()), 0); // removed with the test's folders
}
