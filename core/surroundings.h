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

// The monster's portrait by name: "Monster knight" or "Sea serpent".
std::string PortraitWords(int16_t portrait);
// The fight window's health numbers as a screen reader is told them, from the numbers as shown:
// "Monster health 35", "Your health 94".
std::string MonsterHealthWords(const std::string& shown);
std::string YourHealthWords(const std::string& shown);
// An inventory place by what it holds; an empty one is a free place, not the frame's caption.
std::string InventoryPlaceWords(const std::string& caption);
// What is told when an inventory place that held `before` now holds `now`.
std::string InventoryChangeWords(const std::string& before, const std::string& now);

}  // namespace quillmoor
