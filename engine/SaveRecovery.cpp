#include "SaveRecovery.h"

#include "Core.h"
#include "Crypt.h"
#include "FileReader.h"
#include "FileTransaction.h"
#include "FileWriter.h"
#include "SaveJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// What a recovery decides.
//
// The journal ("save.journal" in the per-user folder):
//   missing                              nothing to finish; the leftovers are dropped
//   not a plain file                     never read; removed, but a folder with something in it
//                                        stays, is named, and blocks every profile save
//   without its end line                 its save never reached its point of no return: the
//                                        journal and the leftovers are dropped, and the log says so
//   unreadable, of an unknown version,   it stays and is named with the reason; nothing is put in
//   or naming what no save names         place and no staged file is dropped; profile saves wait
//   complete                             each file it names is planned, as below
//
// Each file a complete journal names (read once, however often the journal names it):
//   its file (the target, or the file its link leads to now) holds what the save wrote    done
//   its staged file holds it, and one rename can put it in place                         put in place
//   its staged file holds it, but the rename cannot be made now (the folder is read-only
//     or write-protected, the staged file is on another file system, a folder is there)   wait
//   neither holds it (a link that leads elsewhere or nowhere now, a missing disk)         wait
//   a line of the previous version: its staged file is there                             put in place
//                                   it is not (it was put in place before)               done
//
// Only when no file waits is anything put in place; then the journal is removed. When one
// waits, nothing is put in place: the journal and the staged files it names stay, the log names
// each file and why, and says how to give the save up; every later start tries again. A quit
// asked for during the recovery ends it before anything is put in place.

namespace
{

// One line of the recovery in the log.
void say(const std::string& text)
{
    Core::log("FileTransaction: " + text);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The game file that a left-over staged or temporary file in the folder belongs to, or "" for
// anyone else's. A transaction stages with ".new", FileWriter::replace writes with ".tmp".
std::string stagedFileOf(const std::string& name)
{
    for (const char* end : {".new", ".tmp"})
    {
        if (endsWith(name, end))
        {
            const std::string target = name.substr(0, name.size() - std::strlen(end));
            return FileTransaction::isGameFile(target) ? target : std::string();
        }
    }
    return std::string();
}

// Removes a leftover of the game's; a folder in its place stays when something is in it. True
// when nothing is left at path.
bool dropLeftover(const std::string& path, const std::string& blocks)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
    {
        return true;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if ((folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0)
    {
        say("dropped the unfinished " + path);
        return true;
    }
    if (folder && (errno == ENOTEMPTY || errno == EEXIST))
    {
        say(path + " is a folder that is not empty, it stays and blocks " + blocks);
    }
    else
    {
        say("can't drop the unfinished " + path + ": " + std::strerror(errno));
    }
    return false;
}

// The digests of the files a journal names, each file read once however often it is named, and
// no more of them in all than a few times the largest save: a journal that names huge files keeps
// no start busy. A quit asked for while one is read ends the reading.
class Digests
{
  public:
    // The MD5 of a plain file's bytes, or "" when it is no plain file, cannot be read, is larger
    // than any file the game saves or than what is left to read, or a quit was asked for.
    const std::string& of(const std::string& path)
    {
        const auto known = digests.find(path);
        return known != digests.end() ? known->second : (digests[path] = compute(path));
    }

    // Whether a file was left unread because the journal's files are too large together.
    bool overBudget() const { return skipped; }

  private:
    std::string compute(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            return std::string();
        }
        struct stat info;
        std::string digest;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxFileSize)
        {
            if (info.st_size > budget)
            {
                skipped = true;
            }
            else
            {
                budget -= info.st_size;
                digest = digestOf(fd);
            }
        }
        ::close(fd);
        return digest;
    }

    static std::string digestOf(int fd)
    {
        MD5Context context;
        MD5Init(&context);
        std::vector<uint8_t> chunk(1024 * 1024);
        for (;;)
        {
            if (Core::isStopRequested())
            {
                return std::string();
            }
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            if (got < 0)
            {
                return std::string();
            }
            if (got == 0)
            {
                break;
            }
            MD5Update(&context, chunk.data(), static_cast<int32_t>(got));
        }
        uint8_t bytes[16];
        MD5Final(&context, bytes);
        char* hex = Crypt::toHex(bytes, 16);
        const std::string digest = hex;
        delete[] hex;
        return digest;
    }

    static const off_t maxFileSize = 64 * 1024 * 1024;
    off_t budget = 4 * maxFileSize;
    bool skipped = false;
    std::map<std::string, std::string> digests;
};

// What finishing one file of a complete journal takes.
struct Step
{
    enum Action
    {
        done,        // its file already holds what the save wrote
        rename,      // staged is renamed over destination
        writeThrough // staged in the folder by an earlier version; written through the link
    };
    Action action = done;
    std::string target;
    std::string staged;      // where its contents wait
    std::string destination; // what the rename replaces
    bool besideLink = false; // staged beside a file a link leads to, not in the folder
};

// Where the staged file and the destination of one line lie now. False, with the reason in why,
// when its link no longer leads to a file.
bool locate(const std::string& folder, const SaveJournal::Line& line, Step& step, std::string& why)
{
    step.target = folder + line.name;
    std::string now; // the file a link at target leads to now, made there if it is not yet
    if (FileWriter::linkIntoMissingFolder(step.target, now))
    {
        why = "it leads to " + now + ", whose folder is missing";
        return false;
    }
    const bool linkedNow = FileWriter::followableLink(step.target, now);
    step.action = linkedNow && !line.linked ? Step::writeThrough : Step::rename;
    if (!line.linked)
    {
        step.staged = FileTransaction::stagedPath(step.target);
        step.destination = linkedNow ? now : step.target;
        return true;
    }
    if (!linkedNow)
    {
        // A link re-pointed at nothing, the folder of its file gone, a disk not mounted.
        why = "it no longer leads to a file (at the save it led to " + line.file + ")";
        return false;
    }
    // Found by following the link again, however the folder is reached now.
    step.besideLink = true;
    step.destination = now;
    if (!line.digest.empty())
    {
        step.staged = FileTransaction::stagedBeside(now);
        return true;
    }
    step.staged = FileWriter::folderOf(now) + line.staged.substr(FileWriter::folderOf(line.staged).size());
    if (!SaveJournal::isStagedBeside(step.staged, now))
    {
        why = "it leads to " + now + " now, and the save was staged beside " + line.file;
        return false;
    }
    return true;
}

// Whether the destination's folder takes a new name and no folder stands at destination.
bool canWriteInto(const std::string& destination, std::string& why)
{
    const std::string folder = FileWriter::folderOf(destination);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    {
        why = "its folder " + folder + " can't be written (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat info;
    if (::lstat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        why = destination + " is a folder in the way";
        return false;
    }
    return true;
}

// Works out how to finish one line, without changing anything. False, with the reason in why,
// when it cannot be finished now.
bool planLine(const std::string& folder, const SaveJournal::Line& line, Digests& digests, Step& step,
              std::string& why)
{
    if (!locate(folder, line, step, why))
    {
        return false;
    }
    const Step::Action put = step.action;
    struct stat info;
    const bool present = ::lstat(step.staged.c_str(), &info) == 0;
    const bool staged = present && S_ISREG(info.st_mode);
    if (present && !staged)
    {
        // Not written by the game: dropped with the leftovers when it lies in the folder.
        say(step.staged + " is " + FileWriter::kindOf(info.st_mode) +
            ", not a file the game staged, not put in place");
    }
    if (line.digest.empty())
    {
        // The previous version: a staged file that is gone was put in place before the interruption.
        step.action = staged ? put : Step::done;
    }
    else if (digests.of(step.destination) == line.digest)
    {
        step.action = Step::done;
        return true;
    }
    else if (!staged || digests.of(step.staged) != line.digest)
    {
        why = step.staged + (staged ? " does not hold what the save wrote" : " is missing") + ", and " +
              step.destination + " does not hold it either";
        if (digests.overBudget())
        {
            why += " (not all read: the files the journal names are larger together than any save)";
        }
        if (line.linked)
        {
            why += " (at the save it led to " + line.file + ")";
        }
        return false;
    }
    if (step.action == Step::rename)
    {
        return SaveRecovery::canPutInPlace(step.staged, step.destination, why);
    }
    return step.action == Step::done || canWriteInto(step.destination, why);
}

bool finishStep(const Step& step)
{
    std::string error;
    switch (step.action)
    {
    case Step::done:
        if (step.besideLink)
        {
            // The game's own, beside a file of the player's: nobody else clears it.
            ::unlink(step.staged.c_str());
        }
        return true;
    case Step::writeThrough:
    {
        std::string contents;
        if (!FileReader::readFile(step.staged, 64 * 1024 * 1024, contents, error) ||
            !FileWriter::replace(step.target, contents, error, FileWriter::Links::follow))
        {
            say("can't finish the interrupted save of " + step.target + ": " + error);
            return false;
        }
        std::remove(step.staged.c_str());
        break;
    }
    case Step::rename:
        if (std::rename(step.staged.c_str(), step.destination.c_str()) != 0)
        {
            say("can't finish the interrupted save of " + step.target + ": renaming " + step.staged +
                " failed (" + std::strerror(errno) + ")");
            return false;
        }
        break;
    }
    say("finished the interrupted save of " + step.target +
        (step.destination != step.target ? " in " + step.destination : std::string()));
    return true;
}

// How to give up a save that cannot be finished, and what that costs.
void logWayOut(const std::string& journal, const std::string& files)
{
    say("to give that save up, move " + journal +
        " away: the profiles then stay as they were before it, and what it saved (" + files + ") is lost");
}

bool stopAsked(const std::string& journal)
{
    if (!Core::isStopRequested())
    {
        return false;
    }
    say("a quit was asked for: " + journal +
        " stays for the next start, and nothing of its save is put in place");
    return true;
}

// Finishes the save the journal's lines name, all of it or none. False when the journal stays:
// kept then holds the staged files it still needs.
bool finishJournal(const std::string& folder, const std::vector<SaveJournal::Line>& lines,
                   std::set<std::string>& kept)
{
    const std::string journal = folder + FileTransaction::journalName;
    std::map<std::string, std::string> planned; // name -> digest
    std::vector<Step> steps;
    std::string names;
    bool ready = true;
    Digests digests;
    for (const SaveJournal::Line& line : lines)
    {
        const auto earlier = planned.emplace(line.name, line.digest);
        if (!earlier.second && earlier.first->second == line.digest)
        {
            continue;
        }
        names += (names.empty() ? "" : ", ") + line.name;
        Step step;
        std::string why = earlier.second ? "" : "the journal names it twice, with different contents";
        const bool planned = why.empty() && planLine(folder, line, digests, step, why);
        if (stopAsked(journal))
        {
            return false;
        }
        if (!planned)
        {
            say("can't finish the interrupted save of " + folder + line.name + ": " + why);
            ready = false;
        }
        steps.push_back(step);
    }
    std::set<std::string> others; // the folders of files reached through links
    for (size_t i = 0; ready && i < steps.size(); ++i)
    {
        if (steps[i].besideLink)
        {
            others.insert(FileWriter::folderOf(steps[i].destination));
        }
    }
    bool finished = ready;
    for (size_t i = 0; ready && i < steps.size(); ++i)
    {
        // One that fails after its check leaves the rest to be put in place all the same: the
        // save counts as made, and the next start finishes what is left.
        finished = finishStep(steps[i]) && finished;
    }
    std::string ignored;
    FileWriter::flushFolder(folder, ignored);
    for (const std::string& other : others)
    {
        FileWriter::flushFolder(other, ignored);
    }
    if (!finished)
    {
        say(journal + (ready
                           ? " stays: part of its save is in place, and the next start puts in the rest"
                           : " stays, nothing of its save is put in place, and the next start tries again"));
        logWayOut(journal, names);
        for (const Step& step : steps)
        {
            kept.insert(step.staged);
        }
        return false;
    }
    if (std::remove(journal.c_str()) != 0)
    {
        say("can't remove " + journal + ": " + std::strerror(errno) +
            "; its save is in place, and the next start removes it");
        return false;
    }
    return true;
}

// Drops what is left over in the folder, and the game's marked files beside those its links lead
// to: they belong to no save now, but to one cut off before its commit point. Those in kept stay.
void dropLeftovers(const std::string& folder, const std::set<std::string>& kept)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
    {
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        std::string file;
        if (!stagedFileOf(name).empty())
        {
            leftovers.push_back(folder + name);
        }
        else if (FileTransaction::isGameFile(name) && FileWriter::followableLink(folder + name, file))
        {
            for (const std::string& beside :
                 {FileTransaction::stagedBeside(file), FileWriter::temporaryBeside(file)})
            {
                struct stat info;
                if (::lstat(beside.c_str(), &info) == 0)
                {
                    leftovers.push_back(beside);
                }
            }
        }
    }
    closedir(dir);
    for (const std::string& path : leftovers)
    {
        if (kept.count(path) == 0)
        {
            dropLeftover(path, "every save of its file");
        }
    }
}

} // namespace

SaveRecovery::Outcome SaveRecovery::recover(const std::string& folder)
{
    const std::string journal = folder + FileTransaction::journalName;
    std::set<std::string> kept; // staged files that a journal left in place still names
    Outcome outcome = Outcome::clear;
    struct stat info;
    if (::lstat(journal.c_str(), &info) != 0)
    {
        // Nothing to finish.
    }
    else if (!S_ISREG(info.st_mode))
    {
        // Never read: a FIFO would hang every start.
        say(journal + " is " + FileWriter::kindOf(info.st_mode) + ", not a journal of the game's, not read");
        if (!dropLeftover(journal, "every profile save until it is moved away"))
        {
            outcome = Outcome::blocked;
        }
    }
    else
    {
        const SaveJournal::Contents contents = SaveJournal::read(journal);
        switch (contents.state)
        {
        case SaveJournal::State::unfinished:
            say("dropped the unfinished save journal " + journal + ": " + contents.why +
                ", so its save was cut off before it counted");
            if (std::remove(journal.c_str()) != 0)
            {
                say("can't drop " + journal + ": " + std::strerror(errno));
                outcome = Outcome::waits;
            }
            break;
        case SaveJournal::State::unreadable:
            // Dropping it, or any staged file it may name, could lose a save that was made.
            say("can't read the save journal " + journal + ": " + contents.why +
                "; it stays, and nothing of its save is put in place or dropped");
            logWayOut(journal, "whichever files it names");
            return Outcome::waits;
        case SaveJournal::State::complete:
            if (!finishJournal(folder, contents.lines, kept))
            {
                if (Core::isStopRequested())
                {
                    return Outcome::waits;
                }
                outcome = Outcome::waits;
            }
            break;
        }
    }
    dropLeftovers(folder, kept);
    return outcome;
}

bool SaveRecovery::canPutInPlace(const std::string& staged, const std::string& destination, std::string& why)
{
    if (!canWriteInto(destination, why))
    {
        return false;
    }
    struct stat stagedInfo;
    struct stat folderInfo;
    const std::string folder = FileWriter::folderOf(destination);
    if (::stat(staged.c_str(), &stagedInfo) != 0 || ::stat(folder.c_str(), &folderInfo) != 0)
    {
        why = std::string("can't look at ") + staged + " or " + folder + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (stagedInfo.st_dev != folderInfo.st_dev)
    {
        why = staged + " lies on another file system than " + folder;
        return false;
    }
    return true;
}
