// The online high scores against a real HTTP server on 127.0.0.1: the table as answered, the
// submission the server receives, the message screens and every way a transfer can fail.
#include "Highscore.h"
#include "AddressSanitizer.h"
#include "AudioDriver.h"
#include "Core.h"
#include "Crypt.h"
#include "Entity_Player.h"
#include "Game.h"
#include "GlRecorder.h"
#include "Harness.h"
#include "HighscoreEntry.h"
#include "HttpFixture.h"
#include "Level.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Sound.h"
#include "SoundProbe.h"
#include "TextCount.h"
#include "UserManager.h"

#include <GL/gl.h>
#include <SDL/SDL_mixer.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

#if QUARROW_ADDRESS_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace
{

// Written out here so a changed salt in the game shows up as a wrong signature.
const char* const SALT = "7Qm=)x!2(Lp+9Rw=Kd(Tz)4Nv+Hs!bY8";

const std::vector<std::string> CONNECTION_ERROR = {"quarrow couldn't connect to the internet",
                                                   "please check your internet connection",
                                                   "and your firewall settings!", "ok"};

std::map<std::string, std::string> threeLevels()
{
    const std::string level = "5 3\ntileset1\nTitle_Music.ogg\n#####\n#p.x#\n#####\n0\n";
    return {{"levels.ini", "levels/tutorial/one.txt\nlevels/easy/two.txt\nlevels/easy/three.txt\n"},
            {"levels/tutorial/one.txt", level},
            {"levels/easy/two.txt", level},
            {"levels/easy/three.txt", level},
            {"credits.txt", "Quarrow\n"}};
}

// Queued now, drained by the next event pump: the message screen's own.
void pushKey(SDLKey key)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Drops every event still queued, such as a key pushed for a screen that did not come.
void dropPendingEvents()
{
    SDL_Event event;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0)
    {
    }
}

// The texts drawn over the last dark overlay that covers the whole window: a message screen's.
std::vector<std::string> textsOnTop(const std::vector<RecordedQuad>& quads)
{
    SDL_Surface* screen = SDL_GetVideoSurface();
    size_t from = 0;
    for (size_t i = 0; i < quads.size(); ++i)
    {
        const RecordedQuad& quad = quads[i];
        const RecordedVertex& c = quad.corners.front();
        if (c.r == 0.0f && c.a > 0.89f && c.a < 0.91f && quad.right() - quad.left() >= screen->w - 1 &&
            quad.bottom() - quad.top() >= screen->h - 1)
        {
            from = i + 1;
        }
    }
    return textsOf(quads, from);
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

long msSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// The bytes in live heap blocks now. Under AddressSanitizer this is its allocator's own count:
// freed blocks wait in its quarantine and stay resident, so the resident size cannot show memory
// given back.
size_t liveHeapBytes()
{
#if QUARROW_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The process's peak resident size so far (VmHWM).
size_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 6, "VmHWM:") == 0)
        {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// The most rows an answer up to the 8 MiB limit can hold: a count line, then rows of an empty
// name and an empty score ("\t\n"), 8 MiB in all.
const size_t EMPTY_ROW_COUNT = (8 * 1024 * 1024 - 8) / 2;

std::string emptyRowsAnswer()
{
    std::string answer = std::to_string(EMPTY_ROW_COUNT) + "\n";
    answer.reserve(8 * 1024 * 1024);
    for (size_t i = 0; i < EMPTY_ROW_COUNT; ++i)
    {
        answer += "\t\n";
    }
    return answer;
}

bool isPlaying(Mix_Chunk* chunk)
{
    for (int i = 0; i < AudioDriver::CHANNEL_COUNT; ++i)
    {
        if (Mix_Playing(i) && Mix_GetChunk(i) == chunk)
        {
            return true;
        }
    }
    return false;
}

// The game in three small levels, pointed at a server of the test's own. Transfers give up after
// 400 ms, so a silent server costs little.
struct Online
{
    HttpFixture server;
    Harness harness;
    Game* game;
    Highscore* highscore;

    Online()
        : harness((server.useForHighscores(), setenv("QUARROW_HIGHSCORE_TIMEOUT_MS", "400", 1),
                   makeWorkDir(threeLevels()))),
          game(Core::getGame()), highscore(game->getHighscore())
    {
    }

    // The profile "Ann7" with best scores 1200 (level 0) and 34 (level 2), playing level 1 with
    // 56 points so far: the score sent is 1200 + 34 + 56.
    void playLevelOneAsAnn()
    {
        UserManager* users = game->getUserManager();
        users->createUser("Ann7");
        users->loadUser("Ann7");
        users->setScore(0, 1200);
        users->setScore(1, 999); // the current level's stored best does not count
        users->setScore(2, 34);
        game->initLevel(1);
        game->setState(Game::STATE_PLAY, true);
        game->getPlayer()->addScore(56);
        harness.step(110); // past the start-up fade, for the screenshots
    }

    // Enters the high scores as the menu does and returns what GL received meanwhile.
    std::vector<RecordedQuad> openTable()
    {
        return recordQuads([this] { game->setState(Game::STATE_HIGHSCORES, true); });
    }

    std::vector<std::pair<std::string, int32_t>> rows() const
    {
        std::vector<std::pair<std::string, int32_t>> result;
        for (const HighscoreEntry& entry : highscore->getEntries())
        {
            result.emplace_back(std::string(highscore->getName(entry)), entry.score);
        }
        return result;
    }
};

} // namespace

TEST(Highscore, TableAnswersGiveTheirRowsInOrder)
{
    using Rows = std::vector<std::pair<std::string, int32_t>>;
    struct Case
    {
        std::string answer;
        Rows rows;
    };
    const Rows annBob = {{"ann", 300}, {"bob", 250}};
    // More rows than fit above the "ok" button: every one is drawn all the same, the last ones
    // over and below it.
    std::string fifteen = "15\n";
    Rows fifteenRows;
    for (int i = 0; i < 15; ++i)
    {
        fifteen += "p" + std::to_string(i) + "\t" + std::to_string(100 - i) + "\n";
        fifteenRows.emplace_back("p" + std::to_string(i), 100 - i);
    }
    const std::vector<Case> cases = {
        {"0\n", {}},
        {"2\nann\t300\nbob\t250\n", annBob},
        {"2\r\nann\t300\r\nbob\t250\r\n", annBob},
        {"5\nann\t300\n", {{"ann", 300}}},
        {"1\nann\t300\nbob\t250\ncid\t100\n", {{"ann", 300}}},
        {"2\nann\t300\nbob\t250", annBob},
        {"  3\nzed\t-5\n100%\t7\n%s%n%d\t1\n", {{"zed", -5}, {"100%", 7}, {"%s%n%d", 1}}},
        {"<html>\nann\t300\n</html>\n", {}},
        {"-2\nann\t300\n", {}},
        {fifteen, fifteenRows},
    };
    Online online;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        online.server.answer(c.answer);
        const std::vector<std::string> connecting = textsOf(online.openTable());
        EXPECT_TRUE(contains(connecting, "connecting...")) << connecting.size();
        EXPECT_EQ(online.game->getState(), Game::STATE_HIGHSCORES);
        EXPECT_EQ(online.rows(), c.rows);

        std::vector<std::string> drawn = {"highscore"};
        // A row that starts below the window is clipped away by GL, so it cannot be seen here.
        for (size_t i = 0; i < c.rows.size() && 150 + 45 * i < 768; ++i)
        {
            drawn.push_back(c.rows[i].first);
            drawn.push_back(std::to_string(c.rows[i].second));
        }
        drawn.push_back("ok");
        EXPECT_EQ(textsOf(recordQuads([&] { online.highscore->draw(); })), drawn);
    }
    const std::vector<std::string> targets = online.server.targets();
    ASSERT_EQ(targets.size(), cases.size());
    for (const std::string& target : targets)
    {
        EXPECT_EQ(target, "/api/highscore/?app_id=1");
    }
    EXPECT_NE(online.server.heads()[0].find("\r\nHost: " + online.server.host() + "\r\n"), std::string::npos)
        << online.server.heads()[0];
}

TEST(Highscore, HostileTableAnswersAreReadSafely)
{
    Online online;
    // Bytes of any value, a score that is no number, and one far beyond 32 bits.
    online.server.answer(std::string("3\nan\0n\t5\nbob\t-\ncid\t99999999999\n", 31));
    online.openTable();
    using Rows = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(online.rows(), (Rows{{std::string("an\0n", 4), 5}, {"bob", 0}, {"cid", INT32_MAX}}));

    // A name longer than a printed line (255 characters) is drawn as far as the window shows it.
    online.server.answer("1\n" + std::string(400, 'n') + "\t1\n");
    online.openTable();
    ASSERT_EQ(online.rows().size(), 1u);
    const std::vector<std::string> drawn = textsOf(recordQuads([&] { online.highscore->draw(); }));
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].find_first_not_of('n'), std::string::npos);
    EXPECT_EQ(drawn.back(), "ok");
}

// A large table as a real server sends it: names as long as the name entry makes them, ten-digit
// scores and CR LF line ends, 2.6 MB in all. Every row is kept in order, the first ones are drawn,
// and a step of the table screen takes no longer than with a short table.
TEST(Highscore, AHundredThousandRowsAreAllKept)
{
    using Rows = std::vector<std::pair<std::string, int32_t>>;
    const int count = 100000;
    std::string answer = std::to_string(count) + "\r\n";
    Rows expected;
    for (int i = 0; i < count; ++i)
    {
        const std::string number = std::to_string(i);
        expected.emplace_back("Player" + std::string(7 - number.size(), '0') + number, 2000000000 - 7 * i);
        answer += expected.back().first + "\t" + std::to_string(expected.back().second) + "\r\n";
    }
    ASSERT_EQ(answer.size(), 2600008u);

    Online online;
    online.harness.step(); // past the start-up frame
    online.server.answer(answer);
    pushKey(SDLK_RETURN); // closes a connection-error screen, should one come
    const auto before = std::chrono::steady_clock::now();
    online.openTable();
    const long openMs = msSince(before);
    dropPendingEvents();
    ASSERT_EQ(online.game->getState(), Game::STATE_HIGHSCORES);
    const Rows rows = online.rows();
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows.front(), (std::pair<std::string, int32_t>{"Player0000000", 2000000000}));
    EXPECT_EQ(rows[50000], (std::pair<std::string, int32_t>{"Player0050000", 1999650000}));
    EXPECT_EQ(rows.back(), (std::pair<std::string, int32_t>{"Player0099999", 1999300007}));
    EXPECT_TRUE(rows == expected);
    EXPECT_LT(openMs, 10000) << "fetching and reading the table";

    // The window shows the first fourteen rows; the others lie below it.
    std::vector<std::string> drawn = {"highscore"};
    for (size_t i = 0; i < 14; ++i)
    {
        drawn.push_back(expected[i].first);
        drawn.push_back(std::to_string(expected[i].second));
    }
    drawn.push_back("ok");
    EXPECT_EQ(textsOf(recordQuads([&] { online.highscore->draw(); })), drawn);

    // The quickest of five steps (update, draw, swap), each after the GL work queued before it.
    long stepMs = 1000000;
    for (int step = 0; step < 5; ++step)
    {
        glFinish();
        const auto stepStart = std::chrono::steady_clock::now();
        online.harness.step();
        glFinish();
        stepMs = std::min(stepMs, msSince(stepStart));
    }
    EXPECT_LT(stepMs, 200) << "one step of the table screen";
    EXPECT_EQ(online.game->getState(), Game::STATE_HIGHSCORES);
    EXPECT_FALSE(online.harness.saveScreenshot("highscore_100000_rows").empty());
}

// Answers no real server sends: a stream without end in sight, past the 8 MiB read of an answer,
// lines that once made a row each, named by the whole rest of the answer, or four million empty
// rows. Each shows the whole rows that arrived up to the limit (never the connection error, and
// never a row cut short), keeps no transfer buffer, stays within a bounded memory, lets the menu
// answer again, and its table is drawn quickly. Reaching the limit is logged once.
TEST(Highscore, HostileAnswersStayBounded)
{
    using Rows = std::vector<std::pair<std::string, int32_t>>;
    const size_t cap = 8 * 1024 * 1024;
    const std::string limitLine = "Highscore: answer longer than 8388608 bytes, the rest is not read";
    // Rows of 200-character names up to exactly the limit; the last one, without its line end,
    // ends on the limit's last byte.
    std::string atCap = "99999\n";
    Rows atCapRows;
    while (atCap.size() + 300 < cap)
    {
        atCapRows.emplace_back(std::string(200, 'n'), static_cast<int32_t>(atCapRows.size()));
        atCap += atCapRows.back().first + "\t" + std::to_string(atCapRows.back().second) + "\n";
    }
    const std::string lastName(cap - atCap.size() - 3, 'z');
    atCap += lastName + "\t12";
    ASSERT_EQ(atCap.size(), cap);
    Rows atCapAndLast = atCapRows;
    atCapAndLast.emplace_back(lastName, 12);
    std::string oneTab = "20000\n";
    for (int i = 0; i < 20000; ++i)
    {
        oneTab += "a\n";
    }
    oneTab += "\t7\n";
    // The stream's rows are 9 bytes; the one the limit cuts after "ann\t30" is left out.
    const std::string streamHead = "2000000\n";
    const Rows streamRows((cap - streamHead.size()) / 9, {"ann", 3000});
    ASSERT_NE((cap - streamHead.size()) % 9, 0u);
    const std::string emptyRows = emptyRowsAnswer();
    ASSERT_EQ(emptyRows.size(), cap);
    const Rows emptyRowsRows(EMPTY_ROW_COUNT, {"", 0});
    // The game stays under 400 MB with any answer, some 150 MB of it at rest. A table may take
    // 96 MiB more at its peak: its 8 MiB answer and some 20 bytes a row for the most rows an
    // answer holds, with the sanitizers' shadow and quarantine on top. A name and a list node per
    // row came to over 300 MB of live heap for the empty rows, and more resident.
    const size_t tableBound = 96u << 20;

    Online online;
    // The full time-out: only a size limit ends the stream early.
    unsetenv("QUARROW_HIGHSCORE_TIMEOUT_MS");
    online.harness.step(); // past the start-up frame
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        bool cut;
        const Rows& rows;
    };
    const Rows lineWithoutTab = {{"ann", 0}};
    const Rows realTable = {{"ann", 300}, {"bob", 250}};
    const Rows none;
    const std::vector<Case> cases = {
        {"16 MB stream", [&] { online.server.stream("ann\t3000\n", 16 << 20, streamHead); }, true,
         streamRows},
        {"exactly 8 MiB", [&] { online.server.answer(atCap); }, false, atCapAndLast},
        {"one byte past 8 MiB", [&] { online.server.answer(atCap + "3"); }, true, atCapRows},
        {"20000 lines and one tab", [&] { online.server.answer(oneTab); }, false, none},
        {"a line without a tab", [&] { online.server.answer("3\nann\t\n5\nbob\t1\n"); }, false,
         lineWithoutTab},
        {"a real table", [&] { online.server.answer("2\nann\t300\nbob\t250\n"); }, false, realTable},
        {"4 million empty rows", [&] { online.server.answer(emptyRows); }, false, emptyRowsRows},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange();
        const int logged = countOf(online.harness.logText(), limitLine);
        pushKey(SDLK_RETURN); // closes a connection-error screen, should one come
        const size_t peakBefore = peakResidentBytes();
        const size_t liveBefore = liveHeapBytes();
        const auto before = std::chrono::steady_clock::now();
        const std::vector<RecordedQuad> quads = online.openTable();
        const long openMs = msSince(before);
        const size_t peakGrowth = peakResidentBytes() - peakBefore;
        const size_t kept = liveHeapBytes() - std::min(liveHeapBytes(), liveBefore);
        dropPendingEvents();
        EXPECT_LT(peakGrowth, tableBound) << "peak resident growth";
        EXPECT_LT(kept, tableBound) << "live heap growth";
        EXPECT_NE(textsOnTop(quads), CONNECTION_ERROR);
        EXPECT_EQ(online.game->getState(), Game::STATE_HIGHSCORES);
        EXPECT_LT(openMs, 10000) << "fetching and reading the answer";
        const Rows rows = online.rows();
        EXPECT_TRUE(rows == c.rows) << rows.size() << " rows of " << c.rows.size() << ", the last one "
                                    << (rows.empty() ? std::string() : rows.back().first.substr(0, 20))
                                    << (rows.empty() ? 0 : rows.back().second);
        EXPECT_LE(Highscore::responseCapacity(), std::string().capacity());
        EXPECT_EQ(countOf(online.harness.logText(), limitLine), logged + (c.cut ? 1 : 0));

        // The quickest of five frames, each without the GL work queued before it: a few
        // milliseconds, and far from the hundreds that thousands of rows take on a loaded machine.
        long frameMs = 1000000;
        for (int frame = 0; frame < 5; ++frame)
        {
            glFinish();
            const auto frameStart = std::chrono::steady_clock::now();
            online.highscore->draw();
            glFinish();
            frameMs = std::min(frameMs, msSince(frameStart));
        }
        EXPECT_LT(frameMs, 200) << "one frame of the table";

        // The menu takes keys again.
        online.game->setState(Game::STATE_MENU, true);
        online.harness.step(2);
        MenuItem* page = online.game->getMenu()->getCurrentPage();
        const MenuItem* selected = page->getSelectedChild();
        online.harness.press(SDLK_DOWN);
        online.harness.step();
        EXPECT_NE(page->getSelectedChild(), selected);
        online.harness.press(SDLK_UP);
        online.harness.step();
    }
}

TEST(Highscore, TableShownAndClosedByEnterOrEscape)
{
    Online online;
    online.server.answer("3\nann\t300\nbob\t250\nCid42\t17\n");
    online.harness.step(); // past the start-up frame
    online.game->setState(Game::STATE_HIGHSCORES, true);
    online.harness.step();
    ASSERT_EQ(online.game->getState(), Game::STATE_HIGHSCORES);
    online.harness.step(30);
    const std::string shot = online.harness.saveScreenshot("highscore_table");
    EXPECT_FALSE(shot.empty());
    // Each row lies on a light band; below the third row the picture is only dimmed.
    SDL_Surface* window = SDL_GetVideoSurface();
    auto brightness = [&](int x, int y)
    {
        const uint32_t rgb = online.harness.pixel(x * window->w / 1024, y * window->h / 768);
        return ((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255);
    };
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_GT(brightness(700, 155 + 45 * row), brightness(700, 300) + 20) << row;
    }
    EXPECT_LT(brightness(700, 155 + 45 * 3), brightness(700, 155) - 20) << "no fourth row";

    // Closing gives the table's memory back, even that of four million rows (some 60 MB).
    // The full time-out: 8 MiB can take longer than the short one under the sanitizers.
    unsetenv("QUARROW_HIGHSCORE_TIMEOUT_MS");
    online.server.answer(emptyRowsAnswer());
    for (SDLKey closing : {SDLK_RETURN, SDLK_ESCAPE})
    {
        const size_t before = liveHeapBytes();
        pushKey(SDLK_RETURN); // closes a connection-error screen, should one come
        online.game->setState(Game::STATE_HIGHSCORES, true);
        dropPendingEvents();
        ASSERT_EQ(online.game->getState(), Game::STATE_HIGHSCORES);
        EXPECT_EQ(online.highscore->getEntries().size(), EMPTY_ROW_COUNT);
        EXPECT_GT(liveHeapBytes(), before + (16u << 20)) << "the table is held while shown";
        online.harness.press(closing);
        online.harness.step();
        EXPECT_EQ(online.game->getState(), Game::STATE_MENU) << closing;
        EXPECT_TRUE(online.highscore->getEntries().empty());
        EXPECT_LT(liveHeapBytes(), before + (1u << 20)) << "the table's memory is given back";
    }
}

TEST(Highscore, RefusalsShowServerErrorAndReturnToTheMenu)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"!database is down", "database is down"},
        {"!100% full, %s %n", "100% full, %s %n"},
        {"!", ""},
        {"", ""},
    };
    Online online;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        online.server.answer(c.first);
        pushKey(SDLK_RETURN);
        const std::vector<std::string> shown = textsOnTop(online.openTable());
        if (*c.second != '\0')
        {
            EXPECT_EQ(shown, (std::vector<std::string>{"server error", c.second, "ok"}));
        }
        else
        {
            EXPECT_EQ(shown, (std::vector<std::string>{"server error", "ok"}));
        }
        EXPECT_EQ(online.game->getState(), Game::STATE_MENU);
        EXPECT_TRUE(online.rows().empty());
    }
}

TEST(Highscore, SubmissionSendsNameScoreAndSignature)
{
    Online online;
    online.playLevelOneAsAnn();
    online.harness.step();
    online.game->setState(Game::STATE_STATISTICS, false);

    online.server.answer("7");
    pushKey(SDLK_RETURN);
    std::vector<std::string> shown = textsOnTop(recordQuads([&] { online.highscore->submit(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"score submitted", "you are the # 7 on the highscore", "ok"}));
    EXPECT_EQ(online.game->getState(), Game::STATE_STATISTICS);

    const std::string hash = Crypt::md5(std::string(SALT) + "Ann7" + "1290");
    ASSERT_EQ(online.server.targets().size(), 1u);
    EXPECT_EQ(online.server.targets()[0],
              "/api/highscore/?action=submit&app_id=1&name=Ann7&score=1290&hash=" + hash);
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // The place is shown as it came, line end included; a refusal shows its text.
    online.server.answer("12\n");
    pushKey(SDLK_ESCAPE);
    shown = textsOnTop(recordQuads([&] { online.highscore->submit(); }));
    EXPECT_TRUE(contains(shown, "you are the # 12\n on the highscore"));
    online.server.answer("!bad hash");
    pushKey(SDLK_RETURN);
    shown = textsOnTop(recordQuads([&] { online.highscore->submit(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"server error", "bad hash", "ok"}));
    EXPECT_EQ(online.game->getState(), Game::STATE_STATISTICS);
    // The status is not looked at: an error page's body is the answer like any other.
    online.server.answer("9", 500);
    pushKey(SDLK_RETURN);
    shown = textsOnTop(recordQuads([&] { online.highscore->submit(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"score submitted", "you are the # 9 on the highscore", "ok"}));

    // A screenshot of the message screen over the statistics.
    online.server.answer("7");
    pushKey(SDLK_RETURN);
    online.highscore->submit();
    EXPECT_FALSE(online.harness.saveScreenshot("highscore_submitted").empty());
}

// The "submit score" buttons of the statistics and game-over screens, pressed as a player does:
// the message screen waits for its own Enter, which arrives while the server is answering.
TEST(Highscore, SubmitScoreButtonsSendAndTheirScreensStay)
{
    Online online;
    online.playLevelOneAsAnn();
    online.server.answer("3");
    online.server.onRequest([] { pushKey(SDLK_RETURN); });

    online.game->levelCompleted();
    online.harness.step();
    ASSERT_EQ(online.game->getState(), Game::STATE_STATISTICS);
    online.harness.press(SDLK_RETURN); // skips the counting
    online.harness.step(2);
    online.harness.press(SDLK_LEFT); // "submit score"
    online.harness.step();
    online.harness.press(SDLK_RETURN);
    online.harness.step();
    ASSERT_EQ(online.server.targets().size(), 1u);
    EXPECT_NE(online.server.targets()[0].find("&name=Ann7&score="), std::string::npos);
    online.harness.step(3);
    EXPECT_EQ(online.game->getState(), Game::STATE_STATISTICS);

    online.game->setState(Game::STATE_GAME_OVER, true);
    online.harness.step();
    online.harness.press(SDLK_LEFT);
    online.harness.step();
    online.harness.press(SDLK_RETURN);
    online.harness.step();
    ASSERT_EQ(online.server.targets().size(), 2u);
    EXPECT_NE(online.server.targets()[1].find("&name=Ann7&score=1290&"), std::string::npos);
    online.harness.step(3);
    EXPECT_EQ(online.game->getState(), Game::STATE_GAME_OVER);
}

TEST(Highscore, FailedTransfersShowTheConnectionErrorAndGoBack)
{
    Online online;
    online.playLevelOneAsAnn();
    online.harness.step();
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    const std::string reachable = online.server.host();
    const std::vector<Case> cases = {
        {"nobody listening",
         [] {
             setenv("QUARROW_HIGHSCORE_HOST", ("127.0.0.1:" + std::to_string(unusedLoopbackPort())).c_str(),
                    1);
         }},
        {"never answers", [&] { online.server.silent(); }},
        {"closes mid-answer", [&] { online.server.closeMidAnswer("2\nann\t3"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setenv("QUARROW_HIGHSCORE_HOST", reachable.c_str(), 1);
        c.arrange();

        pushKey(SDLK_RETURN);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(textsOnTop(online.openTable()), CONNECTION_ERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
        EXPECT_EQ(online.game->getState(), Game::STATE_MENU);
        EXPECT_TRUE(online.rows().empty());

        online.game->setState(Game::STATE_GAME_OVER, true);
        pushKey(SDLK_RETURN);
        EXPECT_EQ(textsOnTop(recordQuads([&] { online.highscore->submit(); })), CONNECTION_ERROR);
        EXPECT_EQ(online.game->getState(), Game::STATE_GAME_OVER);
    }
    EXPECT_EQ(online.server.targets().size(), 4u) << "two requests each for the silent and the broken server";

    pushKey(SDLK_RETURN);
    online.highscore->submit();
    EXPECT_FALSE(online.harness.saveScreenshot("highscore_connection_error").empty());
}

TEST(Highscore, EscapeClosesLikeEnterWithTheEnterSound)
{
    Online online;
    online.harness.step();
    Mix_Chunk* enter = chunkOf("sounds/menu_enter.wav");
    ASSERT_NE(enter, nullptr);
    online.server.answer("!closed");
    for (SDLKey closing : {SDLK_ESCAPE, SDLK_RETURN})
    {
        MixerHold still;
        Mix_HaltChannel(-1);
        pushKey(closing);
        online.highscore->submit();
        EXPECT_TRUE(isPlaying(enter)) << closing;
    }
}

TEST(Highscore, QuitWhileAMessageShowsEndsTheScreen)
{
    Online online;
    online.harness.step();
    online.server.answer("!closed");
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    online.highscore->submit();
    EXPECT_FALSE(Core::isRunning());
}

// A message screen runs in place of the main loop: at most one frame per 16 ms, and every frame
// moves the "ok" pulse on and updates the sound driver once (a fade goes on, one step a frame).
TEST(Highscore, MessageScreenFramesAreGatedAndKeepTheSoundGoing)
{
    Online online;
    online.harness.step();
    Mix_Chunk* enter = chunkOf("sounds/menu_enter.wav");
    ASSERT_NE(enter, nullptr);
    online.harness.step(); // the title music, halted above, starts again
    AudioDriver* audio = Core::getAudioDriver();
    audio->setMusicVolume(1.0f);
    audio->fadeMusic(0.01f);
    int music = -1;
    for (int i = 0; i < AudioDriver::CHANNEL_COUNT; ++i)
    {
        if (Mix_Playing(i) && Mix_GetChunk(i) != enter)
        {
            music = i;
        }
    }
    ASSERT_GE(music, 0);
    ASSERT_EQ(Mix_Volume(music, -1), 0);

    online.server.answer("!busy");
    std::thread closer(
        [&]
        {
            if (online.server.waitForRequests(1, 5000))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
            pushKey(SDLK_RETURN);
        });
    const float phaseBefore = online.highscore->getPhase();
    const unsigned int swapsBefore = online.harness.swapCount();
    const auto before = std::chrono::steady_clock::now();
    online.highscore->submit();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    closer.join();

    // One swap is the "connecting..." picture, the others are the message screen's frames.
    const int frames = static_cast<int>(online.harness.swapCount() - swapsBefore) - 1;
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, elapsed.count() / 16 + 1) << elapsed.count() << " ms";
    EXPECT_NEAR(online.highscore->getPhase() - phaseBefore, 0.003f * frames, 1e-4f);
    EXPECT_NEAR(Mix_Volume(music, -1), std::lround(0.01 * frames * MIX_MAX_VOLUME), 1) << frames;
}
