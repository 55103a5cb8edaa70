/*
 * Builds the working folder and level text for a one-level test and brings that level into play in
 * one of two ways. The rows constructor writes the level with levelFile, wraps it with files and
 * makeWorkDir, and then delegates to the folder constructor. That constructor starts the harness
 * and sets the play state.
 */
#include "OneLevelFixture.h"

#include "Core.h"
#include "Game.h"
#include "Level.h"

#include <gtest/gtest.h>

OneLevelFixture::OneLevelFixture(const std::vector<std::string>& rows, Start start)
    : OneLevelFixture(makeWorkDir(files(levelFile(rows))), start)
{
}

OneLevelFixture::OneLevelFixture(const std::string& workDir, Start start) : harness(workDir)
{
    // EXPECT rather than ASSERT: a failed start is reported, and the constructor still goes on to
    // use the game.
    EXPECT_EQ(0, harness.initResult()) << harness.logText();
    Game* game = Core::getGame();
    if (start == started)
    {
        game->initLevel(0);
        game->setState(Game::STATE_PLAY, true);
    }
    else
    {
        game->getLevel()->load(0, "levels/test.txt", false);
        game->setState(Game::STATE_PLAY, false);
    }
}

std::string OneLevelFixture::levelFile(const std::vector<std::string>& rows)
{
    // rows must not be empty, because rows[0] gives the width. Example: rows {"###", "#.#"} give
    // the head line "3 2".
    std::string text =
        std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\ntileset1\nnone.ogg\n";
    for (const std::string& row : rows)
    {
        text += row + "\n";
    }
    // The closing "0" line gives the level no texts.
    return text + "0\n";
}

std::map<std::string, std::string> OneLevelFixture::files(const std::string& levelText)
{
    return {{"levels.ini", "levels/test.txt\n"}, {"levels/test.txt", levelText}};
}
