#pragma once

#include <string>

// Finishes or gives up a save that a crash, a kill or a full disk interrupted, and removes the
// game's own leftovers of saves cut off before their journal was in place. Runs at every start
// before anything in the per-user folder is read, and before a save when an earlier save of the
// same run left its journal behind. What it decides for each case is the table at the top of
// SaveRecovery.cpp; docs/files.md says the same for players.
class SaveRecovery
{
  public:
    enum class Outcome
    {
        clear,   // no journal is left: a new save may commit
        waits,   // a journal stays that cannot be finished or read now
        blocked, // something that is not a journal stands at the journal's name
    };

    // Finishes the save the journal of folder (a path ending in '/') names, all of it or none,
    // and drops the leftovers that belong to no save. Logs what it did and what it could not do.
    static Outcome recover(const std::string& folder);

    // Whether one rename can put staged in the place of destination now: the destination's folder
    // can be written, staged lies on the same file system, and no folder stands at destination.
    // False with the reason in why.
    static bool canPutInPlace(const std::string& staged, const std::string& destination, std::string& why);
};
