#pragma once

// Recorded solutions of the shipped levels: the held keys of every step, written compactly, and
// one step of the real game without drawing. Shared by the replay test and the recorder tool.
//
// A solution file holds comment lines starting with '#' (among them "# total: <n>", the level
// total that the statistics screen counted when the recording reached the exit) and tokens
// separated by white space. Each token is the held keys followed by a count of steps:
// R L U D arrows, C Ctrl, A Alt, '.' nothing held; "E" alone is one step with nothing held in
// which Enter is pressed (closing a cell's text). Example: "R13 CL1 .5 E R26".

#include <string>
#include <vector>

namespace levelset
{

struct Keys
{
    bool right = false;
    bool left = false;
    bool down = false;
    bool up = false;
    bool ctrl = false;
    bool alt = false;
    bool enter = false;

    bool operator==(const Keys& o) const
    {
        return right == o.right && left == o.left && down == o.down && up == o.up && ctrl == o.ctrl &&
               alt == o.alt && enter == o.enter;
    }

    std::string text() const
    {
        if (enter)
        {
            return "E";
        }
        std::string t;
        t += ctrl ? "C" : "";
        t += alt ? "A" : "";
        t += right ? "R" : "";
        t += left ? "L" : "";
        t += down ? "D" : "";
        t += up ? "U" : "";
        return t.empty() ? "." : t;
    }
};

struct Run
{
    Keys keys;
    int steps;
};

struct Solution
{
    std::vector<Run> runs;
    long total = -1; // from "# total: <n>"
    std::string error;
};

// The solution written in a file's text; error names the first token that is not one.
Solution parseSolution(const std::string& text);

// Appends one step to a run-length list.
void appendStep(std::vector<Run>& runs, const Keys& keys);

// The runs written as solution tokens, in lines of at most 100 characters.
std::string formatRuns(const std::vector<Run>& runs);

// One main-loop step of the real game with these keys held, without drawing: the sound update,
// the window's events (Enter arrives as a press), then the game controller's update. The held
// state is written after the events, so no window event can undo it.
void playStep(const Keys& keys);

} // namespace levelset
