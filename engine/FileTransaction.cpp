#include "FileTransaction.h"

#include "Core.h"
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

// A file a journal names: "<name>" for one staged in the folder itself, or
// "<name>\t<staged>\t<file>" for one saved through its link into file.
struct JournalLine
{
    std::string name;
    std::string staged; // "" for one staged in the folder
    std::string file;
};

// The staged file beside a linked one is that file + ".new", or ".new" with a number after it.
bool isStagedBeside(const std::string& staged, const std::string& file)
{
    const std::string start = file + ".new";
    return !file.empty() && staged.compare(0, start.size(), start) == 0 &&
           staged.find_first_not_of("0123456789", start.size()) == std::string::npos;
}

// A file a journal can name on a line of its own, beside the name and the staged file.
bool fitsAJournalLine(const std::string& file)
{
    return file.size() < 4000 && file.find_first_of("\t\n\r") == std::string::npos;
}

bool parseJournalLine(const std::string& text, JournalLine& line)
{
    const size_t first = text.find('\t');
    const size_t second = first == std::string::npos ? first : text.find('\t', first + 1);
    line.name = text.substr(0, first);
    line.staged.clear();
    line.file.clear();
    if (first != std::string::npos)
    {
        if (second == std::string::npos || text.find('\t', second + 1) != std::string::npos)
        {
            return false;
        }
        line.staged = text.substr(first + 1, second - first - 1);
        line.file = text.substr(second + 1);
        if (!isStagedBeside(line.staged, line.file))
        {
            return false;
        }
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
    // Room for a name and two paths.
    while (reader.readLine(text, 3 * 4096, &cut))
    {
        if (text == journalEnd)
        {
            complete = true;
            break;
        }
        JournalLine line;
        if (cut || !parseJournalLine(text, line))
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

// Puts one staged file of a committed save in place. False when it could not: the journal then
// stays, and a later start tries again.
bool finishLine(const std::string& folder, const JournalLine& line)
{
    const std::string target = folder + line.name;
    const bool linked = !line.file.empty();
    const std::string staged = linked ? line.staged : FileTransaction::stagedPath(target);
    struct stat info;
    if (::lstat(staged.c_str(), &info) != 0)
    {
        return true; // already in place before the interruption
    }
    if (!S_ISREG(info.st_mode))
    {
        // Not written by the game: dropped with the leftovers when it lies in the folder.
        Core::log("FileTransaction: " + staged + " is " + FileWriter::kindOf(info.st_mode) +
                  ", not a file the game staged, not put in place");
        return true;
    }
    std::string file;
    const bool throughLink = FileWriter::linkedPlainFile(target, file) && fitsAJournalLine(file);
    if (linked && (!throughLink || file != line.file))
    {
        // Moved by the player since: the journal renames only into the file the link leads to.
        Core::log("FileTransaction: " + target + " no longer leads to " + line.file + ", " + staged +
                  " is not put in place");
        return true;
    }
    if (!linked && throughLink)
    {
        // Staged in the folder by an earlier version, which replaced links: the contents go into
        // the file the link leads to, and the link stays, as a commit now does.
        std::string contents;
        std::string error;
        if (!FileReader::readFile(staged, 64 * 1024 * 1024, contents, error) ||
            !FileWriter::replace(target, contents, error, FileWriter::Links::follow))
        {
            Core::log("FileTransaction: can't finish the interrupted save of " + target + ": " + error);
            return false;
        }
        std::remove(staged.c_str());
        Core::log("FileTransaction: finished the interrupted save of " + target + " in " + file);
        return true;
    }
    // A link that leads to no plain file is replaced, as the commit replaces it.
    const std::string destination = linked ? line.file : target;
    if (std::rename(staged.c_str(), destination.c_str()) != 0)
    {
        Core::log("FileTransaction: can't finish the interrupted save of " + target + ": " +
                  std::strerror(errno));
        return false;
    }
    Core::log("FileTransaction: finished the interrupted save of " + target +
              (linked ? " in " + line.file : std::string()));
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

} // namespace

FileTransaction::FileTransaction(const std::string& folder) : folder(folder), broken(false), committed(false)
{
    // An earlier save of this run whose renames failed after its commit point is finished first:
    // this save's journal would otherwise replace the one that still names its files.
    if (exists(folder + journalName))
    {
        recover(folder);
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
    Entry entry{name, stagedPath(target), target};
    std::string file;
    // A path the journal could not hold on one line is saved as if it were no link.
    if (FileWriter::linkedPlainFile(target, file) && fitsAJournalLine(file))
    {
        // Beside the player's file: its rename then never crosses file systems.
        if (!FileWriter::writeFlushedBeside(file, ".new", contents, entry.staged, why))
        {
            broken = true;
            return false;
        }
        entry.file = file;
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
    std::string journal;
    std::set<std::string> others; // the folders of files reached through links
    for (const Entry& entry : entries)
    {
        journal += entry.name;
        if (entry.file != folder + entry.name)
        {
            journal += "\t" + entry.staged + "\t" + entry.file;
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
        std::set<std::string> others;
        for (const JournalLine& line : readJournal(journal))
        {
            if (!finishLine(folder, line))
            {
                return; // the journal stays, and nothing is half-replaced
            }
            if (!line.file.empty())
            {
                others.insert(FileWriter::folderOf(line.file));
            }
        }
        flushFolders(folder, others);
        std::remove(journal.c_str());
    }

    // What is left over now belongs to no save: a save cut off before its commit point.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
    {
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (!stagedFileOf(name).empty())
        {
            leftovers.push_back(name);
        }
    }
    closedir(dir);
    for (const std::string& name : leftovers)
    {
        dropLeftover(folder + name);
    }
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
