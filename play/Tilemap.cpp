/*
 * Keeps the level's cells: a fixed 128 x 128 array of owned tile pointers and text lists, of which
 * only the first width x height are in use, plus one wall tile returned for every cell outside.
 * create wipes the whole array through clean and fills the used part with empty tiles. setTile is
 * how tiles enter the grid, and it marks each cell it sets in the cell listing so that the next
 * blast relists the things standing there. explode replaces the blasted tiles before each tile's
 * own explode runs. draw and drawTop walk the visible range, and update runs every tile and then
 * shows the player's cell text.
 */
#include "Tilemap.h"

#include "AudioDriver.h"
#include "Core.h"
#include "Device.h"
#include "Entity_Player.h"
#include "Game.h"
#include "Level.h"
#include "Message.h"
#include "Sound.h"
#include "Texture.h"
#include "Tile.h"
#include "TileSize.h"
#include "Tile_Empty.h"
#include "Tile_Wall.h"
#include "VideoDriver.h"
#include "View.h"

#include <algorithm>

Tilemap::Tilemap()
    : outside(nullptr), width(0), height(0), videoDriver(nullptr), background(nullptr), tileset(nullptr),
      explosionSound(nullptr)
{
    Core::log("Tilemap: init");
    videoDriver = Core::getDevice()->getVideoDriver();
    // Null entries let clean and setTile delete every slot whether or not create has run yet.
    std::fill(grid, grid + maxSize * maxSize, nullptr);
    outside = new Tile_Wall();
    explosionSound = Core::getAudioDriver()->getSound("sounds/explosion.wav");
}

Tilemap::~Tilemap()
{
    clean();
    delete outside;
    Core::log("Tilemap: done");
}

void Tilemap::create(CellPos& size)
{
    // The caller's size is changed too, so it sees what was actually built: for example, 200 x 50
    // becomes 128 x 50.
    size.x = std::min<uint16_t>(size.x, maxSize);
    size.y = std::min<uint16_t>(size.y, maxSize);
    width = size.x;
    height = size.y;

    const std::string folder = "textures/" + Core::getGame()->getLevel()->getTileset();
    background = videoDriver->getTexture(folder + "/tile-empty.png", true);
    tileset = videoDriver->getTexture(folder + "/tileset.png", true);

    // Runs after the textures are loaded and deletes the previous level's tiles and texts; each
    // setTile below then marks its new cell as changed in the listing.
    clean();
    for (uint16_t y = 0; y < height; ++y)
    {
        for (uint16_t x = 0; x < width; ++x)
        {
            setTile(CellPos{x, y}, new Tile_Empty());
        }
    }
    Core::log("Tilemap: created (" + std::to_string(width) + "x" + std::to_string(height) + ")");
}

// The whole array, not just the current size: a smaller level after a bigger one must not
// leave the bigger one's tiles and texts behind.
void Tilemap::clean()
{
    for (unsigned i = 0; i < maxSize * maxSize; ++i)
    {
        messages[i].clear();
        delete grid[i];
        grid[i] = nullptr;
    }
    listing.forgetAll();
    Core::log("Tilemap: cleaned");
}

Tile* Tilemap::getTile(const CellPos& position) const
{
    if (!isInside(position))
    {
        return outside;
    }
    return grid[index(position.x, position.y)];
}

void Tilemap::setTile(const CellPos& position, Tile* tile)
{
    if (!isInside(position))
    {
        // Nowhere to keep it; the grid owns every tile handed to it.
        delete tile;
        return;
    }
    Tile*& entry = grid[index(position.x, position.y)];
    // Setting the tile already there keeps it alive; otherwise the old tile is deleted, so no
    // caller may keep using it.
    if (entry != tile)
    {
        delete entry;
        entry = tile;
    }
    if (tile != nullptr)
    {
        tile->setCell(position);
    }
    // A new tile starts with an empty list.
    listing.changed(position);
}

void Tilemap::addMessage(const CellPos& position, const std::string& text)
{
    if (position.x >= maxSize || position.y >= maxSize)
    {
        return;
    }
    messages[index(position.x, position.y)].push_back(text);
}

const std::vector<std::string>& Tilemap::getMessages(const CellPos& position) const
{
    static const std::vector<std::string> none;
    if (position.x >= maxSize || position.y >= maxSize)
    {
        return none;
    }
    return messages[index(position.x, position.y)];
}

void Tilemap::explode(const CellPos& centre)
{
    // Plain ints: a centre on row or column 0 (or 65535) must not wrap onto the far side.
    for (int y = centre.y - 1; y <= centre.y + 1; ++y)
    {
        for (int x = centre.x - 1; x <= centre.x + 1; ++x)
        {
            if (x < 0 || y < 0 || x >= width || y >= height)
            {
                continue; // outside cells are walls
            }
            const CellPos cell{static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
            Tile* tile = getTile(cell);
            // Solid tiles that are not round withstand the blast unchanged; round solids and all
            // other tiles are blown.
            if (tile->isSolid() && !tile->isRound())
            {
                continue;
            }
            // Doors stay and explode in place. Any other tile is first replaced by an empty one,
            // whose cell setTile marks as changed, so the relisting inside its explode fills the
            // new tile's empty list.
            if (!tile->isDoor())
            {
                tile = new Tile_Empty();
                setTile(cell, tile);
            }
            tile->explode();
        }
    }
    explosionSound->playUnblocked();
}

template <typename Draw> void Tilemap::drawEach(const TileRange& range, Draw draw)
{
    for (uint16_t y = range.y0; y < range.y1; ++y)
    {
        for (uint16_t x = range.x0; x < range.x1; ++x)
        {
            const CellPos cell{x, y};
            Tile* tile = getTile(cell);
            // The one outside wall serves every such cell, so its cell is moved before each draw
            // and its quad lands on the cell being drawn.
            if (tile == outside)
            {
                outside->setCell(cell);
            }
            draw(tile);
        }
    }
}

TileRange Tilemap::getVisibleRange(bool all) const
{
    if (all)
    {
        return TileRange{0, 0, width, height};
    }
    const View* view = Core::getGame()->getLevel()->getView();
    const Vec2 corner = view->getPosition();
    // The range starts at the cell under the view's top-left corner, and the +2 covers a partly
    // shown cell at each edge; cells past the grid come back as the outside wall.
    const uint16_t x0 = static_cast<uint16_t>(static_cast<int>(corner.x / tileWidth));
    const uint16_t y0 = static_cast<uint16_t>(static_cast<int>(corner.y / tileHeight));
    return TileRange{x0, y0, static_cast<uint16_t>(x0 + view->getWidth() / tileWidth + 2),
                     static_cast<uint16_t>(y0 + view->getHeight() / tileHeight + 2)};
}

void Tilemap::draw(uint16_t layer, bool all)
{
    const TileRange range = getVisibleRange(all);
    if (layer == 0 && !all)
    {
        const Rect rect{static_cast<float>(range.x0 * tileWidth), static_cast<float>(range.y0 * tileHeight),
                        static_cast<float>(range.x1 * tileWidth), static_cast<float>(range.y1 * tileHeight)};
        // The texture coordinates count cells, from 0 to the range's width and height, so with
        // repeating wrap the background image is laid once per cell.
        const Rect texRect{0.0f, 0.0f, static_cast<float>(range.x1 - range.x0),
                           static_cast<float>(range.y1 - range.y0)};
        videoDriver->drawTexture(background, rect, texRect);
    }
    // Every tile emits its quad between begin and end, into one batch drawn from the tileset.
    videoDriver->bindTexture(tileset);
    videoDriver->begin();
    drawEach(range, [layer](Tile* tile) { tile->draw(layer); });
    videoDriver->end();
}

void Tilemap::drawTop(bool all)
{
    drawEach(getVisibleRange(all), [](Tile* tile) { tile->drawTop(); });
}

void Tilemap::update()
{
    for (uint16_t y = 0; y < height; ++y)
    {
        for (uint16_t x = 0; x < width; ++x)
        {
            // Reads the array directly, so every cell within width x height must hold a tile, as
            // create leaves it.
            grid[index(x, y)]->update();
        }
    }

    Game* game = Core::getGame();
    const Entity_Player* player = game->getPlayer();
    if (player == nullptr)
    {
        return;
    }
    const CellPos cell = player->getCell();
    if (cell.x >= maxSize || cell.y >= maxSize)
    {
        return;
    }
    std::vector<std::string>& lines = messages[index(cell.x, cell.y)];
    if (lines.empty())
    {
        return;
    }
    const Vec2 p = player->getPosition();
    // Assumes 64-pixel cells. Cell (2, 3) has its centre at (160, 224); a player at x 161.9 gives
    // offX 1 after truncation, which is still close enough.
    const int offX = static_cast<int>(p.x - (64 * cell.x + 32));
    const int offY = static_cast<int>(p.y - (64 * cell.y + 32));
    if (offX < -1 || offX > 1 || offY < -1 || offY > 1)
    {
        return;
    }
    Message* message = game->getMessage();
    message->start();
    for (const std::string& line : lines)
    {
        message->addLine(line);
    }
    game->setState(Game::STATE_MESSAGE, true);
    // Cleared, so the same text is not shown again when the player comes back to the cell.
    lines.clear();
}
