#pragma once

// A game of two levels as this release ships them, and what a player of the previous release brings
// along: the first level's earlier text in their copy of "hashes.ini", and Kim's profile.
namespace earlierRelease
{

const char* const levelList = "levels/tutorial/first_steps.txt\nlevels/tutorial/second.txt\n";
// The first level's exit is two cells right of the start.
const char* const shippedLevel = "5 3\ntileset1\nlevel1.ogg\n#####\n#p.x#\n#####\n0\n";
// The first level as the previous release shipped it (another tune), and as edited by hand.
const char* const earlierLevel = "5 3\ntileset1\nlevel2.ogg\n#####\n#p.x#\n#####\n0\n";
const char* const editedLevel = "5 3\ntileset1\nlevel1.ogg\n#####\n#px.#\n#####\n0\n";
// The first level reached, no points yet.
const char* const kimProfile = "0\n0\n0\n";

} // namespace earlierRelease
