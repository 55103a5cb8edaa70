#pragma once

#include <string>
#include <vector>

// Replaces several files of one folder as one step: after a crash, a kill or a full disk at any
// moment, the next start sees either every old file or every new one (a profile and the hash that
// guards it, say). Each new file is written and flushed beside its target as target + ".new";
// then a journal naming the targets (SaveJournal) is put in place by one rename, the point of no
// return; then the new files are renamed over their targets and the journal is removed.
// SaveRecovery, at the next start, finishes a save whose journal is in place and drops the pieces
// of one that never reached it.
// A target that is a link to a plain file (a player's file kept in a folder of their own) is saved
// into that file and the link stays: the new file is written beside the file the link leads to,
// under a name with the game's mark (stagedBeside), so that its rename never crosses file systems.
// A link that leads anywhere else is replaced.
class FileTransaction
{
  public:
    // The journal of the files in `folder` (a path ending in '/'). An earlier save of this run
    // whose journal is still in place is finished first; while it cannot be, this one cannot stage.
    explicit FileTransaction(const std::string& folder);
    // Drops whatever was staged and not committed.
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Writes the new contents of target (a file directly in the folder, by its full path) beside
    // it, or beside the file its link leads to. False, with the reason in error(), when that
    // failed, or when an earlier save that could not be finished still waits: the transaction then
    // cannot commit.
    bool stage(const std::string& target, const std::string& contents);
    // Where the staged contents of a target lie until the commit, or "" when it is not staged.
    std::string stagedFile(const std::string& target) const;
    // Where the contents of a target that is no link are staged.
    static std::string stagedPath(const std::string& target);
    // Where the contents saved through a link into file are staged: beside it, under the game's mark.
    static std::string stagedBeside(const std::string& file);

    // Puts every staged file in place. True only when every one is in place. False, with the
    // reason in error(), when the save did not happen: then every target is as it was, unless a
    // rename failed after the journal was in place, which error() then says; that journal keeps
    // the save for a later start.
    bool commit();
    const std::string& error() const;

    // The files the game itself writes in its data folder, through FileWriter::replace or a
    // transaction: "config.ini", "hashes.ini", "users.ini", "user_<name>.ini" (also "user_.ini", saved
    // when a level is finished without a profile) and the journal.
    // Only these may be staged, named in a journal, or cleaned up at start-up.
    static bool isGameFile(const std::string& name);

    // The journal's file name in the folder.
    static const char* const journalName;

  private:
    struct Entry
    {
        std::string name;   // the target's name in the folder
        std::string staged; // where its new contents wait
        std::string file;   // what the rename replaces: the target, or the file its link leads to
        std::string digest; // of the staged contents
    };

    void abandon();

    std::string folder;
    std::vector<Entry> entries;
    bool broken;
    bool committed;
    std::string why;
};
