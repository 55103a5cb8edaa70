/*
 * Counts how often a substring occurs, and how many lines equal or contain a string, for checking
 * text in tests. Both line counts share one splitter that hands each line, without its "\n", to a
 * predicate.
 */
#include "TextCount.h"

#include <functional>

namespace
{

// How many lines of text (the last may lack its "\n") satisfy matches.
int countMatchingLines(const std::string& text, const std::function<bool(const std::string&)>& matches)
{
    int count = 0;
    size_t start = 0;
    // A trailing "\n" ends the last line without starting an empty one, so "a\nb\n" counts two
    // lines, "a\n\nb" three, and empty text none.
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        if (matches(text.substr(start, end - start)))
        {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

} // namespace

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // Each search resumes after the end of the match, so "aaaa" holds "aa" twice, not three times.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    {
        ++count;
    }
    return count;
}

int countLines(const std::string& text, const std::string& line)
{
    return countMatchingLines(text, [&line](const std::string& each) { return each == line; });
}

int countLinesWith(const std::string& text, const std::string& part)
{
    return countMatchingLines(text, [&part](const std::string& each)
                              { return each.find(part) != std::string::npos; });
}
