// The knight's surroundings in words: what a player who cannot see the map view is told about it.
// The words of each square come from the tile table's kinds and figures.
#pragma once

#include <cstdint>
#include <string>

#include "game.h"

namespace quillmoor {

// What a square with `code` is, in a few words ("wall", "water", "the bridge operator", "a door").
std::string TileWords(int16_t code);

// Where the knight stands, which way he faces and what lies above, left, right and below him, for
// example "Knight at column 12, row 9, facing up. Above: the bridge operator. Left: wall. Right:
// grass. Below: a path." A game that has not started yet gives an empty text.
std::string DescribeSurroundings(const MainState& state);

}  // namespace quillmoor
