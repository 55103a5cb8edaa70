#pragma once

#include "CellPos.h"

#include <cstdint>
#include <vector>

class Entity;
class Level;

// What a blast's re-listing of every thing needs, kept up to date as things move: per cell, the
// level's things whose registration names it, in the level's order, and the cells whose lists
// may have changed since the last re-listing. Re-listing only those cells gives the same lists
// as taking every thing of the level off its cells and listing it again; every other cell's list
// is already what that would leave.
class CellListing
{
  public:
    CellListing();

    // The grid was made afresh: the next re-listing works everything out from the level again.
    void forgetAll();
    // The thing has just joined the end of the level's list.
    void enter(Entity* entity);
    // The thing of the level is being deleted.
    void leave(Entity* entity);
    // The thing's registration names these cells now (those inside the grid, as listedCells).
    void moved(Entity* entity, const CellPos* cells, int count);
    // The cell's list has changed, or its tile was replaced.
    void changed(const CellPos& cell);

    // Brings the per-cell things up to date, walking the level only after forgetAll; from then
    // on changedCells names every cell whose list may differ from a full re-listing.
    void update(Level* level);
    const std::vector<CellPos>& changedCells() const { return changedList; }
    // The things the re-listing leaves at the end of the cell's list, in the level's order.
    const std::vector<Entity*>& standingOn(const CellPos& cell) const { return standing[index(cell)]; }
    // The changed cells have been re-listed.
    void clearChanged();

  private:
    static unsigned index(const CellPos& cell);
    void add(Entity* entity, const CellPos& cell);
    void remove(Entity* entity, const CellPos& cell);

    std::vector<std::vector<Entity*>> standing; // per cell, ascending level order
    std::vector<uint8_t> isChanged;             // per cell
    std::vector<CellPos> changedList;           // the cells marked in isChanged
    uint32_t lastOrder;
    bool stale; // nothing known: the next update walks the level
};
