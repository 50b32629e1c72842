// The tile codes of a map square and what each kind means to the rules.
// Every rule that asks "can the knight step here?" or "is that a figure?" asks this table.
#pragma once

#include <cstdint>

namespace quillmoor {

// What a square is to the rules. Everything that is not walkable, a key or the door blocks the
// knight; figures block him too, and he talks to them from the square below.
enum class TileKind { Walkable, Key, Door, Figure, Blocking };

// Codes with a picture run from 0 to 56; the code of a square is also the index of its picture.
inline constexpr int16_t kFirstTileCode = 0;
inline constexpr int16_t kLastTileCode = 56;
inline constexpr int kTileCount = kLastTileCode + 1;

// The codes the rules name.
namespace tile {
inline constexpr int16_t Door = 0;
inline constexpr int16_t Wall = 1;
inline constexpr int16_t Grass = 2;
inline constexpr int16_t OpenWater = 18;
inline constexpr int16_t Mystic = 27;
inline constexpr int16_t BridgeOperator = 28;
inline constexpr int16_t MonsterKnight = 29;
inline constexpr int16_t Princess = 30;
inline constexpr int16_t Bridge = 31;
inline constexpr int16_t KnightLeft = 37;
inline constexpr int16_t KnightUp = 38;
inline constexpr int16_t KnightRight = 39;
inline constexpr int16_t KnightDown = 40;
inline constexpr int16_t KeyFirstFrame = 41;
inline constexpr int16_t KeyLastFrame = 45;
inline constexpr int16_t GuyInRobe = 47;
inline constexpr int16_t SerpentHead = 52;
inline constexpr int16_t MaskLeft = 53;
inline constexpr int16_t MaskUp = 54;
inline constexpr int16_t MaskRight = 55;
inline constexpr int16_t MaskDown = 56;
}  // namespace tile

// The kind of any 16-bit code; codes outside 0..56 block like any other unknown code.
TileKind KindOf(int16_t code);

// True for the codes that have a picture (0..56).
constexpr bool HasPicture(int16_t code) {
    return code >= kFirstTileCode && code <= kLastTileCode;
}

}  // namespace quillmoor
