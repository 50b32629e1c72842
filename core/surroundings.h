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

// What the game tells a player who cannot see it, moment by moment. Each sentence is short enough
// to be heard before the next key press cuts it off, and says what changed rather than everything.

// The start: the opening text, then where the knight stands and what is round him.
std::string StartNews(const std::string& openingText, const MainState& state);
// One step: only the number that changed ("Column 11." or "Row 10."), then what stands straight
// ahead if it is more than open ground ("Column 11. Ahead: wall."). The key taken on the way is
// said first.
std::string StepNews(const MainState& state, bool across, bool tookKey);
// The square a walk ended on, told when the arrow key is let go: what lies round it, with the
// column and row first unless the walk was one step, whose news already said them.
std::string WalkEndNews(const MainState& state, bool withSquare);
// A step the knight could not take: "Blocked: wall." (`code` < 0: the map's edge).
std::string RefusedStepNews(int code);
// An arrow key let go before the knight's next move: the press did nothing.
std::string TooShortPressNews();
// A new fight: who attacks ("The sea serpent attacks!"). The health numbers are not in it: a
// screen reader reads them with the fight window as it comes up, from the labels' names.
std::string FightStartNews(int16_t portrait);
// A blow: the fight's result first if the blow ended it ("YOU WIN", "YOU LOSE", or empty), then
// the health numbers as shown.
std::string BlowNews(const std::string& result, const std::string& monsterShown,
                     const std::string& yoursShown);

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
