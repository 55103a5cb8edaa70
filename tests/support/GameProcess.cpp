/*
 * Starts the game binary in a forked child set up as a GameLaunch says, then follows it from the
 * parent by pid alone. The constructor may first open a pseudo-terminal master, then forks; the
 * child runs startGame, which redirects its streams, sets the environment and working folder, and
 * execs the game. ended() reaps the child without blocking and sets pid to -1, which catches,
 * signal and waitForExit all depend on, while waitStatus keeps the status. The destructor kills
 * and reaps a child still running and closes the master.
 */
#include "GameProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

void setIfGiven(const char* name, const std::string& value)
{
    // An empty value leaves the variable as the test program had it.
    if (!value.empty())
        setenv(name, value.c_str(), 1);
}

// Makes `from` the descriptor `to` (and nothing else).
void moveDescriptor(int from, int to)
{
    dup2(from, to);
    if (from != to)
        close(from);
}

// In the forked child: sets up the game's process as the launch says and runs the game. The exit
// codes tell a test where a launch went wrong.
[[noreturn]] void startGame(const GameLaunch& launch, int terminalMaster, const std::string& terminalName)
{
    if (!launch.standardError.empty())
        moveDescriptor(open(launch.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (launch.hangUpEnds)
        std::signal(SIGHUP, SIG_DFL);
    if (terminalMaster >= 0)
    {
        // A session of its own, whose controlling terminal is the first one it opens.
        close(terminalMaster);
        // A session leader takes the first terminal it opens without O_NOCTTY as its controlling
        // terminal, so closing the master later sends the game's session a hang-up.
        setsid();
        const int own = open(terminalName.c_str(), O_RDWR);
        if (own < 0)
            _exit(122);
        // The slave becomes standard input and output; moveDescriptor also closes the spare
        // descriptor.
        dup2(own, 0);
        moveDescriptor(own, 1);
    }
    setIfGiven("DISPLAY", launch.display);
    setIfGiven("XDG_DATA_HOME", launch.dataHome);
    setIfGiven("SDL_VIDEODRIVER", launch.videoDriver);
    setIfGiven("SDL_AUDIODRIVER", launch.audioDriver);
    setIfGiven("LD_PRELOAD", launch.preload);
    setIfGiven("ASAN_OPTIONS", launch.sanitizerOptions);
    // Set after the named variables, so a name given here overrides them.
    for (const auto& variable : launch.environment)
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
    if (!launch.work.empty() && chdir(launch.work.c_str()) != 0)
        _exit(120);
    if (launch.inChild)
        launch.inChild();
    execl(launch.binary.c_str(), launch.binary.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails.
    _exit(121);
}

} // namespace

GameProcess::GameProcess(const GameLaunch& launch) : pid(-1), made(false), waitStatus(-1), terminalMaster(-1)
{
    std::string terminalName;
    if (launch.terminal)
    {
        // O_NOCTTY keeps the master from becoming the test program's controlling terminal, and
        // O_CLOEXEC keeps it out of the exec'd game.
        terminalMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminalMaster < 0 || grantpt(terminalMaster) != 0 || unlockpt(terminalMaster) != 0 ||
            ptsname(terminalMaster) == nullptr)
            return;
        terminalName = ptsname(terminalMaster);
    }
    // A failed fork leaves pid at -1, so made stays false and ended() reports true.
    pid = fork();
    if (pid == 0)
        startGame(launch, terminalMaster, terminalName);
    made = pid > 0;
}

GameProcess::~GameProcess()
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    closeTerminal();
}

bool GameProcess::ended()
{
    // With WNOHANG, waitpid returns the pid only once the child has ended. Clearing pid then stops
    // later calls from waiting on, or signalling, a pid the system may reuse.
    if (pid > 0 && waitpid(pid, &waitStatus, WNOHANG) == pid)
        pid = -1;
    return pid <= 0;
}

bool GameProcess::catches(int number)
{
    if (ended())
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.compare(0, 7, "SigCgt:") == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1) != 0;
    }
    return false;
}

void GameProcess::signal(int number)
{
    if (!ended())
        kill(pid, number);
}

void GameProcess::closeTerminal()
{
    if (terminalMaster >= 0)
        close(terminalMaster);
    terminalMaster = -1;
}

bool GameProcess::waitForExit(int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (pid <= 0)
        return true;
    // The time limit has passed: kill the game and reap it with a blocking wait, so status()
    // reports the SIGKILL.
    kill(pid, SIGKILL);
    waitpid(pid, &waitStatus, 0);
    pid = -1;
    return false;
}
