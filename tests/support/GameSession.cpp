#include "GameSession.h"
#include "TestEnv.h"
#include "TextCount.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

GameSession::GameSession(const std::string& work, const std::string& xdg,
                         const std::map<std::string, std::string>& environment, const std::string& binary,
                         const std::function<void()>& inChild)
    : log(xdg + "/vormel/Quarrow/log.txt"), probe(xdg + "/steps"), keyboard(nullptr)
{
    if (display.name().empty())
        return;
    // The game starts its log afresh only once it runs: a last run's "game started" must not be
    // taken for this one's.
    unlink(log.c_str());
    unlink(probe.c_str());
    GameLaunch launch;
    launch.binary = binary;
    launch.work = work;
    launch.display = display.name();
    launch.dataHome = xdg;
    launch.audioDriver = "dummy";
    // Leaks are checked by the in-process tests; here the GL driver unloaded at exit would leave an
    // unattributable report that turns the exit status into 1. The step probe is preloaded ahead of
    // the sanitizer's runtime, which is fine for it.
    launch.sanitizerOptions = "detect_leaks=0:verify_asan_link_order=0";
    launch.preload = QUARROW_STEP_PROBE_LIB;
    launch.environment = environment;
    launch.environment.emplace("QUARROW_STEP_PROBE", probe);
    launch.inChild = inChild;
    game = std::make_unique<GameProcess>(launch);
}

GameSession::~GameSession()
{
    game.reset();
    if (keyboard != nullptr)
        XCloseDisplay(keyboard);
}

bool GameSession::start()
{
    if (ended() || !logHas("Core: game started"))
        return false;
    const std::string command = "DISPLAY=" + display.name() +
                                " timeout 60 xdotool search --sync --limit 1 --name '^Quarrow 1.0$' 2>/dev/null";
    FILE* search = popen(command.c_str(), "r");
    char line[64] = {0};
    if (search == nullptr)
        return false;
    const bool found = fgets(line, sizeof line, search) != nullptr;
    pclose(search);
    window = std::string(line).substr(0, std::string(line).find('\n'));
    if (!found || window.empty())
        return false;
    // The pointer on the window gives it the keyboard (there is no window manager to ask).
    xdotool("mousemove --window " + window + " 100 100");
    xdotool("windowfocus " + window);
    keyboard = XOpenDisplay(display.name().c_str());
    pause(1000);
    return keyboard != nullptr;
}

void GameSession::sendKey(const std::string& name, bool down)
{
    if (keyboard == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(keyboard, XStringToKeysym(name.c_str()));
    if (code == 0)
        return;
    XTestFakeKeyEvent(keyboard, code, down ? True : False, CurrentTime);
    XSync(keyboard, False);
}

bool GameSession::xdotool(const std::string& arguments) const
{
    const std::string command = "DISPLAY=" + display.name() + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void GameSession::keys(const std::string& names)
{
    for (size_t at = 0; at < names.size();)
    {
        const size_t space = names.find(' ', at);
        const std::string name = names.substr(at, space == std::string::npos ? std::string::npos : space - at);
        // Held through one step, as a finger would: the player's moves read the held keys, not the
        // presses. Released before the next one, so no step is long enough for a key repeat.
        const unsigned long long before = steps();
        sendKey(name, true);
        waitForSteps(before + 1);
        sendKey(name, false);
        waitForSteps(before + 3);
        // Enter and Escape open pages and screens. The first picture of one can keep the software
        // renderer busy for a while (new shaders), and a key typed meanwhile would land in the
        // same step as the one that opened it, and be read before the new page takes keys.
        pause(name == "Return" || name == "Escape" ? 1000 : 190);
        at = space == std::string::npos ? names.size() : space + 1;
    }
}

void GameSession::tap(const std::string& name, int steps)
{
    const unsigned long long before = this->steps();
    sendKey(name, true);
    waitForSteps(before + 3);
    sendKey(name, false);
    waitForSteps(before + static_cast<unsigned long long>(steps));
}

unsigned long long GameSession::steps() const
{
    unsigned long long count = 0;
    const int in = open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    if (pread(in, &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count))
        count = 0;
    close(in);
    return count;
}

void GameSession::waitForSteps(unsigned long long count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (steps() < count && !ended() && std::chrono::steady_clock::now() < end)
        pause(2);
}

bool GameSession::holdUntil(const std::string& key, const std::string& path, const std::string& text,
                            int seconds)
{
    sendKey(key, true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < end)
    {
        pause(50);
        found = readFile(path).find(text) != std::string::npos;
    }
    sendKey(key, false);
    return found;
}

bool GameSession::logHas(const std::string& text, int times, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (countOf(readFile(log), text) >= times)
            return true;
        // A game that has ended writes nothing more.
        if (ended())
            return countOf(readFile(log), text) >= times;
        pause(50);
    }
    return false;
}

bool GameSession::ended()
{
    return game == nullptr || game->ended();
}

int GameSession::terminate(int signal, int seconds)
{
    if (game != nullptr)
        game->signal(signal);
    return waitForExit(seconds);
}

int GameSession::waitForExit(int seconds)
{
    if (game == nullptr || !game->waitForExit(seconds) || game->status() == -1)
        return -1;
    const int status = game->status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string GameSession::logText() const
{
    return readFile(log);
}
