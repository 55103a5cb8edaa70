#pragma once

#include <cstddef>
#include <string>

// Replaces a file so that whoever reads it, even after a crash or a power cut at any moment, finds
// either the whole old file or the whole new one: the new bytes go into a file beside the target,
// are flushed to the disk, and one rename puts them in place. A full disk, a write limit or any
// other error leaves the old file untouched and is reported, never hidden.
class FileWriter
{
  public:
    // What replace does when path is a symbolic link.
    enum class Links
    {
        // The link itself is replaced by a plain file.
        replace,
        // The file the link chain ends at is replaced, and the link stays (a player's settings
        // kept in a folder of their own). A dangling link gets its file created; one into a
        // folder that is not there is refused.
        follow,
        // follow when the chain ends at a plain file or at nothing (see followableLink), replace
        // otherwise: the files that also take part in a FileTransaction.
        followToFile,
    };

    // Writes contents to a new file beside path, flushes it, renames it over path and flushes the
    // folder. Only a plain file (or nothing) at path is replaced that way, and it keeps its
    // permission bits; a new file gets 0644. The file beside is never an existing one: in the
    // folder of path itself (no link followed) it is path + ".tmp", the game's own name; beside a
    // file reached through a link it is temporaryBeside(file), so a file of the player's is never
    // touched. A plain file or link left at that name by a save cut off earlier is removed first.
    // A character device, FIFO or socket at path is written where it is, without blocking, and
    // never created or renamed over (a link to a null device throws the bytes away). A folder, a
    // block device and a plain file without any write bit are left alone and reported. A link
    // into a folder that is not there is never saved through nor replaced, unless links is replace.
    // False, with the reason in error ("<path>: <what failed>"), when any step failed; the old
    // file is then unchanged and the temporary file is gone.
    static bool replace(const std::string& path, const std::string& contents, std::string& error,
                        Links links = Links::replace);

    // The same without the rename: leaves the new bytes, flushed, at path itself (for a file that
    // is put in place later by a rename of its own). Only ever writes a new plain file: one left
    // at path is removed first, never written into; a link, a device, a FIFO or a socket at path is
    // refused and left alone, and the open never blocks. The file is removed again on failure.
    static bool writeFlushed(const std::string& path, const std::string& contents, std::string& error);

    // Writes contents, flushed, into written, a file of the game's own beside path (a plain file or
    // link a save cut off earlier left there is removed first), with the permission bits of the
    // plain file at path, if any. False, with the reason in error, when any step failed; nothing is
    // left behind then.
    static bool writeFlushedBeside(const std::string& path, const std::string& written,
                                   const std::string& contents, std::string& error);

    // Where replace writes the new bytes beside a file reached through a link: a name with the
    // game's mark, never one of the player's.
    static std::string temporaryBeside(const std::string& file);

    // Creates an empty plain file at path, only when nothing is there: never through a link, never
    // over an existing entry, without waiting on anything. False, with the reason in error ("<path>:
    // is a link to a missing file", "<path>: File exists", ...), when it cannot be made.
    static bool createEmpty(const std::string& path, std::string& error);

    // Writes all size bytes of bytes to fd, again after an interrupted or partial write. False,
    // with errno set, when a write failed or took nothing (a full disk).
    static bool writeAll(int fd, const char* bytes, size_t size);

    // True when path is a symbolic link whose chain ends at a plain file; file is then that
    // file's path (relative links count from their own folder).
    static bool linkedPlainFile(const std::string& path, std::string& file);
    // True when path is a symbolic link whose chain ends at a plain file, or at nothing in a folder
    // that exists (where the file can be made); file is then where the chain ends.
    static bool followableLink(const std::string& path, std::string& file);
    // True when path is a symbolic link whose chain ends at nothing, in a folder that is not there
    // (a disk not mounted yet, a network home away): nothing can be saved through it, and replacing
    // it would lose the player's setup. end is where it leads, the folders that exist resolved.
    static bool linkIntoMissingFolder(const std::string& path, std::string& end);
    // True when path is a symbolic link that the system follows to a plain file, but whose chain
    // makes a path too long to name that file by (linkedPlainFile is false for it): such a link
    // is neither saved through nor replaced.
    static bool linkTooLong(const std::string& path);

    // What kind of entry a file mode (st_mode) is, for messages: "a plain file", "a folder",
    // "a link", "a character device", "a block device", "a FIFO" or "a socket".
    static const char* kindOf(unsigned mode);

    // Flushes a folder's entries (renames, creations, removals in it) to the disk.
    static bool flushFolder(const std::string& folder, std::string& error);

    // The folder part of path, ending in '/', or "./" when path names no folder.
    static std::string folderOf(const std::string& path);
};
