/*
 * Draws the level overview: the grid and its things are scaled down so the whole map sits centred
 * on the point (512, 348), with the player blinking and a caption under it; any key returns to
 * play. The tile layers are drawn with the global tile size swapped to the cell size. Things are
 * drawn at full size under a scale matrix, between the ground layer and the upper layer.
 */
#include "Map.h"

#include "Backdrop.h"
#include "Core.h"
#include "Device.h"
#include "Entity.h"
#include "Entity_Player.h"
#include "Font.h"
#include "Game.h"
#include "Level.h"
#include "TileSize.h"
#include "Tilemap.h"
#include "VideoDriver.h"

namespace
{
// Tiles place themselves at cell x tile size; play goes on at 64 straight after.
void drawLayer(Tilemap* tilemap, uint16_t layer, uint16_t size)
{
    tileWidth = size;
    tileHeight = size;
    tilemap->draw(layer, true);
    tileWidth = 64;
    tileHeight = 64;
}
} // namespace

Map::Map()
    : device(nullptr), videoDriver(nullptr), tilemap(nullptr), level(nullptr), font1(nullptr), frames(0)
{
    device = Core::getDevice();
    videoDriver = device->getVideoDriver();
    level = Core::getGame()->getLevel();
    tilemap = level->getTilemap();
    font1 = videoDriver->getFont("textures/font1.png");
}

Map::~Map() = default;

void Map::start()
{
    frames = 0;
}

void Map::update()
{
    // Any key ends the overview on the same frame it is pressed.
    if (device->anyKeyPressed())
    {
        Core::getGame()->setState(Game::STATE_PLAY, true);
    }
    ++frames;
}

uint16_t Map::cellSize(uint16_t w, uint16_t h)
{
    // The larger side decides: 16 x 16 gives 32 per cell, 20 x 12 gives 16, 40 x 10 gives 8.
    if (w <= 16 && h <= 16)
    {
        return 32;
    }
    if (w <= 32 && h <= 32)
    {
        return 16;
    }
    return 8;
}

void Map::draw()
{
    dimBackground(videoDriver, 0.85f);

    const int32_t w = tilemap->getWidth();
    const int32_t h = tilemap->getHeight();
    const uint16_t s = cellSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h));

    videoDriver->pushMatrix();
    // Centres the map: a 20 x 12 grid at 16 per cell is 320 x 192, so the origin is (352, 252).
    Vec2 origin{static_cast<float>(512 - w * s / 2), static_cast<float>(348 - h * s / 2)};
    videoDriver->translate(origin);

    drawLayer(tilemap, 0, s);

    // Things keep their 64-per-cell positions; the scale brings them onto the small grid.
    videoDriver->pushMatrix();
    // At 16 per cell the factor is 0.25, bringing a 64-unit thing down onto one small cell.
    const float factor = s / 64.0f;
    videoDriver->scale(Vec2{factor, factor});
    for (Entity* entity = level->firstEntity(); entity != nullptr; entity = level->nextEntity())
    {
        entity->draw();
    }
    // The player shows for 10 frames, then hides for 10.
    if ((frames / 10) % 2 == 0)
    {
        Core::getGame()->getPlayer()->draw();
    }
    tilemap->drawTop(true);
    videoDriver->popMatrix();

    drawLayer(tilemap, 1, s);

    videoDriver->popMatrix();

    // The caption's top sits 20 below the map's bottom edge, which is at 348 + h*s/2.
    IntRect caption{0, h * s / 2 + 368, 1024, 768};
    font1->print(caption, TextAlign{0, 255}, "press any key to continue");
}
