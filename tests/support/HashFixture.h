#pragma once

#include <map>
#include <string>

// Writes workDir/hashes.ini for "levels.ini" and every level file it lists, hashed as the game
// hashes them, so the folder passes the game's integrity checks.
void writeHashes(const std::string& workDir);

// The hash the game gives a file that holds text (Crypt::md5File of such a file).
std::string hashOfText(const std::string& text);
// "hashes.ini" as the game writes it: hash, tab, name, a line each in byte-wise order of the names.
std::string hashTableText(const std::map<std::string, std::string>& table);
// The names and hashes of the lines of a "hashes.ini" that have a tab.
std::map<std::string, std::string> hashTableOf(const std::string& text);
