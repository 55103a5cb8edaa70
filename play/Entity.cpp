/*
 * Moves grid things cell by cell and keeps two records of where they stand. One is each tile's own
 * entity list, changed through changeTiles. The other is the level's cell listing, told through
 * moved and changed. Both come from the same registration cells: at most two corner cells inside
 * the grid, worked out by registrationCells and cellsOn.
 */
#include "Entity.h"

#include "CellListing.h"
#include "Core.h"
#include "Game.h"
#include "Level.h"
#include "Sprite.h"
#include "Tile.h"
#include "TileSize.h"
#include "Tilemap.h"
#include "View.h"

#include <cmath>

namespace
{

Tilemap* currentTilemap()
{
    Game* game = Core::getGame();
    if (game == nullptr || game->getLevel() == nullptr)
    {
        // Without a game or a level, callers touch no tiles and list no cells.
        return nullptr;
    }
    return game->getLevel()->getTilemap();
}

// A corner point in pixels to its cell coordinate: truncated, taken as 16 bits, divided.
// Points left of or above the grid wrap to large values and so fall outside it.
uint16_t pointToCell(float pixels, uint16_t tileSize)
{
    // The negated form is also true for NaN and infinities, which then get the largest value, like
    // a point far off the grid.
    if (!(std::fabs(pixels) < 1.0e9f))
    {
        return 0xFFFF;
    }
    // For example, -5.7 truncates to -5 and becomes 65531 as 16 bits.
    const uint16_t point = static_cast<uint16_t>(static_cast<int64_t>(pixels));
    return static_cast<uint16_t>(point / tileSize);
}

// The two corner cells an entity is listed in; second == first when it sits in one cell.
void registrationCells(float x, float y, bool faller, CellPos& first, CellPos& second)
{
    const uint16_t halfWidth = tileWidth / 2;
    const uint16_t halfHeight = tileHeight / 2;
    const uint16_t quarterHeight = tileHeight / 4;
    // first is the lower-right point one pixel inside the thing's box. second is the upper-left
    // one, or for a faller a point a quarter tile below the centre. Example: a faller whose centre
    // lies on a row boundary has both points in the row below, so it is listed only there, where
    // any other thing still names the row above.
    first = CellPos{pointToCell(x + halfWidth - 1, tileWidth), pointToCell(y + halfHeight - 1, tileHeight)};
    if (faller)
    {
        second = CellPos{pointToCell(x - halfWidth + 1, tileWidth),
                         pointToCell(y + quarterHeight - 1, tileHeight)};
    }
    else
    {
        second =
            CellPos{pointToCell(x - halfWidth + 1, tileWidth), pointToCell(y - halfHeight + 1, tileHeight)};
    }
}

} // namespace

Entity::Entity()
    : sprite(nullptr), x(0.0f), y(0.0f), moving(0), stepCounter(0), dx(0), dy(0), prevDx(0), prevDy(0),
      stepsPerCell(12), rockFlag(0), bonusFlag(0), fallerFlag(0), enemyFlag(0), roundFlag(0), rotates(0),
      keyFlag(0), armed(0), bombFlag(0), wasMovingFlag(0), boxFlag(0), levelOrder(0),
      listedCount(0), listedAt{}
{
}

Entity::~Entity()
{
    removeFromCells();
    delete sprite;
}

void Entity::update()
{
    // Off the tiles before x or y change and back on after, so the tile lists follow the move.
    removeFromCells();
    if (moving)
    {
        wasMovingFlag = 1;
        // The frame on which stepCounter has reached stepsPerCell only ends the step. With 12
        // frames per cell, a step moves on 12 updates, a twelfth of a tile each, and stops on the
        // 13th.
        if (stepCounter >= stepsPerCell)
        {
            stepCounter = 0;
            moving = 0;
        }
        else
        {
            stepCounter++;
            if (dx != 0)
            {
                x += static_cast<float>(tileWidth) / static_cast<float>(stepsPerCell) * dx;
            }
            else
            {
                y += static_cast<float>(tileHeight) / static_cast<float>(stepsPerCell) * dy;
            }
        }
    }
    else
    {
        wasMovingFlag = 0;
    }
    addToCells();
    if (sprite != nullptr)
    {
        sprite->animate();
    }
}

void Entity::draw()
{
    if (sprite == nullptr)
    {
        return;
    }
    Game* game = Core::getGame();
    // The overview draws every thing; other states skip things whose half-tile box lies wholly
    // outside the view rectangle.
    if (game->getState() != Game::STATE_OVERVIEW)
    {
        View* view = game->getLevel()->getView();
        const Vec2 corner = view->getPosition();
        const float halfWidth = tileWidth / 2;
        const float halfHeight = tileHeight / 2;
        if (x + halfWidth < corner.x || x - halfWidth > corner.x + view->getWidth() ||
            y + halfHeight < corner.y || y - halfHeight > corner.y + view->getHeight())
        {
            return;
        }
    }
    sprite->setPosition(Vec2{x, y});
    sprite->draw();
}

bool Entity::isBomb()
{
    return bombFlag != 0;
}

void Entity::setPosition(const Vec2& position)
{
    x = position.x;
    y = position.y;
    Tilemap* tilemap = currentTilemap();
    // Only the cell listing hears of the jump; tile lists change only through addToCells and
    // removeFromCells, and a thing with levelOrder 0 is not listed.
    if (levelOrder != 0 && tilemap != nullptr)
    {
        CellPos cells[2];
        const int count = cellsOn(*tilemap, cells);
        tilemap->getListing().moved(this, cells, count);
    }
}

CellPos Entity::getCell() const
{
    return CellPos{static_cast<uint16_t>(static_cast<int>(x / tileWidth)),
                   static_cast<uint16_t>(static_cast<int>(y / tileHeight))};
}

void Entity::setDirection(const Direction& direction)
{
    prevDx = dx;
    prevDy = dy;
    dx = direction.dx;
    dy = direction.dy;
    moving = 1;
}

Direction Entity::getDirection() const
{
    return Direction{dx, dy};
}

float Entity::distanceTo(const Entity* other) const
{
    const float ox = other->x - x;
    const float oy = other->y - y;
    return std::sqrt(ox * ox + oy * oy);
}

// Cells outside the grid all share the one outside wall; listing things there would leave
// pointers behind once the thing is gone, so such cells are skipped.
void Entity::addToCells()
{
    CellPos cells[2];
    int count = 0;
    Tilemap* tilemap = changeTiles(&Tile::addEntity, cells, count);
    if (tilemap != nullptr)
    {
        tilemap->getListing().moved(this, cells, count);
    }
}

int Entity::listedCells(CellPos cells[2]) const
{
    Tilemap* tilemap = currentTilemap();
    return tilemap == nullptr ? 0 : cellsOn(*tilemap, cells);
}

void Entity::removeFromCells()
{
    CellPos cells[2];
    int count = 0;
    // Only the tiles and the changed marks are touched; the listing keeps the thing at its old
    // cells until the next moved or leave.
    changeTiles(&Tile::removeEntity, cells, count);
}

Tilemap* Entity::changeTiles(void (Tile::*change)(Entity*), CellPos cells[2], int& count)
{
    Tilemap* tilemap = currentTilemap();
    count = tilemap == nullptr ? 0 : cellsOn(*tilemap, cells);
    for (int i = 0; i < count; ++i)
    {
        (tilemap->getTile(cells[i])->*change)(this);
        tilemap->getListing().changed(cells[i]);
    }
    return tilemap;
}

int Entity::cellsOn(const Tilemap& tilemap, CellPos cells[2]) const
{
    CellPos first;
    CellPos second;
    registrationCells(x, y, fallerFlag != 0, first, second);
    int count = 0;
    // When first lies outside, second takes slot 0, so cells[0] is not always the lower-right
    // corner.
    if (tilemap.isInside(first))
    {
        cells[count++] = first;
    }
    if ((second.x != first.x || second.y != first.y) && tilemap.isInside(second))
    {
        cells[count++] = second;
    }
    return count;
}
