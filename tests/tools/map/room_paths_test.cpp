// Both shipped rooms can be played through in the winning order, judged by the walking rules alone:
// the knight steps onto walkable and key squares, everything else blocks him, he never enters the
// bottom row, and a door takes him on only when he steps up into it.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "map_tool_run.h"
#include "tiles.h"
#include "world_files.h"

namespace quillmoor::maptest {
namespace {

using Square = std::pair<int, int>;  // (column, row)

// The lowest row the knight can stand in: a step down never leaves it.
constexpr int kLowestRow = kMapRows - 1;

struct Walk {
    std::set<Square> reached;
    std::set<Square> doorsFromBelow;  // doors he can step up into
    int doorsOtherwise = 0;           // doors he could walk into sideways or from above
};

Walk WalkFrom(const WorldGrid& World, Square start, const std::set<Square>& avoid = {}) {
    Walk walk;
    std::vector<Square> todo = {start};
    walk.reached.insert(start);
    const int steps[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};  // up first, for the doors
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        for (const auto& d : steps) {
            const Square to{x + d[0], y + d[1]};
            if (to.first < 1 || to.first > kMapColumns || to.second < 1 || to.second > kLowestRow)
                continue;
            const TileKind kind = KindOf(World[to.first][to.second]);
            if (kind == TileKind::Door) {
                if (d[1] == -1) {
                    walk.doorsFromBelow.insert(to);
                } else {
                    ++walk.doorsOtherwise;
                }
            } else if ((kind == TileKind::Walkable || kind == TileKind::Key) && !avoid.count(to) &&
                       walk.reached.insert(to).second) {
                todo.push_back(to);
            }
        }
    }
    return walk;
}

WorldGrid Room(const char* name) {
    WorldGrid World{};
    const auto error = LoadWorld(SourceFile(std::string("assets/") + name), World);
    EXPECT_FALSE(error.has_value()) << *error;
    return World;
}

std::vector<Square> Find(const WorldGrid& World, int16_t code) {
    std::vector<Square> found;
    for (int y = 1; y <= kMapRows; ++y) {
        for (int x = 1; x <= kMapColumns; ++x) {
            if (World[x][y] == code) found.push_back({x, y});
        }
    }
    return found;
}

Square Below(Square s) {
    return {s.first, s.second + 1};
}

bool Walkable(const WorldGrid& World, Square s) {
    return KindOf(World[s.first][s.second]) == TileKind::Walkable;
}

const Square kStart{10, 9};
const Square kKey{2, 4};
const Square kFirstBridge{2, 7};
const Square kArrival{19, 14};
const Square kMonsterKnight{2, 11};
const Square kSerpentShore{5, 4};
const std::vector<Square> kSerpent = {{8, 3}, {8, 4}, {9, 4}, {10, 4}, {12, 5}, {13, 5}, {14, 5}};

TEST(RoomPaths, FirstRoomLeadsToTheKeyOverTheBridgeAndThenToTheDoor) {
    WorldGrid World = Room("Room1.dat");
    ASSERT_TRUE(Walkable(World, kStart));
    const std::vector<Square> operators = Find(World, tile::BridgeOperator);
    ASSERT_EQ(operators.size(), 1u);
    const std::vector<Square> robes = Find(World, tile::GuyInRobe);
    ASSERT_EQ(robes.size(), 1u);
    const std::vector<Square> doors = Find(World, tile::Door);
    ASSERT_EQ(doors.size(), 1u);

    const Walk before = WalkFrom(World, kStart);
    EXPECT_TRUE(before.reached.count(Below(operators[0]))) << "the bridge operator's listener";
    EXPECT_TRUE(before.reached.count(Below(robes[0]))) << "the guy in robe's listener";
    EXPECT_EQ(KindOf(World[kFirstBridge.first][kFirstBridge.second]), TileKind::Blocking);
    EXPECT_FALSE(before.reached.count(kKey)) << "the key must lie across the water";

    World[kFirstBridge.first][kFirstBridge.second] = tile::Bridge;
    const Walk after = WalkFrom(World, kStart);
    EXPECT_TRUE(after.reached.count(kKey));
    EXPECT_EQ(after.doorsFromBelow, std::set<Square>{doors[0]});
    EXPECT_EQ(after.doorsOtherwise, 0) << "a door entered sideways or from above";
}

TEST(RoomPaths, SecondRoomOpensOnlyInTheWinningOrder) {
    WorldGrid World = Room("Room2.dat");
    ASSERT_TRUE(Walkable(World, kArrival));
    EXPECT_TRUE(Find(World, tile::Door).empty()) << "a door would send the knight back";
    ASSERT_EQ(World[kMonsterKnight.first][kMonsterKnight.second], tile::MonsterKnight);
    EXPECT_EQ(World[8][3], tile::SerpentHead);
    for (const Square& s : kSerpent) {
        EXPECT_GE(World[s.first][s.second], 48) << s.first << "," << s.second;
        EXPECT_LE(World[s.first][s.second], tile::SerpentHead) << s.first << "," << s.second;
    }
    const std::vector<Square> princesses = Find(World, tile::Princess);
    ASSERT_EQ(princesses.size(), 1u);
    const std::vector<Square> mystics = Find(World, tile::Mystic);
    ASSERT_EQ(mystics.size(), 1u);

    const Walk guarded = WalkFrom(World, kArrival);
    EXPECT_TRUE(guarded.reached.count(Below(kMonsterKnight)));
    EXPECT_FALSE(guarded.reached.count(kSerpentShore)) << "the serpent before the monster knight";

    World[kMonsterKnight.first][kMonsterKnight.second] = tile::Grass;
    const Walk opened = WalkFrom(World, kArrival);
    EXPECT_TRUE(opened.reached.count(kSerpentShore));
    // The mystic is found in this room between the two fights, without stepping onto the shore.
    EXPECT_TRUE(WalkFrom(World, kArrival, {kSerpentShore}).reached.count(Below(mystics[0])));
    EXPECT_FALSE(opened.reached.count(Below(princesses[0]))) << "the princess before the bridge";

    for (int row = 4; row <= 8; ++row)
        World[2][row] = tile::Bridge;
    for (const Square& s : kSerpent)
        World[s.first][s.second] = tile::OpenWater;
    EXPECT_TRUE(WalkFrom(World, kArrival).reached.count(Below(princesses[0])));
}

}  // namespace
}  // namespace quillmoor::maptest
