#include "FileTransaction.h"

#include "Core.h"
#include "Crypt.h"
#include "FileReader.h"
#include "FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

const char* const FileTransaction::journalName = "save.journal";

namespace
{

// The journal ends with this line, so a journal cut short is never taken for a commit.
const char* const journalEnd = "end";

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A plain file name: the journal may only ever name files of its own folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// FileWriter::replace writes beside its target with this end in the data folder, stage() with ".new".
const char* const replacedEnd = ".tmp";

// The game file that a left-over staged or temporary file belongs to, or "" for anyone else's.
std::string stagedFileOf(const std::string& name)
{
    for (const char* end : {".new", replacedEnd})
    {
        if (endsWith(name, end))
        {
            const std::string target = name.substr(0, name.size() - std::strlen(end));
            return FileTransaction::isGameFile(target) ? target : std::string();
        }
    }
    return std::string();
}

// A left-over staged entry; a folder in its place blocks every later save of its file.
void dropLeftover(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
    {
        return;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if ((folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0)
    {
        Core::log("FileTransaction: dropped the unfinished " + path);
    }
    else if (folder && (errno == ENOTEMPTY || errno == EEXIST))
    {
        Core::log("FileTransaction: " + path +
                  " is a folder that is not empty, it stays and blocks every save of its file");
    }
    else
    {
        Core::log("FileTransaction: can't drop the unfinished " + path + ": " + std::strerror(errno));
    }
}

// A journal of this version starts with this line; one without it is of the previous format.
const char* const journalHeader = "quarrow save journal 2";

// A file a journal names. This version writes "<name>\t<digest>" for one staged in the folder
// itself and "<name>\t<digest>\t<file, escaped>" for one saved through its link into file (kept
// for the log: the staged file is found again by following the link). The previous format wrote
// "<name>" and "<name>\t<staged>\t<file>", without a digest.
struct JournalLine
{
    std::string name;
    std::string digest; // "" in a journal of the previous format
    bool linked = false;
    std::string staged; // the previous format's staged file beside a linked one
    std::string file;   // the file its link led to at the save
};

// The previous format's staged file beside a linked one: that file + ".new", or ".new" with a
// number after it.
bool isStagedBeside(const std::string& staged, const std::string& file)
{
    const std::string start = file + ".new";
    return !file.empty() && staged.compare(0, start.size(), start) == 0 &&
           staged.find_first_not_of("0123456789", start.size()) == std::string::npos;
}

// A path on a line of the journal: tabs, line ends and backslashes are escaped.
std::string escape(const std::string& path)
{
    std::string text;
    for (const char c : path)
    {
        switch (c)
        {
        case '\\':
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
        }
    }
    return text;
}

bool unescape(const std::string& text, std::string& path)
{
    path.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            path += text[i];
            continue;
        }
        if (++i == text.size())
        {
            return false;
        }
        switch (text[i])
        {
        case '\\':
            path += '\\';
            break;
        case 't':
            path += '\t';
            break;
        case 'n':
            path += '\n';
            break;
        case 'r':
            path += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string& text)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', from))
    {
        fields.push_back(text.substr(from, tab - from));
        from = tab + 1;
    }
    fields.push_back(text.substr(from));
    return fields;
}

bool isDigest(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool parseJournalLine(const std::string& text, bool withDigests, JournalLine& line)
{
    const std::vector<std::string> fields = splitTabs(text);
    line = JournalLine();
    line.name = fields[0];
    if (withDigests)
    {
        if (fields.size() < 2 || fields.size() > 3 || !isDigest(fields[1]))
        {
            return false;
        }
        line.digest = fields[1];
        line.linked = fields.size() == 3;
        if (line.linked && (!unescape(fields[2], line.file) || line.file.empty()))
        {
            return false;
        }
    }
    else if (fields.size() != 1)
    {
        if (fields.size() != 3 || !isStagedBeside(fields[1], fields[2]))
        {
            return false;
        }
        line.linked = true;
        line.staged = fields[1];
        line.file = fields[2];
    }
    return isPlainName(line.name) && FileTransaction::isGameFile(line.name);
}

// The files a journal names, or none when it is not a complete journal.
std::vector<JournalLine> readJournal(const std::string& path)
{
    std::vector<JournalLine> lines;
    FileReader reader(path, FileReader::text, 1024 * 1024);
    std::string text;
    bool complete = false;
    bool cut = false;
    bool withDigests = false;
    bool first = true;
    // Room for a name, a digest and a long path escaped.
    while (reader.readLine(text, 16 * 4096, &cut))
    {
        if (first && !cut && text == journalHeader)
        {
            withDigests = true;
            first = false;
            continue;
        }
        first = false;
        if (text == journalEnd)
        {
            complete = true;
            break;
        }
        JournalLine line;
        if (cut || !parseJournalLine(text, withDigests, line))
        {
            break;
        }
        lines.push_back(line);
    }
    if (!complete || reader.failed())
    {
        lines.clear();
    }
    return lines;
}

// The digest of a plain file's bytes, or "" when it is no plain file or cannot be read.
std::string digestOf(const std::string& path)
{
    struct stat info;
    std::string bytes;
    std::string ignored;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !FileReader::readFile(path, 64 * 1024 * 1024, bytes, ignored))
    {
        return std::string();
    }
    return Crypt::md5(bytes);
}

// What finishing one line of a committed save takes.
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

// Works out how to finish one line, without changing anything. False, with the reason in why,
// when it cannot be finished.
bool planLine(const std::string& folder, const JournalLine& line, Step& step, std::string& why)
{
    step.target = folder + line.name;
    std::string now; // the plain file a link at target leads to now
    const bool linkedNow = FileWriter::linkedPlainFile(step.target, now);
    if (line.linked)
    {
        if (!linkedNow)
        {
            // A link re-pointed at nothing, the folder of its file gone, a disk not mounted.
            why = "it no longer leads to a plain file (at the save it led to " + line.file + ")";
            return false;
        }
        // Found by following the link again, however the folder is reached now.
        step.besideLink = true;
        step.destination = now;
        if (line.digest.empty())
        {
            const std::string name = line.staged.substr(FileWriter::folderOf(line.staged).size());
            step.staged = FileWriter::folderOf(now) + name;
            if (!isStagedBeside(step.staged, now))
            {
                why = "it leads to " + now + " now, and the save was staged beside " + line.file;
                return false;
            }
        }
        else
        {
            step.staged = FileTransaction::stagedBeside(now);
        }
    }
    else
    {
        step.staged = FileTransaction::stagedPath(step.target);
        step.destination = linkedNow ? now : step.target;
    }
    // Staged in the folder by an earlier version, which replaced links: the contents go into the
    // file the link leads to, and the link stays, as a commit now does.
    const Step::Action put = linkedNow && !line.linked ? Step::writeThrough : Step::rename;

    struct stat info;
    const bool present = ::lstat(step.staged.c_str(), &info) == 0;
    const bool staged = present && S_ISREG(info.st_mode);
    if (present && !staged)
    {
        // Not written by the game: dropped with the leftovers when it lies in the folder.
        Core::log("FileTransaction: " + step.staged + " is " + FileWriter::kindOf(info.st_mode) +
                  ", not a file the game staged, not put in place");
    }
    if (line.digest.empty())
    {
        // The previous format: a staged file that is gone was put in place before the interruption.
        step.action = staged ? put : Step::done;
        return true;
    }
    if (digestOf(step.destination) == line.digest)
    {
        step.action = Step::done;
        return true;
    }
    if (staged && digestOf(step.staged) == line.digest)
    {
        step.action = put;
        return true;
    }
    why = step.staged + (staged ? " does not hold what the save wrote" : " is missing") + ", and " +
          step.destination + " does not hold it either";
    if (line.linked)
    {
        why += " (at the save it led to " + line.file + ")";
    }
    return false;
}

bool finishStep(const Step& step)
{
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
        std::string error;
        if (!FileReader::readFile(step.staged, 64 * 1024 * 1024, contents, error) ||
            !FileWriter::replace(step.target, contents, error, FileWriter::Links::follow))
        {
            Core::log("FileTransaction: can't finish the interrupted save of " + step.target + ": " + error);
            return false;
        }
        std::remove(step.staged.c_str());
        break;
    }
    case Step::rename:
        if (std::rename(step.staged.c_str(), step.destination.c_str()) != 0)
        {
            Core::log("FileTransaction: can't finish the interrupted save of " + step.target + ": " +
                      std::strerror(errno));
            return false;
        }
        break;
    }
    Core::log("FileTransaction: finished the interrupted save of " + step.target +
              (step.destination != step.target ? " in " + step.destination : std::string()));
    return true;
}

// Flushes the folder and those of the files its links lead to.
void flushFolders(const std::string& folder, const std::set<std::string>& others)
{
    std::string ignored;
    FileWriter::flushFolder(folder, ignored);
    for (const std::string& other : others)
    {
        FileWriter::flushFolder(other, ignored);
    }
}

// Finishes the save the folder's journal names, all or none. False when the journal stays: kept
// then holds the staged files it still needs.
bool finishJournal(const std::string& folder, std::set<std::string>& kept)
{
    const std::string journal = folder + FileTransaction::journalName;
    std::vector<Step> steps;
    bool ready = true;
    for (const JournalLine& line : readJournal(journal))
    {
        Step step;
        std::string why;
        if (!planLine(folder, line, step, why))
        {
            Core::log("FileTransaction: can't finish the interrupted save of " + step.target + ": " + why);
            ready = false;
        }
        steps.push_back(step);
    }
    std::set<std::string> others;
    for (size_t i = 0; ready && i < steps.size(); ++i)
    {
        // A rename that fails leaves the rest for the next start; what is in place counts as done.
        ready = finishStep(steps[i]);
        if (steps[i].besideLink)
        {
            others.insert(FileWriter::folderOf(steps[i].destination));
        }
    }
    flushFolders(folder, others);
    if (!ready)
    {
        Core::log("FileTransaction: " + journal +
                  " stays, nothing more of its save is put in place, and the next start tries again");
        for (const Step& step : steps)
        {
            kept.insert(step.staged);
        }
        return false;
    }
    std::remove(journal.c_str());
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
        else if (FileTransaction::isGameFile(name) && FileWriter::linkedPlainFile(folder + name, file))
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
            dropLeftover(path);
        }
    }
}

} // namespace

FileTransaction::FileTransaction(const std::string& folder) : folder(folder), broken(false), committed(false)
{
    // An earlier save of this run whose renames failed after its commit point is finished first:
    // this save's journal would otherwise replace the one that still names its files.
    if (exists(folder + journalName))
    {
        recover(folder);
    }
    // One that cannot be finished stays for the next start: this save would replace its journal.
    if (exists(folder + journalName))
    {
        broken = true;
        why = folder + journalName + ": an earlier save is not finished yet (the log says why), not saved";
    }
}

FileTransaction::~FileTransaction()
{
    if (!committed)
    {
        abandon();
    }
}

std::string FileTransaction::stagedPath(const std::string& target)
{
    return target + ".new";
}

std::string FileTransaction::stagedBeside(const std::string& file)
{
    return file + ".quarrow-new";
}

std::string FileTransaction::stagedFile(const std::string& target) const
{
    for (const Entry& entry : entries)
    {
        if (folder + entry.name == target)
        {
            return entry.staged;
        }
    }
    return std::string();
}

const std::string& FileTransaction::error() const
{
    return why;
}

bool FileTransaction::stage(const std::string& target, const std::string& contents)
{
    if (broken || committed)
    {
        return false;
    }
    const std::string name =
        target.compare(0, folder.size(), folder) == 0 ? target.substr(folder.size()) : "";
    if (!isPlainName(name) || !isGameFile(name))
    {
        broken = true;
        why = target + ": not a file of the game in " + folder;
        return false;
    }
    Entry entry{name, stagedPath(target), target, Crypt::md5(contents)};
    std::string file;
    if (FileWriter::linkedPlainFile(target, file))
    {
        // Beside the player's file: its rename then never crosses file systems.
        entry.staged = stagedBeside(file);
        if (!FileWriter::writeFlushedBeside(file, entry.staged, contents, why))
        {
            broken = true;
            return false;
        }
        entry.file = file;
    }
    else if (FileWriter::linkTooLong(target))
    {
        // Replacing it would lose the player's file without a word.
        broken = true;
        why = target + ": following the link failed (" + std::strerror(ENAMETOOLONG) + "), not saved";
        return false;
    }
    else if (!FileWriter::writeFlushed(entry.staged, contents, why))
    {
        broken = true;
        return false;
    }
    entries.push_back(entry);
    return true;
}

bool FileTransaction::commit()
{
    if (broken || committed)
    {
        return false;
    }
    std::string journal = std::string(journalHeader) + "\n";
    std::set<std::string> others; // the folders of files reached through links
    for (const Entry& entry : entries)
    {
        journal += entry.name + "\t" + entry.digest;
        if (entry.file != folder + entry.name)
        {
            journal += "\t" + escape(entry.file);
            others.insert(FileWriter::folderOf(entry.file));
        }
        journal += "\n";
    }
    journal += std::string(journalEnd) + "\n";
    // The files staged in other folders are on the disk before the journal that names them.
    std::string ignored;
    for (const std::string& other : others)
    {
        FileWriter::flushFolder(other, ignored);
    }
    // The commit point: before this rename nothing has changed, after it the save is made.
    if (!FileWriter::replace(folder + journalName, journal, why))
    {
        broken = true;
        return false;
    }
    committed = true;

    bool finished = true;
    for (const Entry& entry : entries)
    {
        if (std::rename(entry.staged.c_str(), entry.file.c_str()) != 0)
        {
            why = entry.file + ": rename failed (" + std::strerror(errno) + "); the next start finishes it";
            finished = false;
        }
    }
    flushFolders(folder, others);
    if (finished)
    {
        std::remove((folder + journalName).c_str());
    }
    return true;
}

void FileTransaction::abandon()
{
    for (const Entry& entry : entries)
    {
        std::remove(entry.staged.c_str());
    }
    entries.clear();
}

void FileTransaction::recover(const std::string& folder)
{
    const std::string journal = folder + journalName;
    std::set<std::string> kept; // staged files that a journal left in place still names
    struct stat info;
    if (::lstat(journal.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    {
        // Never read: a FIFO would hang every start.
        Core::log("FileTransaction: " + journal + " is " + FileWriter::kindOf(info.st_mode) +
                  ", not a journal of the game's, not read");
        dropLeftover(journal);
    }
    else if (exists(journal))
    {
        finishJournal(folder, kept);
    }
    dropLeftovers(folder, kept);
}

bool FileTransaction::isGameFile(const std::string& name)
{
    if (name == "config.ini" || name == "hashes.ini" || name == "users.ini" || name == journalName)
    {
        return true;
    }
    const std::string profileStart = "user_";
    const std::string profileEnd = ".ini";
    return name.size() >= profileStart.size() + profileEnd.size() &&
           name.compare(0, profileStart.size(), profileStart) == 0 && endsWith(name, profileEnd) &&
           isPlainName(name);
}
