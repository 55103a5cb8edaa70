/*
 * Writes and reads the save journal. text builds a journal of the current version, escaping link
 * paths and closing with the end line. read first collects every line within the size limits, then
 * judges them in order: the header, then the end line, then each body line through parseLine. A
 * header that starts with headerStart but names another version is refused before the end line is
 * looked at. A journal with no such header at all is taken for the previous, headerless form.
 */
#include "SaveJournal.h"

#include "FileReader.h"
#include "FileTransaction.h"

namespace
{

const char* const headerStart = "quarrow save journal ";
const char* const version = "2";
// The last line, so that a journal cut short is never taken for a whole one.
const char* const endLine = "end";
// More than any journal of the game's: a few lines of a name, a digest and a long path escaped.
const size_t maxSize = 1024 * 1024;
// A longer line stops reading with cut set, and read then refuses the whole journal.
const size_t maxLineLength = 16 * 4096;

// Only backslash, tab, line feed and carriage return are escaped, so an escaped path never holds a
// tab or line end that would split a field or line; unescape undoes exactly these.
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
        // A backslash at the very end, or before any other character, is refused, so only what
        // escape writes reads back.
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

// Always gives at least one field: "a\t\tb" gives "a", "" and "b", and "" gives one empty field,
// so fields[0] below always exists.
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
    // Exactly 32 characters of digits and uppercase A to F; a lowercase digest is refused.
    return text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool parseLine(const std::string& text, bool withDigests, SaveJournal::Line& line)
{
    const std::vector<std::string> fields = splitTabs(text);
    line = SaveJournal::Line();
    line.name = fields[0];
    if (withDigests)
    {
        // Two fields for a file staged in the folder, three for a linked one, whose path must
        // unescape to something non-empty.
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
        // The previous version had one field for a plain file, or three for a linked one, with the
        // staged name checked against its file.
        if (fields.size() != 3 || !SaveJournal::isStagedBeside(fields[1], fields[2]))
        {
            return false;
        }
        line.linked = true;
        line.staged = fields[1];
        line.file = fields[2];
    }
    // A plain name of a file the game keeps: a journal only ever names files of its own folder.
    return FileTransaction::isGameFile(line.name);
}

} // namespace

std::string SaveJournal::text(const std::vector<Line>& lines)
{
    std::string journal = std::string(headerStart) + version + "\n";
    for (const Line& line : lines)
    {
        journal += line.name + "\t" + line.digest;
        if (line.linked)
        {
            journal += "\t" + escape(line.file);
        }
        journal += "\n";
    }
    return journal + endLine + "\n";
}

SaveJournal::Contents SaveJournal::read(const std::string& path)
{
    Contents contents;
    std::vector<std::string> texts;
    {
        // The reader lives only in this block, so the file is closed before any line is judged.
        FileReader reader(path, FileReader::text, maxSize);
        std::string text;
        bool cut = false;
        while (reader.readLine(text, maxLineLength, &cut) && !cut)
        {
            texts.push_back(text);
        }
        // The size limits are checked before failure, so an oversized journal is reported as too
        // long rather than as a read error.
        if (reader.overLimit() || cut)
        {
            contents.why = "it is longer than any journal of the game's";
            return contents;
        }
        if (!reader.isOpen() || reader.failed())
        {
            contents.why = reader.error();
            return contents;
        }
    }
    // An empty file gives an empty header, counts as the previous version, and then reads as
    // unfinished below.
    const std::string header = texts.empty() ? std::string() : texts.front();
    const bool withDigests = header.compare(0, std::string(headerStart).size(), headerStart) == 0;
    if (withDigests && header != std::string(headerStart) + version)
    {
        // A later version's: how to finish it is not known here, and dropping it would lose it.
        contents.why = "it is of a version this game does not know (\"" + header + "\")";
        return contents;
    }
    if (texts.empty() || texts.back() != endLine)
    {
        contents.state = State::unfinished;
        contents.why = "it has no end line";
        return contents;
    }
    // Skips the header when there is one and stops before the end line. For "header, a\tD, end", i
    // takes only 1, and the line number reported is 2.
    for (size_t i = withDigests ? 1 : 0; i + 1 < texts.size(); ++i)
    {
        Line line;
        if (!parseLine(texts[i], withDigests, line))
        {
            contents.why = "its line " + std::to_string(i + 1) + " is not one the game writes";
            // A bad line leaves the state unreadable with no lines, never a partial list.
            contents.lines.clear();
            return contents;
        }
        contents.lines.push_back(line);
    }
    contents.state = State::complete;
    return contents;
}

bool SaveJournal::isStagedBeside(const std::string& staged, const std::string& file)
{
    // For file "/x/a.sav", "/x/a.sav.new" and "/x/a.sav.new12" pass, while "/x/a.sav.newx" and an
    // empty file do not.
    const std::string start = file + ".new";
    return !file.empty() && staged.compare(0, start.size(), start) == 0 &&
           staged.find_first_not_of("0123456789", start.size()) == std::string::npos;
}
