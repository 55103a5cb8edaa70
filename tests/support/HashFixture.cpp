/*
 * Builds and reads "hashes.ini" tables whose lines are hash, tab, name. writeHashes hashes
 * levels.ini and the files it names through Crypt::md5File and writes them in std::map key order.
 * hashOfText routes text through a temp file so it is hashed on the same path as a real file.
 * hashTableText and hashTableOf turn a name-to-hash map into that text and back.
 */
#include "HashFixture.h"

#include "Crypt.h"
#include "TestEnv.h"

#include <fstream>
#include <map>
#include <sstream>

void writeHashes(const std::string& workDir)
{
    const std::string folder = workDir + "/";
    std::map<std::string, std::string> table;
    table["levels.ini"] = Crypt::md5File(folder + "levels.ini");
    std::ifstream list((folder + "levels.ini").c_str());
    std::string word;
    // levels.ini is read word by word; each word longer than two characters is taken as a file
    // name in the folder and hashed, e.g. "a1" is skipped and "level1.lvl" is hashed.
    while (list >> word)
    {
        if (word.size() > 2)
        {
            table[word] = Crypt::md5File(folder + word);
        }
    }
    std::ofstream out((folder + "hashes.ini").c_str(), std::ios::out | std::ios::trunc);
    for (std::map<std::string, std::string>::const_iterator it = table.begin(); it != table.end(); ++it)
    {
        out << it->second << '\t' << it->first << '\n';
    }
}

std::string hashOfText(const std::string& text)
{
    const std::string path = makeTempDir("quarrow-hash") + "/file";
    writeFile(path, text);
    return Crypt::md5File(path);
}

std::string hashTableText(const std::map<std::string, std::string>& table)
{
    std::string text;
    for (const auto& entry : table)
    {
        text += entry.second + "\t" + entry.first + "\n";
    }
    return text;
}

std::map<std::string, std::string> hashTableOf(const std::string& text)
{
    std::map<std::string, std::string> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
        {
            // The line is split at its first tab; when a name appears twice, the later line's hash
            // wins.
            table[line.substr(tab + 1)] = line.substr(0, tab);
        }
    }
    return table;
}
