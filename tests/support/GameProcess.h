#pragma once

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>

// How one run of the real game is set up. Whatever is left empty the game takes from the test
// program as it is: its environment, standard streams, session and signal dispositions.
struct GameLaunch
{
    std::string binary = QUARROW_BINARY;
    // The working folder, which holds the game's data.
    std::string work;
    // DISPLAY, XDG_DATA_HOME, SDL_VIDEODRIVER, SDL_AUDIODRIVER, LD_PRELOAD, ASAN_OPTIONS.
    std::string display;
    std::string dataHome;
    std::string videoDriver;
    std::string audioDriver;
    std::string preload;
    std::string sanitizerOptions;
    // Further variables, set after those above: a name given here wins.
    std::map<std::string, std::string> environment;
    // A file that takes the game's standard error.
    std::string standardError;
    // The game runs in a session of its own on a pseudo-terminal, its standard input and output,
    // as from a terminal window (see GameProcess::closeTerminal).
    bool terminal = false;
    // A hang-up ends the game as it does one started from a shell, whatever the test runner ignores.
    bool hangUpEnds = false;
    // Runs in the game's process just before the game starts (in its working folder).
    std::function<void()> inChild;
};

// One run of the real game binary, started as its GameLaunch says. A game still running when the
// object goes is killed.
class GameProcess
{
  public:
    explicit GameProcess(const GameLaunch& launch);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // False when no process (or no pseudo-terminal) could be made.
    bool launched() const { return made; }
    // True once the game has ended, or when it never started; its status is kept.
    bool ended();
    // True once the game has a handler of its own for the signal (its /proc status says it
    // catches it), and so no longer ends by the signal's default action.
    bool catches(int number);
    // Sends the signal to a game that has not ended.
    void signal(int number);
    // The terminal window closes: the game's session gets the hang-up.
    void closeTerminal();
    // Waits until the game ends by itself, at most `seconds`; otherwise kills it and returns false.
    // True at once when it never started.
    bool waitForExit(int seconds);
    // The status waitpid gave once the game ended, -1 before.
    int status() const { return waitStatus; }

  private:
    pid_t pid;
    bool made;
    int waitStatus;
    int terminalMaster;
};
