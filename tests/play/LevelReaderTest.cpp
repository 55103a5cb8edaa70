/*
 * Checks the level file reader by starting the real game through a Harness on a one-level list,
 * then loading hand-made files with Level::load and reading back the tilemap, entities, player
 * start, names and cell texts. The fixture's open must run first: it writes the working folder and
 * fetches the level. Then load turns a raised error into its message, and grid and things print
 * the result with one character per tile or entity type. The cases cover where grid characters
 * land, bad headers, cut and binary files, long head lines, cell texts, the 128-cell caps, and
 * time and memory bounds where an error must leave the previous level untouched.
 */
#include "Core.h"
#include "Entity.h"
#include "Entity_Diamond.h"
#include "Entity_Enemy1.h"
#include "Entity_Key.h"
#include "Entity_Player.h"
#include "Entity_Rock.h"
#include "Game.h"
#include "Harness.h"
#include "Level.h"
#include "TestEnv.h"
#include "ThrownMessage.h"
#include "Tile.h"
#include "Tile_Door.h"
#include "Tile_Empty.h"
#include "Tile_Exit.h"
#include "Tile_RoundWall.h"
#include "Tile_Sand.h"
#include "Tile_Wall.h"
#include "Tilemap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <typeinfo>
#include <unistd.h>

namespace
{

// A 3 by 3 ring of walls around the player, with no cell texts; once loaded, the player's cell
// shows as '.', so its grid is the wall ring with an empty middle that the size tests compare
// against.
const char* const startLevel = "3 3\ntileset1\nm.ogg\n###\n#p#\n###\n0\n";

// Every reader test runs the real game on a one-level list, then loads its own files.
class LevelReader : public ::testing::Test
{
  protected:
    // The given files plus a levels.ini listing only start.txt, so start-up loads the start level;
    // an entry for levels.ini or levels/start.txt in the argument is overwritten. The level
    // pointer is fetched only after the harness reports success.
    void open(const std::map<std::string, std::string>& levels)
    {
        std::map<std::string, std::string> files = levels;
        files["levels.ini"] = "levels/start.txt\n";
        files["levels/start.txt"] = startLevel;
        harness.reset(new Harness(makeWorkDir(files)));
        ASSERT_EQ(harness->initResult(), 0);
        level = Core::getGame()->getLevel();
    }

    // The error the reader raised, "" when it raised none.
    std::string load(const std::string& file)
    {
        // Always index 0 with music off: as the music test shows, false leaves the tune unchanged,
        // so this helper never changes it.
        return thrownMessage([&] { level->load(0, file, false); });
    }

    // One character per cell as the file would write it, rows on lines of their own.
    std::string grid() const
    {
        // Reads the live tilemap, so the size printed is the one last loaded, after the 128-cell
        // caps.
        const Tilemap* tilemap = level->getTilemap();
        std::string picture;
        for (uint16_t y = 0; y < tilemap->getHeight(); ++y)
        {
            for (uint16_t x = 0; x < tilemap->getWidth(); ++x)
            {
                // Things sit on top of tiles, so a thing's character in the file leaves the tile
                // under it printed as '.'.
                picture += cellChar(tilemap->getTile(CellPos{x, y}));
            }
            picture += '\n';
        }
        return picture;
    }

    // Each thing as its character and cell: "r@1,2 b@3,0".
    std::string things() const
    {
        std::string list;
        // firstEntity and nextEntity share one cursor kept by the level, so nothing else may walk
        // its entities inside this loop. The player is not in this list: "rbep" yields three
        // things.
        for (Entity* e = level->firstEntity(); e != nullptr; e = level->nextEntity())
        {
            const CellPos cell = e->getCell();
            list += std::string(list.empty() ? "" : " ") + thingChar(e) + "@" + std::to_string(cell.x) + "," +
                    std::to_string(cell.y);
        }
        return list;
    }

    // In pixels: cells are 64 wide and the start is a cell's centre, so cell (3, 2) gives 3*64+32
    // = 224 and 2*64+32 = 160.
    Vec2 playerStart() const { return Core::getGame()->getPlayer()->getPosition(); }

    std::unique_ptr<Harness> harness;
    Level* level = nullptr;

  private:
    static char cellChar(Tile* tile)
    {
        // Doors are matched with dynamic_cast before the exact typeid checks below, so any door
        // subclass prints '1' for colour 0 and '2' for any other colour.
        if (dynamic_cast<Tile_Door*>(tile) != nullptr)
        {
            return static_cast<Tile_Door*>(tile)->getColor() == 0 ? '1' : '2';
        }
        // The checks from here compare exact dynamic types, so a subclass of one of these tile
        // types falls through to '?'.
        if (typeid(*tile) == typeid(Tile_Empty))
        {
            return '.';
        }
        if (typeid(*tile) == typeid(Tile_Sand))
        {
            return '+';
        }
        if (typeid(*tile) == typeid(Tile_Wall))
        {
            return '#';
        }
        if (typeid(*tile) == typeid(Tile_RoundWall))
        {
            return 'O';
        }
        if (typeid(*tile) == typeid(Tile_Exit))
        {
            return 'x';
        }
        // A plain Tile is what 's' in a file makes; any other type prints '?' and so makes a grid
        // comparison fail.
        return typeid(*tile) == typeid(Tile) ? 's' : '?';
    }

    static char thingChar(Entity* e)
    {
        if (dynamic_cast<Entity_Rock*>(e) != nullptr)
        {
            return 'r';
        }
        if (dynamic_cast<Entity_Diamond*>(e) != nullptr)
        {
            return 'b';
        }
        if (dynamic_cast<Entity_Enemy1*>(e) != nullptr)
        {
            return 'e';
        }
        // Any entity not matched above prints '?'.
        return dynamic_cast<Entity_Key*>(e) != nullptr ? 'k' : '?';
    }
};

TEST_F(LevelReader, GridCharactersMayStandAnywhereButEveryTableCharacterTakesACell)
{
    const std::string head = "4 3\ntileset1\nm.ogg\n";
    // Twelve table characters for the 4 by 3 level, read in order left to right and top to bottom
    // wherever the line breaks fall.
    const std::string rows = "#+O.\n12xs\nrbep\n0\n";
    // The same twelve characters with no breaks, with spaces, with the characters 'Y', '%', a tab
    // and '!' mixed in (which are passed over), and with one '.' too many in row 0.
    open({{"levels/rows.txt", head + rows},
          {"levels/oneline.txt", head + "#+O.12xsrbep\n0\n"},
          {"levels/spaced.txt", head + "# + O .\n1 2 x s\nr b e p\n0\n"},
          {"levels/noise.txt", head + "#+O.\nY1%2xs\n\tr b!ep\n0\n"},
          {"levels/shifted.txt", head + "#+O..\n12xs\nrbep\n0\n"}});

    ASSERT_EQ(load("levels/rows.txt"), "");
    EXPECT_EQ(grid(), "#+O.\n12xs\n....\n");
    EXPECT_EQ(things(), "r@0,2 b@1,2 e@2,2");
    // Only the 'b' counts as a diamond; the 'p' at (3, 2) sets the start instead of becoming a
    // thing.
    EXPECT_EQ(level->getDiamondCount(), 1);
    EXPECT_EQ(playerStart().x, 3 * 64 + 32);
    EXPECT_EQ(playerStart().y, 2 * 64 + 32);

    for (const char* same : {"levels/oneline.txt", "levels/spaced.txt", "levels/noise.txt"})
    {
        SCOPED_TRACE(same);
        ASSERT_EQ(load(same), "");
        EXPECT_EQ(grid(), "#+O.\n12xs\n....\n");
        EXPECT_EQ(things(), "r@0,2 b@1,2 e@2,2");
    }

    // The extra '.' of row 0 becomes cell (0, 1); the last character 'p' no longer fits.
    ASSERT_EQ(load("levels/shifted.txt"), "");
    // Traced: the fifth character, the extra '.', takes (0, 1), so '1', '2', 'x' move one to the
    // right, 's' lands on (0, 2) and r, b, e take x 1 to 3; 'p' would be the 13th of 12 cells.
    EXPECT_EQ(grid(), "#+O.\n.12x\ns...\n");
    EXPECT_EQ(things(), "r@1,2 b@2,2 e@3,2");
}

TEST_F(LevelReader, TheLastStartCountsAndALevelWithoutOneKeepsThePreviousStart)
{
    // two.txt has 'p' on (0, 0), (2, 0) and (2, 1); the last, (2, 1), gives 160 by 96 pixels.
    // none.txt has none, so the start from two.txt stays.
    open({{"levels/two.txt", "3 2\nt\nm\np.p\n..p\n0\n"}, {"levels/none.txt", "2 2\nt\nm\n..\n..\n0\n"}});

    ASSERT_EQ(load("levels/two.txt"), "");
    EXPECT_EQ(playerStart().x, 2 * 64 + 32);
    EXPECT_EQ(playerStart().y, 1 * 64 + 32);

    ASSERT_EQ(load("levels/none.txt"), "");
    EXPECT_EQ(playerStart().x, 2 * 64 + 32);
    EXPECT_EQ(playerStart().y, 1 * 64 + 32);
}

TEST_F(LevelReader, ASizeOfZeroOrAMissingFileRaisesItsMessageAndKeepsTheLevel)
{
    // Zero width, zero height, a single number, a word, a negative number and an empty file all
    // raise the same message, naming the file.
    open({{"levels/w0.txt", "0 3\nt\nm\n...\n"},
          {"levels/h0.txt", "3 0\nt\nm\n...\n"},
          {"levels/one.txt", "3\nt\nm\n...\n"},
          {"levels/text.txt", "wide\nt\nm\n...\n"},
          {"levels/negative.txt", "-3 2\nt\nm\n...\n"},
          {"levels/empty.txt", ""}});
    // Taken right after start-up, so it is the start level's grid, as the last check spells out.
    const std::string before = grid();

    for (const char* file : {"levels/w0.txt", "levels/h0.txt", "levels/one.txt", "levels/text.txt",
                             "levels/negative.txt", "levels/empty.txt"})
    {
        EXPECT_EQ(load(file), "Level: " + std::string(file) + " hasn't width or height");
    }
    EXPECT_EQ(load("levels/gone.txt"), "Level: can't open the file levels/gone.txt");
    EXPECT_EQ(grid(), before);
    EXPECT_EQ(grid(), "###\n#.#\n###\n");
}

TEST_F(LevelReader, TruncatedAndBinaryFilesKeepWhatWasRead)
{
    // Fifteen bytes: the eight of the head, then seven grid bytes of which only '#', '+' and 'r'
    // are table characters; the rest are passed over, so those three take (0, 0), (1, 0) and (2,
    // 0).
    const std::string binary("3 2\nt\nm\n\x00\xff#\x80\x01+r\xfe", 15);
    // cut.txt ends after two of its six cells and the rest load empty; binhead.txt's head gives no
    // numbers; nohead.txt ends right after its size line.
    open({{"levels/cut.txt", "3 2\nt\nm\n#+"},
          {"levels/binary.txt", binary},
          {"levels/binhead.txt", std::string("\x01\x00\xff\x7f 9\n#", 7)},
          {"levels/nohead.txt", "4 1"}});

    ASSERT_EQ(load("levels/cut.txt"), "");
    EXPECT_EQ(grid(), "#+.\n...\n");
    ASSERT_EQ(load("levels/binary.txt"), "");
    EXPECT_EQ(grid(), "#+.\n...\n");
    EXPECT_EQ(things(), "r@2,0");
    EXPECT_EQ(load("levels/binhead.txt"), "Level: levels/binhead.txt hasn't width or height");
    // A file of only its size line: empty names, every cell empty.
    ASSERT_EQ(load("levels/nohead.txt"), "");
    EXPECT_EQ(level->getTileset(), "");
    EXPECT_EQ(grid(), "....\n");
    // Two game steps on the level left with empty tileset and music names.
    harness->step(2);
}

TEST_F(LevelReader, AHeadLineOfMoreThan19CharactersEndsTheReading)
{
    // long.txt's tileset line has 21 characters, while exact.txt's is short enough to be read
    // whole; the two files are otherwise alike, so only long.txt loses its grid, rock and text.
    open({{"levels/long.txt", "3 1\ntileset-name-too-long\nm.ogg\n#r#\n1\n0 0 1\nhello\n"},
          {"levels/exact.txt", "3 1\ntileset-name-19-ch\nm.ogg\n#r#\n1\n0 0 1\nhello\n"},
          {"levels/longsize.txt", "3 1                   \nt\nm.ogg\n#r#\n0\n"},
          {"levels/longmusic.txt", "3 1\nt\nmusic-name-too-long.ogg\n#r#\n0\n"}});

    ASSERT_EQ(load("levels/long.txt"), "");
    // The tileset keeps the first 19 characters; nothing after that line is read, so the grid is
    // empty and (0, 0) has no text.
    EXPECT_EQ(level->getTileset(), "tileset-name-too-lo");
    EXPECT_EQ(grid(), "...\n");
    EXPECT_EQ(things(), "");
    EXPECT_TRUE(level->getTilemap()->getMessages(CellPos{0, 0}).empty());

    ASSERT_EQ(load("levels/exact.txt"), "");
    EXPECT_EQ(level->getTileset(), "tileset-name-19-ch");
    EXPECT_EQ(grid(), "#.#\n");
    EXPECT_EQ(things(), "r@1,0");
    EXPECT_EQ(level->getTilemap()->getMessages(CellPos{0, 0}), std::vector<std::string>{"hello"});

    // A long size line still gives its numbers; a long music line ends the reading as well.
    ASSERT_EQ(load("levels/longsize.txt"), "");
    // longsize.txt pads its size line with spaces to 22 characters: width 3 still comes through,
    // but the tileset is never read.
    EXPECT_EQ(level->getTilemap()->getWidth(), 3);
    EXPECT_EQ(level->getTileset(), "");
    EXPECT_EQ(grid(), "...\n");
    ASSERT_EQ(load("levels/longmusic.txt"), "");
    // longmusic.txt: 't' is read, then its 23-character music line stops the reading before the
    // grid.
    EXPECT_EQ(level->getTileset(), "t");
    EXPECT_EQ(grid(), "...\n");
    EXPECT_EQ(things(), "");
}

TEST_F(LevelReader, TheMusicNameChangesOnlyWithMusicOn)
{
    open({{"levels/a.txt", "1 1\nt\na.ogg\n.\n0\n"}, {"levels/b.txt", "1 1\nt\nb.ogg\n.\n0\n"}});
    // With music on, the music name is taken from the file.
    level->load(0, "levels/a.txt", true);
    EXPECT_EQ(level->getMusic(), "a.ogg");
    level->load(0, "levels/b.txt", false);
    EXPECT_EQ(level->getMusic(), "a.ogg");
    level->load(0, "levels/b.txt", true);
    EXPECT_EQ(level->getMusic(), "b.ogg");
}

TEST_F(LevelReader, CellTextsKeepNumbersTheirHeaderLacksAndStopAtALongLine)
{
    // 120 characters, more than the 99 a text line keeps.
    const std::string longLine(120, 'z');
    // crlf.txt ends every line with CR LF; the CR is dropped from names and texts.
    open({{"levels/texts.txt", "3 2\nt\nm\n...\n...\n"
                               "3\n"
                               "1 1 2\n  first\n\n"
                               "2\n"
                               "third\n" +
                                   longLine + "\nlost\n0 0 1\nnever\n"},
          {"levels/crlf.txt", "2 1\r\nt\r\nm\r\n..\r\n1\r\n1 0 1\r\nline\r\n"}});

    ASSERT_EQ(load("levels/texts.txt"), "");
    const Tilemap* tilemap = level->getTilemap();
    // "2" replaces x alone: y stays 1 and k stays 2.
    EXPECT_EQ(tilemap->getMessages(CellPos{1, 1}), (std::vector<std::string>{"  first", ""}));
    // The overlong line is cut to 99 characters and is the last text read.
    EXPECT_EQ(tilemap->getMessages(CellPos{2, 1}), (std::vector<std::string>{"third", std::string(99, 'z')}));
    EXPECT_EQ(tilemap->getMessages(CellPos{0, 0}), std::vector<std::string>{});

    // A new load starts from empty lists.
    ASSERT_EQ(load("levels/texts.txt"), "");
    // Two lines again, not four: a reload does not add to the texts of the load before.
    EXPECT_EQ(tilemap->getMessages(CellPos{1, 1}).size(), 2u);

    ASSERT_EQ(load("levels/crlf.txt"), "");
    EXPECT_EQ(level->getTileset(), "t");
    EXPECT_EQ(tilemap->getMessages(CellPos{1, 0}), std::vector<std::string>{"line"});
}

TEST_F(LevelReader, AWideLevelIsCappedAt128ColumnsButCountsItsRowsInTheFileWidth)
{
    // Each file row has 200 characters, of which only the first 128 become cells; row 0 also has a
    // rock at column 150, past the cap.
    std::string rows;
    for (int y = 0; y < 10; ++y)
    {
        std::string row(200, '#');
        row[5] = '+';
        if (y == 0)
        {
            row[150] = 'r';
        }
        rows += row + "\n";
    }
    open({{"levels/wide.txt", "200 10\nt\nm\n" + rows + "0\n"}});

    ASSERT_EQ(load("levels/wide.txt"), "");
    const Tilemap* tilemap = level->getTilemap();
    EXPECT_EQ(tilemap->getWidth(), 128);
    EXPECT_EQ(tilemap->getHeight(), 10);
    // Sand in column 5 and wall in column 6 on every row holds only if each row uses up all 200 of
    // its characters; reading 128 per row would shift each later row by 72.
    for (uint16_t y = 0; y < 10; ++y)
    {
        EXPECT_EQ(typeid(*tilemap->getTile(CellPos{5, y})), typeid(Tile_Sand)) << y;
        EXPECT_EQ(typeid(*tilemap->getTile(CellPos{6, y})), typeid(Tile_Wall)) << y;
    }
    // The rock beyond the grid keeps its place and stands on no tile.
    Entity* rock = level->firstEntity();
    ASSERT_NE(rock, nullptr);
    // 150*64+32 = 9632 pixels, well right of the 128-column grid.
    EXPECT_EQ(rock->getPosition().x, 150 * 64 + 32);
    EXPECT_EQ(rock->getPosition().y, 32);
    EXPECT_FALSE(tilemap->getTile(CellPos{127, 0})->hasEntities());
    // In play it is updated with its row, stands on the outside wall and stays where it is.
    Core::getGame()->setState(Game::STATE_PLAY, false);
    harness->step(30);
    EXPECT_EQ(rock->getPosition().x, 150 * 64 + 32);
    EXPECT_EQ(rock->getPosition().y, 32);
    EXPECT_FALSE(tilemap->getTile(CellPos{127, 0})->hasEntities());
}

TEST_F(LevelReader, ATallLevelIsCappedAt128RowsAndThingsBelowStayOffTheGrid)
{
    std::string rows;
    for (int y = 0; y < 200; ++y)
    {
        // Row 127, the last one kept, has a diamond in column 1; row 150 has a rock that lies
        // below the grid.
        rows += y == 150 ? "#r.\n" : (y == 127 ? "#b.\n" : "#..\n");
    }
    open({{"levels/tall.txt", "3 200\nt\nm\n" + rows + "0\n"}});

    ASSERT_EQ(load("levels/tall.txt"), "");
    EXPECT_EQ(level->getTilemap()->getWidth(), 3);
    EXPECT_EQ(level->getTilemap()->getHeight(), 128);
    // Both things keep their file cells; only the diamond stands on a tile.
    EXPECT_EQ(things(), "b@1,127 r@1,150");
    EXPECT_TRUE(level->getTilemap()->getTile(CellPos{1, 127})->hasEntities());
    Core::getGame()->setState(Game::STATE_PLAY, false);
    harness->step(30);
    EXPECT_EQ(things(), "b@1,127 r@1,150");
}

// The peak of this process's resident memory, in kB.
long peakMemoryKb()
{
    // VmHWM is the peak resident size; stol skips the spaces after the colon and stops at " kB".
    // Without that line the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 6, "VmHWM:") == 0)
        {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// `bytes`, then zeros up to `size`: the zeros take no room on the disk.
void writeSparse(const std::string& path, const std::string& bytes, off_t size)
{
    writeFile(path, bytes);
    // truncate extends the file with zero bytes up to size.
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Texts of any length and any number each keep their own cell: a long text does not run into the
// next block's header, and blocks past the thousandth are read too.
TEST_F(LevelReader, CellTextsOfAnyLengthAndNumberEachKeepTheirCell)
{
    std::vector<std::string> longText;
    // Three blocks: 70 lines on (1, 1), then (2, 2) and (0, 0), which must still be found after
    // the long text.
    std::string longFile = "3 3\nt\nm\n...\n...\n...\n3\n1 1 70\n";
    for (int i = 0; i < 70; ++i)
    {
        longText.push_back("line " + std::to_string(i));
        longFile += longText.back() + "\n";
    }
    longFile += "2 2 1\nTWO\n0 0 2\nZERO\nzero\n";

    const int side = 40;
    std::string manyFile = "40 40\nt\nm\n";
    for (int row = 0; row < side; ++row)
    {
        manyFile += std::string(side, '.') + "\n";
    }
    // 1600 blocks, block i for cell (i % 40, i / 40), each with two lines.
    manyFile += std::to_string(side * side) + "\n";
    for (int i = 0; i < side * side; ++i)
    {
        manyFile += std::to_string(i % side) + " " + std::to_string(i / side) + " 2\ncell " +
                    std::to_string(i) + "\nend\n";
    }
    open({{"levels/long.txt", longFile}, {"levels/many.txt", manyFile}});

    ASSERT_EQ(load("levels/long.txt"), "");
    const Tilemap* tilemap = level->getTilemap();
    EXPECT_EQ(tilemap->getMessages(CellPos{1, 1}), longText);
    EXPECT_EQ(tilemap->getMessages(CellPos{2, 2}), std::vector<std::string>{"TWO"});
    EXPECT_EQ(tilemap->getMessages(CellPos{0, 0}), (std::vector<std::string>{"ZERO", "zero"}));

    ASSERT_EQ(load("levels/many.txt"), "");
    for (int i = 0; i < side * side; ++i)
    {
        const CellPos cell{static_cast<uint16_t>(i % side), static_cast<uint16_t>(i / side)};
        ASSERT_EQ(tilemap->getMessages(cell), (std::vector<std::string>{"cell " + std::to_string(i), "end"}))
            << "cell " << i;
    }
    // The load must write no log line about lines of text.
    EXPECT_EQ(harness->logText().find("lines of text"), std::string::npos);
}

TEST_F(LevelReader, BrokenHugeAndEndlessFilesLoadInBoundedTimeAndMemoryOrChangeNothing)
{
    // A diamond at (1, 0), the player at (2, 0) and a rock at (1, 1): the baseline is the walls
    // alone, two things and a start of 160 by 32 pixels.
    const std::string before = "4 2\nt\nm\n#bp#\n#r.#\n0\n";
    const std::string valid = "3 3\ntileset1\nm.ogg\n#+#\n+p+\n#b#\n";
    // 300 MiB, almost all of it zeros written sparse.
    const off_t junk = 300 * 1024 * 1024;
    std::string emptyGrid;
    // The largest grid: 128 rows of 128 empty cells.
    for (int row = 0; row < 128; ++row)
    {
        emptyGrid += std::string(128, '.') + "\n";
    }
    const struct
    {
        const char* file;
        std::function<void(const std::string&)> make;
        const char* error; // "" for a level that loads
        std::string grid;  // what a level that loads holds,
        size_t things;     // how many things,
        size_t texts;      // and the lines of text of its cell (0, 0)
    } cases[] = {
        {"levels/folder.txt", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0755), 0); },
         "Level: can't open the file levels/folder.txt", "", 0, 0},
        // An endless device is refused before a byte of it is read (a FIFO where no node can be made).
        {"levels/zero.txt",
         [](const std::string& f) {
             // Either call succeeding is enough; making a character device needs privileges that a
             // FIFO does not.
             ASSERT_TRUE(mknod(f.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 ||
                         mkfifo(f.c_str(), 0644) == 0);
         },
         "Level: can't open the file levels/zero.txt", "", 0, 0},
        {"levels/size.txt",
         [&](const std::string& f) { writeFile(f, "20x15\nt\nm\n" + std::string(300, '#')); },
         "Level: levels/size.txt hasn't width or height", "", 0, 0},
        {"levels/padded.txt", [&](const std::string& f) { writeSparse(f, valid + "0\n", junk); }, "",
         "#+#\n+.+\n#.#\n", 1, 0},
        {"levels/lost.txt", [&](const std::string& f) { writeSparse(f, "3 3\ntileset1\nm.ogg\n#", junk); },
         "", "#..\n...\n...\n", 0, 0},
        {"levels/texts.txt",
         [&](const std::string& f)
         { writeFile(f, valid + "2147483647\n0 0 2147483647\n" + std::string(2 * 1024 * 1024, '\n')); },
         // A megabyte of empty lines: a quarter of a million are kept.
         "", "#+#\n+.+\n#.#\n", 1, 256 * 1024},
        // A megabyte of rocks in rows of 65535: every one on the grid (the first 128 of each of the
        // 16 rows within the file's megabyte), and one per cell of the largest grid off it.
        {"levels/crowd.txt",
         [&](const std::string& f) { writeFile(f, "65535 65535\nt\nm\n" + std::string(1024 * 1024, 'r')); },
         "", emptyGrid, 16 * 128 + 128 * 128, 0},
    };
    open({{"levels/before.txt", before}});

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        c.make(c.file);
        // Reloading the baseline under index 3 before each case starts every case from the same
        // level, whatever the case before left.
        level->load(3, "levels/before.txt", false);
        ASSERT_EQ(grid(), "#..#\n#..#\n");

        // VmHWM only rises, so the difference is how far the load pushed the peak past every
        // earlier one, in kB; 64 * 1024 kB is 64 MiB.
        const long memoryBefore = peakMemoryKb();
        const auto start = std::chrono::steady_clock::now();
        // Index 7, so a refused load is told apart by the index still being 3.
        const std::string error = thrownMessage([&] { level->load(7, c.file, false); });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 3.0);
        EXPECT_LT(peakMemoryKb() - memoryBefore, 64 * 1024);

        EXPECT_EQ(error, c.error);
        if (error.empty())
        {
            EXPECT_EQ(grid(), c.grid);
            // Things without the player: padded.txt's diamond gives 1, crowd.txt 16 * 128 + 128 *
            // 128 = 18432.
            EXPECT_EQ(level->getEntityCount(), c.things);
            EXPECT_EQ(level->getCurrentLevel(), 7u);
            // texts.txt's cell (0, 0) claims 2147483647 lines; 256 * 1024 = 262144 empty lines are
            // expected there.
            EXPECT_EQ(level->getTilemap()->getMessages(CellPos{0, 0}).size(), c.texts);
            continue;
        }
        // Nothing of the broken file was taken over.
        EXPECT_EQ(grid(), "#..#\n#..#\n");
        EXPECT_EQ(things(), "b@1,0 r@1,1");
        EXPECT_EQ(level->getCurrentLevel(), 3u);
        EXPECT_EQ(level->getName(), "before");
        EXPECT_EQ(level->getDiamondCount(), 1);
        EXPECT_EQ(playerStart().x, 2 * 64 + 32);
        EXPECT_EQ(playerStart().y, 32);
    }
    // Two game steps on what the last case left loaded, then the two sparse files, made under the
    // current folder like every case, are removed.
    harness->step(2);
    unlink("levels/padded.txt");
    unlink("levels/lost.txt");
}

} // namespace
