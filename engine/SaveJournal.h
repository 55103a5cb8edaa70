#pragma once

#include <string>
#include <vector>

// The save journal's format: the list of the files one save changes, put in place by a single
// rename as that save's point of no return (see FileTransaction). This version writes
//
//     quarrow save journal 2
//     <name>\t<digest>                    a file staged in the folder itself
//     <name>\t<digest>\t<file, escaped>   a file saved through its link into <file>
//     end
//
// where the digest is the MD5 of what the save wrote and the escaped path has its backslashes,
// tabs and line ends written as \\, \t, \n and \r. The previous version wrote no header and no
// digests: "<name>" and "<name>\t<staged>\t<file>", then "end".
class SaveJournal
{
  public:
    // One file a journal names.
    struct Line
    {
        std::string name;   // the target's name in the folder
        std::string digest; // of what the save wrote; "" in a journal of the previous version
        bool linked = false;
        std::string staged; // the previous version's staged file beside a linked one
        std::string file;   // the file the target's link led to at the save
    };

    enum class State
    {
        complete,   // whole, and every line one this game writes
        unfinished, // it has no end line: the save was cut off before its point of no return
        unreadable, // it cannot be read, or holds what no save of this game writes
    };

    // What reading a journal found: the lines of a complete one, and otherwise why it is not.
    struct Contents
    {
        State state = State::unreadable;
        std::vector<Line> lines;
        std::string why;
    };

    // The journal of this version naming lines (their name, digest and, when linked, file).
    static std::string text(const std::vector<Line>& lines);
    // Reads the journal at path, a plain file. Never waits on it.
    static Contents read(const std::string& path);

    // The previous version's staged file beside a linked one: file + ".new", or ".new" with a
    // number after it.
    static bool isStagedBeside(const std::string& staged, const std::string& file);
};
