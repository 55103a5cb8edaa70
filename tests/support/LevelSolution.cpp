/*
 * Reads and writes the compact solution text and plays single steps of it. parseSolution turns
 * tokens into runs of held keys, while appendStep and formatRuns build such runs from recorded
 * steps and print them. playStep drives the real game one step with the given keys. A run counts
 * consecutive identical steps, but an Enter step always stays a one-step run of its own.
 */
#include "LevelSolution.h"

#include "AudioDriver.h"
#include "Core.h"
#include "Device.h"
#include "Game.h"
#include "Harness.h"

#include <SDL/SDL.h>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace levelset
{

Solution parseSolution(const std::string& text)
{
    Solution solution;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Comment lines are skipped. Only one that starts exactly with "# total:" sets total, from
        // the number after it: "# total: 1234" gives 1234, and strtol skips the space and gives 0
        // when no digits follow.
        if (!line.empty() && line[0] == '#')
        {
            const std::string tag = "# total:";
            if (line.compare(0, tag.size(), tag) == 0)
            {
                solution.total = std::strtol(line.c_str() + tag.size(), nullptr, 10);
            }
            continue;
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word)
        {
            Run run;
            size_t i = 0;
            // Leading letters set keys until the first digit, and the rest of the token is the
            // count: "CL1" gives Ctrl with left for one step.
            for (; i < word.size() && !std::isdigit(static_cast<unsigned char>(word[i])); ++i)
            {
                switch (word[i])
                {
                case 'R':
                    run.keys.right = true;
                    break;
                case 'L':
                    run.keys.left = true;
                    break;
                case 'D':
                    run.keys.down = true;
                    break;
                case 'U':
                    run.keys.up = true;
                    break;
                case 'C':
                    run.keys.ctrl = true;
                    break;
                case 'A':
                    run.keys.alt = true;
                    break;
                case 'E':
                    run.keys.enter = true;
                    break;
                // A '.' is accepted but sets no key, so ".5" is five steps with nothing held.
                case '.':
                    break;
                default:
                    // Parsing stops at the first bad token, and the runs read before it stay in
                    // the result.
                    solution.error = "unknown key in token " + word;
                    return solution;
                }
            }
            // A token without digits, such as "E", is one step. atoi stops at the first non-digit,
            // so "R3x" counts 3.
            run.steps = i < word.size() ? std::atoi(word.c_str() + i) : 1;
            // A count of zero, as in "R0", is refused.
            if (run.steps <= 0)
            {
                solution.error = "bad count in token " + word;
                return solution;
            }
            solution.runs.push_back(run);
        }
    }
    return solution;
}

void appendStep(std::vector<Run>& runs, const Keys& keys)
{
    // Enter steps never merge, so each is written as a lone "E" and read back as one step. Any
    // other step extends the last run when it holds the same keys.
    if (!runs.empty() && runs.back().keys == keys && !keys.enter)
    {
        ++runs.back().steps;
        return;
    }
    runs.push_back(Run{keys, 1});
}

std::string formatRuns(const std::vector<Run>& runs)
{
    std::string out;
    int column = 0;
    for (const Run& run : runs)
    {
        std::string token = run.keys.text();
        // Enter tokens carry no count, and parseSolution reads a bare token as one step.
        if (!run.keys.enter)
        {
            token += std::to_string(run.steps);
        }
        // The +1 is the separating space. A token that would take the line past 100 columns starts
        // a new line without a leading space.
        if (column + token.size() + 1 > 100)
        {
            out += "\n";
            column = 0;
        }
        else if (column > 0)
        {
            out += " ";
            ++column;
        }
        out += token;
        column += static_cast<int>(token.size());
    }
    // The text always ends in a newline, even when there are no runs.
    return out + "\n";
}

void playStep(const Keys& keys)
{
    // Enter goes in as a press before processEvents, so it arrives among this step's events.
    if (keys.enter)
    {
        Harness::press(SDLK_RETURN);
    }
    Core::getAudioDriver()->update();
    Core::getDevice()->processEvents();
    // SDL's key state array is written directly, after the events, so this step sees exactly these
    // keys. Right Ctrl and right Alt are cleared so that only the left ones count.
    Uint8* state = SDL_GetKeyState(nullptr);
    state[SDLK_RIGHT] = keys.right;
    state[SDLK_LEFT] = keys.left;
    state[SDLK_DOWN] = keys.down;
    state[SDLK_UP] = keys.up;
    state[SDLK_LCTRL] = keys.ctrl;
    state[SDLK_RCTRL] = 0;
    state[SDLK_LALT] = keys.alt;
    state[SDLK_RALT] = 0;
    // The modifier state is made to match the key array, with left Ctrl and left Alt only.
    int mods = KMOD_NONE;
    mods |= keys.ctrl ? KMOD_LCTRL : 0;
    mods |= keys.alt ? KMOD_LALT : 0;
    SDL_SetModState(static_cast<SDLMod>(mods));
    // Once Core::isRunning is false, a step only updates the sound and pumps events.
    if (Core::isRunning())
    {
        Core::getGame()->update();
    }
}

} // namespace levelset
