#pragma once

#include "Harness.h"

#include <map>
#include <string>
#include <vector>

// The real engine on a working folder whose "levels.ini" lists one level, "levels/test.txt", with
// that level in play.
class OneLevelFixture
{
  public:
    // How the level comes into play.
    enum Start
    {
        // As the menu starts a level: Game::initLevel(0) (hash check, music), then play, started.
        started,
        // Only Level::load, then play without a start: no hash check, no music.
        loaded,
    };

    // A level of these grid rows, in a working folder with the game's data.
    explicit OneLevelFixture(const std::vector<std::string>& rows, Start start = started);
    // A working folder the test made, e.g. from files() and pictures of its own.
    OneLevelFixture(const std::string& workDir, Start start);

    // A level file with the head lines every level needs, the given grid rows and no texts.
    static std::string levelFile(const std::vector<std::string>& rows);
    // For makeWorkDir: "levels.ini" listing "levels/test.txt", which holds levelText.
    static std::map<std::string, std::string> files(const std::string& levelText);

    Harness harness;
};
