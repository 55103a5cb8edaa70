#include "FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string describe(const std::string& path, const char* step)
{
    return path + ": " + step + " failed (" + std::strerror(errno) + ")";
}

// Writes, flushes (a device or FIFO has nothing to flush) and closes fd. False, with the failed
// step in error, when any of it failed.
bool finish(int fd, const std::string& path, const std::string& contents, bool flush, std::string& error)
{
    const char* failedStep = nullptr;
    if (!FileWriter::writeAll(fd, contents.data(), contents.size()))
    {
        failedStep = "write";
    }
    else if (flush && ::fsync(fd) != 0)
    {
        failedStep = "flush";
    }
    int why = errno;
    // close can report a write that the file system deferred.
    if (::close(fd) != 0 && failedStep == nullptr)
    {
        failedStep = "close";
        why = errno;
    }
    if (failedStep != nullptr)
    {
        errno = why;
        error = describe(path, failedStep);
        return false;
    }
    return true;
}

// Fills a file just opened for the new bytes: gives it the permission bits of like when that is
// a plain file, writes contents and flushes them. On failure the file is closed and removed.
bool fillNew(int fd, const std::string& path, const struct stat* like, const std::string& contents,
             std::string& error)
{
    if (like != nullptr && S_ISREG(like->st_mode) && ::fchmod(fd, like->st_mode & 0777) != 0)
    {
        error = describe(path, "setting the mode");
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    if (!finish(fd, path, contents, true, error))
    {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// A device, FIFO or socket that a player put in the file's place is written where it is: a FIFO
// without a reader or a socket fails at once instead of hanging the game.
bool writeInPlace(const std::string& path, const std::string& contents, std::string& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        error = describe(path, "open");
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
    {
        // Swapped for a file since it was looked at: writing without truncating would mix the two.
        ::close(fd);
        error = path + ": changed while being saved, not saved";
        return false;
    }
    return finish(fd, path, contents, false, error);
}

const int newFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Creates temp, a name of the game's own, for new bytes; never opens an existing entry. A plain
// file or link left there by a save cut off earlier is removed first; anything else there is not
// ours to remove.
int openOwn(const std::string& temp, std::string& error)
{
    struct stat info;
    if (::lstat(temp.c_str(), &info) == 0)
    {
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        {
            error = temp + ": " + FileWriter::kindOf(info.st_mode) + " is in the way, not saved";
            return -1;
        }
        if (::unlink(temp.c_str()) != 0)
        {
            error = describe(temp, "removing the old temporary file");
            return -1;
        }
    }
    const int fd = ::open(temp.c_str(), newFileFlags, 0644);
    if (fd < 0)
    {
        error = describe(temp, "open");
    }
    return fd;
}

// Creates the file that the new bytes go into beside path; never opens an existing one.
// ownFolder: path is in the folder the caller named, where path + ".tmp" is the game's own name;
// beside a file reached through a link the name carries the game's mark instead.
int openTemporary(const std::string& path, bool ownFolder, std::string& temp, std::string& error)
{
    temp = ownFolder ? path + ".tmp" : FileWriter::temporaryBeside(path);
    return openOwn(temp, error);
}

// The path a chain of symbolic links ends at; a relative link counts from its own folder. The
// end need not exist. False, with the reason in error, for a loop or an unreadable link.
bool resolveLinks(const std::string& path, std::string& end, std::string& error)
{
    // As many hops as the kernel itself follows.
    const int maxHops = 40;
    end = path;
    for (int hop = 0; hop < maxHops; ++hop)
    {
        struct stat info;
        if (::lstat(end.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        {
            return true;
        }
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(end.c_str(), &target[0], target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size())
        {
            error = describe(end, "reading the link");
            return false;
        }
        target.resize(static_cast<size_t>(length));
        end = target[0] == '/' ? target : FileWriter::folderOf(end) + target;
    }
    errno = ELOOP;
    error = describe(path, "following the links");
    return false;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// path with the folders of it that exist written as the system resolves them ("Quarrow/../dots"
// becomes ".../vormel/dots"), the rest as it stands: where a link leads, in words a player can
// follow.
std::string resolvedWhereItExists(const std::string& path)
{
    std::string head = path;
    std::string rest;
    for (size_t slash = head.rfind('/'); slash != std::string::npos && slash > 0; slash = head.rfind('/'))
    {
        rest = head.substr(slash) + rest;
        head.erase(slash);
        char* const real = ::realpath(head.c_str(), nullptr);
        if (real != nullptr)
        {
            const std::string resolved = real;
            std::free(real);
            return (resolved == "/" ? std::string() : resolved) + rest;
        }
    }
    return path;
}

} // namespace

bool FileWriter::writeAll(int fd, const char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
        {
            continue;
        }
        if (wrote <= 0)
        {
            if (wrote == 0)
            {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string FileWriter::folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool FileWriter::flushFolder(const std::string& folder, std::string& error)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        error = describe(folder, "open");
        return false;
    }
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    if (!flushed)
    {
        error = describe(folder, "flush");
    }
    ::close(fd);
    return flushed;
}

const char* FileWriter::kindOf(unsigned mode)
{
    switch (mode & S_IFMT)
    {
    case S_IFREG:
        return "a plain file";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a link";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    default:
        return "not a plain file";
    }
}

bool FileWriter::writeFlushed(const std::string& path, const std::string& contents, std::string& error)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
        {
            errno = EISDIR;
            error = describe(path, "open");
            return false;
        }
        if (!S_ISREG(info.st_mode))
        {
            error = path + ": is " + kindOf(info.st_mode) + ", not a plain file, not written";
            return false;
        }
        // Made afresh, never written into: the name may be a hard link to a file of the player's.
        if (::unlink(path.c_str()) != 0)
        {
            error = describe(path, "removing the old staged file");
            return false;
        }
    }
    const int fd = ::open(path.c_str(), newFileFlags, 0644);
    if (fd < 0)
    {
        error = describe(path, "open");
        return false;
    }
    return fillNew(fd, path, nullptr, contents, error);
}

bool FileWriter::createEmpty(const std::string& path, std::string& error)
{
    // Through a link the file would be made wherever the link points.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0)
    {
        error = path + ": is a link to a missing file";
        return false;
    }
    const int fd = ::open(path.c_str(), newFileFlags, 0644);
    if (fd < 0)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool FileWriter::writeFlushedBeside(const std::string& path, const std::string& written,
                                    const std::string& contents, std::string& error)
{
    const int fd = openOwn(written, error);
    if (fd < 0)
    {
        return false;
    }
    struct stat target;
    const bool there = ::stat(path.c_str(), &target) == 0;
    return fillNew(fd, written, there ? &target : nullptr, contents, error);
}

std::string FileWriter::temporaryBeside(const std::string& file)
{
    return file + ".quarrow-tmp";
}

bool FileWriter::linkedPlainFile(const std::string& path, std::string& file)
{
    struct stat info;
    std::string ignored;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && resolveLinks(path, file, ignored) &&
           ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileWriter::followableLink(const std::string& path, std::string& file)
{
    if (linkedPlainFile(path, file))
    {
        return true;
    }
    struct stat info;
    std::string ignored;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && resolveLinks(path, file, ignored) &&
           ::lstat(file.c_str(), &info) != 0 && errno == ENOENT && isFolder(folderOf(file));
}

bool FileWriter::linkIntoMissingFolder(const std::string& path, std::string& end)
{
    struct stat info;
    std::string ignored;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || !resolveLinks(path, end, ignored))
    {
        return false;
    }
    // ENOTDIR: a plain file stands where one of its folders should be.
    if (::lstat(end.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR) || isFolder(folderOf(end)))
    {
        return false;
    }
    end = resolvedWhereItExists(end);
    return true;
}

bool FileWriter::linkTooLong(const std::string& path)
{
    struct stat info;
    std::string file;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && !linkedPlainFile(path, file);
}

bool FileWriter::replace(const std::string& given, const std::string& contents, std::string& error,
                         Links links)
{
    // The player's link stays until its folder is back: a file made in its place would hide the
    // one it leads to.
    std::string end;
    if (links != Links::replace && linkIntoMissingFolder(given, end))
    {
        error = given + ": leads to " + end + ", whose folder is missing, not saved";
        return false;
    }
    std::string path = given;
    if (links == Links::follow && !resolveLinks(given, path, error))
    {
        return false;
    }
    if (links == Links::followToFile && !followableLink(given, path))
    {
        if (linkTooLong(given))
        {
            errno = ENAMETOOLONG;
            error = describe(given, "following the link");
            return false;
        }
        path = given;
    }
    struct stat target;
    const bool there = ::lstat(path.c_str(), &target) == 0;
    if (there && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode)))
    {
        if (!writeInPlace(path, contents, error))
        {
            return false;
        }
        error.clear();
        return true;
    }
    // A folder fails at the rename, which names it; a disk is never written.
    if (there && S_ISBLK(target.st_mode))
    {
        error = path + ": is " + kindOf(target.st_mode) + ", not saved";
        return false;
    }
    if (there && S_ISREG(target.st_mode) && (target.st_mode & 0222) == 0)
    {
        // Its owner keeps it as it is.
        error = path + ": is read-only, not saved";
        return false;
    }
    // Beside the file itself, so that the rename stays within one folder. (A link left at path is
    // replaced by a plain file: with Links::replace, or one to a folder, a device or round a loop.)
    std::string temp;
    const int fd = openTemporary(path, path == given, temp, error);
    if (fd < 0)
    {
        return false;
    }
    if (!fillNew(fd, temp, there ? &target : nullptr, contents, error))
    {
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        error = describe(path, "rename");
        ::unlink(temp.c_str());
        return false;
    }
    // The new name is in place; a failed folder flush only weakens what a power cut would keep.
    std::string ignored;
    flushFolder(folderOf(path), ignored);
    error.clear();
    return true;
}
