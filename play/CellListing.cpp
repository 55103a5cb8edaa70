/*
 * Keeps a list for every cell of the largest grid, holding the level's things registered there and
 * sorted by the order number each thing gets on entering. It also keeps a list of the cells
 * touched since the last clearChanged, with no cell in it twice. Entities report moves through
 * moved and deletion through leave, and tile code reports cells through changed. While stale,
 * every report is dropped except the numbering. update then rebuilds all lists by entering the
 * level's things again in level order, which restarts the numbering at 1.
 */
#include "CellListing.h"

#include "Entity.h"
#include "Level.h"
#include "Tilemap.h"

#include <algorithm>

CellListing::CellListing()
    : standing(Tilemap::maxSize * Tilemap::maxSize), isChanged(Tilemap::maxSize * Tilemap::maxSize, 0),
      lastOrder(0), stale(true)
{
}

// Column-major: x picks a block of maxSize entries and y the place in it, so only cells with both
// coordinates below maxSize fall inside the vectors.
unsigned CellListing::index(const CellPos& cell)
{
    return cell.x * Tilemap::maxSize + cell.y;
}

void CellListing::forgetAll()
{
    stale = true;
}

void CellListing::enter(Entity* entity)
{
    // Numbered even while stale, so numbers rise with arrival; update zeroes lastOrder and
    // renumbers from the level's first thing.
    entity->levelOrder = ++lastOrder;
    if (stale)
    {
        return;
    }
    entity->listedCount = static_cast<uint8_t>(entity->listedCells(entity->listedAt));
    for (int i = 0; i < entity->listedCount; ++i)
    {
        add(entity, entity->listedAt[i]);
    }
}

void CellListing::leave(Entity* entity)
{
    if (!stale && entity->levelOrder != 0)
    {
        for (int i = 0; i < entity->listedCount; ++i)
        {
            remove(entity, entity->listedAt[i]);
        }
    }
    // Zero marks the thing as outside the level, so later moved calls ignore it.
    entity->levelOrder = 0;
    entity->listedCount = 0;
}

void CellListing::moved(Entity* entity, const CellPos* cells, int count)
{
    if (stale || entity->levelOrder == 0)
    {
        return;
    }
    // The same cells in the same order leave every list as it is and mark nothing changed.
    bool same = count == entity->listedCount;
    for (int i = 0; i < count && same; ++i)
    {
        same = cells[i].x == entity->listedAt[i].x && cells[i].y == entity->listedAt[i].y;
    }
    if (same)
    {
        return;
    }
    for (int i = 0; i < entity->listedCount; ++i)
    {
        remove(entity, entity->listedAt[i]);
    }
    entity->listedCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i)
    {
        entity->listedAt[i] = cells[i];
        add(entity, cells[i]);
    }
}

void CellListing::changed(const CellPos& cell)
{
    if (stale)
    {
        return;
    }
    uint8_t& mark = isChanged[index(cell)];
    if (!mark)
    {
        mark = 1;
        changedList.push_back(cell);
    }
}

void CellListing::update(Level* level)
{
    if (!stale)
    {
        return;
    }
    stale = false;
    for (std::vector<Entity*>& things : standing)
    {
        things.clear();
    }
    clearChanged();
    lastOrder = 0;
    for (Entity* e = level->firstEntity(); e != nullptr; e = level->nextEntity())
    {
        enter(e);
    }
}

void CellListing::clearChanged()
{
    for (const CellPos& cell : changedList)
    {
        isChanged[index(cell)] = 0;
    }
    changedList.clear();
}

void CellListing::add(Entity* entity, const CellPos& cell)
{
    std::vector<Entity*>& things = standing[index(cell)];
    // A cell holds a thing or two, most often newer ones last: look from the back.
    auto at = things.end();
    while (at != things.begin() && (*(at - 1))->levelOrder > entity->levelOrder)
    {
        --at;
    }
    things.insert(at, entity);
    changed(cell);
}

void CellListing::remove(Entity* entity, const CellPos& cell)
{
    std::vector<Entity*>& things = standing[index(cell)];
    const auto at = std::find(things.begin(), things.end(), entity);
    if (at != things.end())
    {
        things.erase(at);
    }
    // The cell is marked even when the thing was not found in its list.
    changed(cell);
}
