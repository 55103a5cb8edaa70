#include "FileTransaction.h"

#include "Core.h"
#include "Crypt.h"
#include "FileWriter.h"
#include "SaveJournal.h"
#include "SaveRecovery.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>

const char* const FileTransaction::journalName = "save.journal";

namespace
{

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A plain file name: a save only ever changes files of its own folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

FileTransaction::FileTransaction(const std::string& folder) : folder(folder), broken(false), committed(false)
{
    // An earlier save of this run whose renames failed after its journal was in place is finished
    // first: this save's journal would otherwise replace the one that still names its files.
    if (!exists(folder + journalName))
    {
        return;
    }
    switch (SaveRecovery::recover(folder))
    {
    case SaveRecovery::Outcome::clear:
        break;
    case SaveRecovery::Outcome::waits:
        broken = true;
        why = folder + journalName + ": an earlier save is not finished yet (the log says why), not saved";
        break;
    case SaveRecovery::Outcome::blocked:
        broken = true;
        why = folder + journalName + ": a folder is in the way of the save journal, not saved";
        break;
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
    if (FileWriter::linkIntoMissingFolder(target, file))
    {
        // The player's setup: replacing it would lose their file once its folder is back.
        broken = true;
        why = target + ": leads to " + file + ", whose folder is missing, not saved";
        return false;
    }
    if (FileWriter::followableLink(target, file))
    {
        // Beside the player's file, made there if it is not yet: its rename then never crosses
        // file systems.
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
    std::vector<SaveJournal::Line> lines;
    std::set<std::string> others; // the folders of files reached through links
    for (const Entry& entry : entries)
    {
        // A save whose journal no start could finish is not made at all.
        std::string cannot;
        if (!SaveRecovery::canPutInPlace(entry.staged, entry.file, cannot))
        {
            broken = true;
            why = entry.file + ": " + cannot + ", not saved";
            return false;
        }
        SaveJournal::Line line;
        line.name = entry.name;
        line.digest = entry.digest;
        line.linked = entry.file != folder + entry.name;
        line.file = entry.file;
        lines.push_back(line);
        if (line.linked)
        {
            others.insert(FileWriter::folderOf(entry.file));
        }
    }
    // The files staged in other folders are on the disk before the journal that names them.
    std::string ignored;
    for (const std::string& other : others)
    {
        FileWriter::flushFolder(other, ignored);
    }
    // The point of no return: before this rename nothing has changed, after it the save is made.
    const std::string journal = folder + journalName;
    if (!FileWriter::replace(journal, SaveJournal::text(lines), why))
    {
        broken = true;
        return false;
    }
    committed = true;

    std::string failed;
    for (const Entry& entry : entries)
    {
        if (std::rename(entry.staged.c_str(), entry.file.c_str()) != 0)
        {
            failed = entry.file + ": rename failed (" + std::strerror(errno) + ")";
            Core::log("FileTransaction: " + failed);
        }
    }
    FileWriter::flushFolder(folder, ignored);
    for (const std::string& other : others)
    {
        FileWriter::flushFolder(other, ignored);
    }
    if (failed.empty())
    {
        std::remove(journal.c_str());
        return true;
    }
    // The journal holds the save: finished now if the cause has passed, by a later start if not.
    if (SaveRecovery::recover(folder) == SaveRecovery::Outcome::clear)
    {
        return true;
    }
    why = failed + "; the save waits in " + journal + " for a start that can finish it";
    return false;
}

void FileTransaction::abandon()
{
    for (const Entry& entry : entries)
    {
        std::remove(entry.staged.c_str());
    }
    entries.clear();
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
