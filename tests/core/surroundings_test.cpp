// The knight's surroundings in words: what a screen reader says of the map view.
#include <gtest/gtest.h>

#include "surroundings.h"
#include "tiles.h"

namespace quillmoor::testing {
namespace {

// Checks the wording of the map description: first the words for single square codes, then the
// whole text built from a MainState that is filled by hand, without a running game.
TEST(Surroundings, EachSquareSaysWhatItIsToThePlayer) {
    const std::vector<std::pair<int16_t, std::string>> cases = {
        {tile::Door, "a door"},
        {tile::Wall, "wall"},
        {tile::OpenWater, "water"},
        {tile::BridgeOperator, "the bridge operator"},
        {tile::Princess, "the princess"},
        {5, "a path"},
        {42, "a key"},
        {tile::SerpentHead, "the sea serpent"},
        {-3, "something in the way"},
        {57, "something in the way"},
    };
    for (const auto& [code, words] : cases)
        EXPECT_EQ(TileWords(code), words) << code;
    // An empty text would leave a gap in the spoken description, so each code in the range needs
    // some words.
    for (int16_t code = kFirstTileCode; code <= kLastTileCode; ++code)
        EXPECT_NE(TileWords(code), "") << code;
}

TEST(Surroundings, SquareFacingAndTheFourNeighboursTheMapEdgeIncluded) {
    MainState m;
    EXPECT_EQ(DescribeSurroundings(m), "") << "before the game starts";
    m.PlayerX = 1;
    m.PlayerY = 2;
    m.Facing = 2;
    // World is indexed by column, then row: around column 1, row 2 these three squares are above,
    // right and below.
    m.World[1][1] = tile::Wall;
    m.World[2][2] = tile::GuyInRobe;
    m.World[1][3] = tile::Grass;
    EXPECT_EQ(DescribeSurroundings(m),
              "Knight at column 1, row 2, facing left. Above: wall. Left: the edge of the map. "
              "Right: the guy in the robe. Below: grass.");
    m.InRoom2 = kTrue;
    m.PlayerX = kMapColumns;
    m.PlayerY = kMapRows;
    m.Facing = 4;
    // The first 70 characters end right after "a door.". The square above, column 20, row 14, was
    // not set and holds 0, the door code.
    EXPECT_EQ(DescribeSurroundings(m).substr(0, 70),
              "Second room. Knight at column 20, row 15, facing right. Above: a door.");
    EXPECT_NE(
        DescribeSurroundings(m).find("Right: the edge of the map. Below: the edge of the map."),
        std::string::npos);
}

}  // namespace
}  // namespace quillmoor::testing
