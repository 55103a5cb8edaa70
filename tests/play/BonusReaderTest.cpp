// The level file's characters for falling things, bonuses and ants make the right things.
#include "Core.h"
#include "Entity_Apple.h"
#include "Entity_Bomb.h"
#include "Entity_Box.h"
#include "Entity_Diamond.h"
#include "Entity_Enemy1.h"
#include "Entity_Enemy2.h"
#include "Entity_Key.h"
#include "Entity_Rock.h"
#include "Game.h"
#include "GlRecorder.h"
#include "Harness.h"
#include "Level.h"
#include "OneLevelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// What a thing of the level is, as its level-file character ('k0'/'k1' for keys by colour).
std::string kindOf(Entity* e)
{
    // Maps each entity back to the character that placed it. Keys give "k" plus their colour, so
    // the two key characters read as k0 and k1. Anything unmatched gives "?", which makes the
    // expected string fail.
    if (dynamic_cast<Entity_Rock*>(e))
        return "r";
    if (dynamic_cast<Entity_Box*>(e))
        return "Z";
    if (dynamic_cast<Entity_Diamond*>(e))
        return "b";
    if (dynamic_cast<Entity_Apple*>(e))
        return "B";
    if (dynamic_cast<Entity_Bomb*>(e))
        return "*";
    if (Entity_Key* key = dynamic_cast<Entity_Key*>(e))
        return "k" + std::to_string(key->getColor());
    if (dynamic_cast<Entity_Enemy1*>(e))
        return "e";
    if (dynamic_cast<Entity_Enemy2*>(e))
        return "E";
    return "?";
}
} // namespace

TEST(BonusReaderTest, EveryThingCharacterMakesItsThingOnItsCellCentre)
{
    // The level is 11 by 2, with every thing character on row 0 and the player last at column 10.
    // The player is not among the level's entities, so only ten are listed.
    Harness harness(
        makeWorkDir(OneLevelFixture::files("11 2\ntileset1\nnone.ogg\nrZbB*\"'eEbp\n###########\n0\n")));
    Level* level = Core::getGame()->getLevel();
    std::string kinds;
    uint16_t column = 0;
    // Column advances with each entity, so the test also requires the entity list to follow row
    // order, left to right.
    for (Entity* e = level->firstEntity(); e; e = level->nextEntity(), ++column)
    {
        kinds += kindOf(e) + " ";
        EXPECT_FLOAT_EQ(e->getPosition().x, column * 64.0f + 32.0f) << kinds;
        EXPECT_FLOAT_EQ(e->getPosition().y, 32.0f) << kinds;
    }
    EXPECT_EQ(kinds, "r Z b B * k0 k1 e E b ");
    // Only the two 'b' cells count as diamonds. The apple 'B' does not.
    EXPECT_EQ(level->getDiamondCount(), 2);

    std::string enemies;
    for (Entity* e = level->firstEnemy(); e; e = level->nextEnemy())
        enemies += kindOf(e);
    // The enemy list holds only the two ants, in the same left-to-right order.
    EXPECT_EQ(enemies, "eE");
}

TEST(BonusReaderTest, KeysOfEachColourShowTheirOwnHalfOfTheSheet)
{
    // Two key characters followed by the player, so exactly two entities are expected.
    Harness harness(makeWorkDir(OneLevelFixture::files("3 2\ntileset1\nnone.ogg\n\"'p\n###\n0\n")));
    Level* level = Core::getGame()->getLevel();
    ASSERT_EQ(level->getEntityCount(), 2u);
    for (Entity* e = level->firstEntity(); e; e = level->nextEntity())
    {
        Entity_Key* key = dynamic_cast<Entity_Key*>(e);
        ASSERT_NE(key, nullptr);
        const std::vector<RecordedQuad> quads = recordQuads([key] { key->draw(); });
        // Each key draws a single quad. Its smallest t coordinate tells which half of the sheet it
        // samples.
        ASSERT_EQ(quads.size(), 1u);
        float top = 1.0f;
        for (const RecordedVertex& corner : quads[0].corners)
            top = std::min(top, corner.t);
        // Colour 0 animates frames 32-63 (rows 4-7 of the sheet), colour 1 frames 0-31.
        if (key->getColor() == 0)
            EXPECT_GE(top, 0.5f);
        else
            EXPECT_LT(top, 0.5f);
    }
}
