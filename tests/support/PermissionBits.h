#pragma once

// Root opens any file whatever its permission bits; a player does not. These make the bits hold
// for root too, by dropping the capabilities that override them, so that a test sees the refusal
// (EACCES) a player would. For any other user they change nothing.
class PermissionBits
{
  public:
    // The bits hold for the calling thread while the object lives.
    PermissionBits();
    ~PermissionBits();
    PermissionBits(const PermissionBits&) = delete;
    PermissionBits& operator=(const PermissionBits&) = delete;

    // The bits hold for every program this process starts from now on: for a forked child
    // before it runs the game.
    static void holdInPrograms();

  private:
    bool dropped;
};
