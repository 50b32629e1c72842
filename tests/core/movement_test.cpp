// The movement tick: the spinning key, turning and stepping, the view following the knight, taking
// the key, doors, and the frame handed to the map view.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace quillmoor::testing {
namespace {

class MovementTest : public GameFixture {};

TEST_F(MovementTest, KeySpinsBackAndForth) {
    StartGame();
    std::vector<int> shown;
    for (int i = 0; i < 9; ++i) {
        Tick();
        shown.push_back(m.World[2][4]);
    }
    EXPECT_EQ(shown, (std::vector<int>{45, 44, 43, 42, 41, 42, 43, 44, 45}));
}

struct LockedCase {
    const char* name;
    int keyCode;
    int dx, dy;
    int16_t facing;
    std::string message;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const LockedCase& c, std::ostream* os) {
    *os << c.name;
}

class LockedDoor : public GameFixture, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedDoor, EveryTickRepeatsTheMessageAndNothingMoves) {
    const LockedCase& c = GetParam();
    room1.Set(10 + c.dx, 9 + c.dy, tile::Door);
    StartGame();
    game.KeyDown(c.keyCode);
    Tick(3);
    EXPECT_EQ(host.appends, std::vector<std::string>(3, c.message));
    EXPECT_EQ(host.log, kOpeningText + c.message + c.message + c.message);
    EXPECT_EQ(m.Facing, c.facing);
    EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY, m.ScrollX, m.ScrollY),
              std::make_tuple(int16_t{10}, int16_t{9}, int16_t{2}, int16_t{6}));
    game.KeyUp(c.keyCode);
    Tick(2);
    EXPECT_EQ(host.appends.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Directions, LockedDoor,
                         ::testing::Values(LockedCase{"Left", key::Left, -1, 0, 2, kLockedLeft},
                                           LockedCase{"Right", key::Right, 1, 0, 4, kLocked},
                                           LockedCase{"Up", key::Up, 0, -1, 1, kLocked},
                                           LockedCase{"Down", key::Down, 0, 1, 3, kLocked}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, BlockingSquaresAndTheMapEdgeOnlyTurnHim) {
    const std::vector<int16_t> blocking = {1,  10, 18, 19, 26, 27, 29, 33,
                                           36, 37, 40, 46, 48, 52, 53, 56};
    struct EdgeCase {
        int keyCode, x, y, scrollX, scrollY;
        int16_t facing;
    };
    const std::vector<EdgeCase> edges = {
        {key::Left, 1, 9, 0, 6, 2}, {key::Up, 10, 1, 2, 0, 1}, {key::Down, 10, 14, 2, 7, 3}};
    StartGame();  // row 15 below row 14 is grass: the knight still never enters it
    for (const EdgeCase& e : edges) {
        Place(e.x, e.y, e.scrollX, e.scrollY);
        Press(e.keyCode, 2);
        EXPECT_EQ(m.Facing, e.facing);
        EXPECT_EQ(
            std::tie(m.PlayerX, m.PlayerY, m.ScrollX, m.ScrollY),
            std::make_tuple(int16_t(e.x), int16_t(e.y), int16_t(e.scrollX), int16_t(e.scrollY)))
            << "key " << e.keyCode;
    }
    Place(10, 9, 2, 6);
    for (int16_t code : blocking) {
        m.World[10][8] = code;
        m.Facing = 3;
        Press(key::Up);
        EXPECT_EQ(m.Facing, 1);
        EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY), std::make_tuple(int16_t{10}, int16_t{9}))
            << "code " << code;
    }
    EXPECT_TRUE(host.appends.empty());
}

struct WalkCase {
    const char* name;
    int keyCode;
    std::vector<int> positions;  // PlayerX or PlayerY after each tick
    std::vector<int> scrolls;    // ScrollX or ScrollY after each tick
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class WalkFromTheStart : public GameFixture, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkFromTheStart, ViewFollowsNearItsEdgeUntilTheMapEnds) {
    const WalkCase& c = GetParam();
    const bool across = c.keyCode == key::Left || c.keyCode == key::Right;
    StartGame();
    game.KeyDown(c.keyCode);
    std::vector<int> positions, scrolls;
    for (size_t i = 0; i < c.positions.size(); ++i) {
        Tick();
        positions.push_back(across ? m.PlayerX : m.PlayerY);
        scrolls.push_back(across ? m.ScrollX : m.ScrollY);
        EXPECT_GE(m.PlayerX - m.ScrollX, 1);
        EXPECT_LE(m.PlayerX - m.ScrollX, 17);
        EXPECT_GE(m.PlayerY - m.ScrollY, 1);
        EXPECT_LE(m.PlayerY - m.ScrollY, 7);
    }
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(scrolls, c.scrolls);
    EXPECT_EQ(across ? m.PlayerY : m.PlayerX, across ? 9 : 10);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, WalkFromTheStart,
    ::testing::Values(
        WalkCase{"Right",
                 key::Right,
                 {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20},
                 {2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3}},
        WalkCase{"Down", key::Down, {10, 11, 12, 13, 14, 14}, {6, 6, 6, 7, 7, 7}},
        WalkCase{"Left", key::Left, {9, 8, 7, 6, 5, 4, 3, 2, 1, 1}, {2, 2, 2, 2, 2, 2, 1, 0, 0, 0}},
        WalkCase{"Up", key::Up, {8, 7, 6, 5, 4, 3, 2, 1, 1}, {6, 5, 4, 3, 2, 1, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyStepCase {
    const char* name;
    int keyColumn, keyRow;  // where a key tile lies; (2, 4) is the spinning key's own square
    int keyCode;
    int x, y, scrollX;  // before the step
    int wantX, wantScrollX;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const KeyStepCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyStep : public GameFixture, public ::testing::WithParamInterface<KeyStepCase> {};

TEST_P(KeyStep, TakesTheKeyAndClampsTheView) {
    const KeyStepCase& c = GetParam();
    if (c.keyColumn != 2 || c.keyRow != 4) room1.Set(c.keyColumn, c.keyRow, 41);
    StartGame();
    Place(c.x, c.y, c.scrollX, 0);
    Press(c.keyCode);
    EXPECT_EQ(m.PlayerX, c.wantX);
    EXPECT_EQ(m.ScrollX, c.wantScrollX);
    EXPECT_EQ(m.PlayerY, c.y);
    EXPECT_EQ(m.HasKey, -1);
    EXPECT_EQ(m.World[m.PlayerX][m.PlayerY], tile::Grass);
    EXPECT_EQ(host.frames.back().knightX, (c.wantX - c.wantScrollX - 1) * 32);
    EXPECT_TRUE(host.appends.empty());

    const int16_t spinning = m.World[2][4];
    Tick(8);
    EXPECT_EQ(m.World[2][4], spinning) << "the key stops once taken";
    EXPECT_EQ(m.HasKey, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyStep,
    ::testing::Values(KeyStepCase{"LeftScroll0", 2, 4, key::Left, 3, 4, 0, 2, 0},
                      KeyStepCase{"LeftScroll1", 2, 4, key::Left, 3, 4, 1, 2, 1},
                      KeyStepCase{"LeftScroll2", 2, 4, key::Left, 3, 4, 2, 2, 1},
                      KeyStepCase{"RightFromColumn1", 2, 4, key::Right, 1, 4, 0, 2, 0},
                      KeyStepCase{"ColumnOneScroll0", 1, 6, key::Left, 2, 6, 0, 1, 1},
                      KeyStepCase{"ColumnOneScroll1", 1, 6, key::Left, 2, 6, 1, 1, 1},
                      KeyStepCase{"RightScrollsTheView", 18, 6, key::Right, 17, 6, 2, 18, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoorCase {
    const char* name;
    int keyCode;
    int dx, dy;
    int16_t facing;
    int16_t inRoom2;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const DoorCase& c, std::ostream* os) {
    *os << c.name;
}

class DoorWithKey : public GameFixture, public ::testing::WithParamInterface<DoorCase> {};

TEST_P(DoorWithKey, LoadsTheSecondRoomAndOnlyAStepUpArmsIt) {
    const DoorCase& c = GetParam();
    room1.Set(10 + c.dx, 9 + c.dy, tile::Door);
    room2.Set(1, 1, 33).Set(20, 15, 46).Set(2, 4, 5);
    StartGame();
    m.HasKey = kTrue;
    game.KeyDown(c.keyCode);
    Tick();
    EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY, m.ScrollX, m.ScrollY),
              std::make_tuple(int16_t{19}, int16_t{14}, int16_t{3}, int16_t{7}));
    EXPECT_EQ(m.InRoom2, c.inRoom2);
    EXPECT_EQ(m.Facing, c.facing);
    EXPECT_EQ(m.HasKey, -1);
    EXPECT_EQ(m.*(c.keyCode == key::Left    ? &MainState::HoldLeft
                  : c.keyCode == key::Right ? &MainState::HoldRight
                  : c.keyCode == key::Up    ? &MainState::HoldUp
                                            : &MainState::HoldDown),
              -1)
        << "the hold flags keep their values";
    for (int col = 1; col <= 20; ++col) {
        for (int row = 1; row <= 15; ++row) {
            EXPECT_EQ(m.World[col][row], room2.At(col, row)) << col << "," << row;
        }
    }
    EXPECT_EQ(host.frames.back().knightX, 480);
    EXPECT_EQ(host.frames.back().knightY, 192);
    EXPECT_EQ(host.frames.back().tiles[7][16], 46);
    EXPECT_TRUE(host.appends.empty());
}

INSTANTIATE_TEST_SUITE_P(Directions, DoorWithKey,
                         ::testing::Values(DoorCase{"Up", key::Up, 0, -1, 1, -1},
                                           DoorCase{"Left", key::Left, -1, 0, 2, 0},
                                           DoorCase{"Right", key::Right, 1, 0, 4, 0},
                                           DoorCase{"Down", key::Down, 0, 1, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, BlocksAfterADoorRunOnTheNewRoom) {
    room1.Set(11, 9, tile::Door).Set(10, 8, tile::Wall);
    StartGame();
    m.HasKey = kTrue;
    game.KeyDown(key::Right);
    game.KeyDown(key::Up);
    Tick();
    // Right passes the door; Up then steps from the arrival square of the second room.
    EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY), std::make_tuple(int16_t{19}, int16_t{13}));
    EXPECT_EQ(m.InRoom2, 0);
    EXPECT_EQ(m.Facing, 1);
}

TEST_F(MovementTest, DoorInTheSecondRoomReloadsIt) {
    room2.Set(19, 13, tile::Door);
    EnterRoom2ByStepUp();
    m.World[5][5] = tile::Bridge;
    Place(19, 14, 3, 7);
    Press(key::Up);
    EXPECT_EQ(m.World[5][5], tile::Grass);
    EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY), std::make_tuple(int16_t{19}, int16_t{14}));
    EXPECT_EQ(m.InRoom2, -1);
}

TEST_F(MovementTest, MissingSecondRoomIsFatalAtTheDoor) {
    room1.Set(10, 8, tile::Door);
    StartGame();
    std::filesystem::remove(dir.File("Room2.dat"));
    m.HasKey = kTrue;
    game.KeyDown(key::Up);
    Tick();
    ASSERT_EQ(host.fatalErrors.size(), 1u);
    EXPECT_NE(host.fatalErrors[0].find(dir.File("Room2.dat")), std::string::npos);
    EXPECT_TRUE(host.frames.empty());
    Tick();
    EXPECT_EQ(host.fatalErrors.size(), 1u);
}

struct TwoKeysCase {
    const char* name;
    int first, second;
    int16_t x, y, facing;  // after two ticks from the start
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const TwoKeysCase& c, std::ostream* os) {
    *os << c.name;
}

class TwoKeys : public GameFixture, public ::testing::WithParamInterface<TwoKeysCase> {};

TEST_P(TwoKeys, EachHeldKeyStepsInTheSameTick) {
    const TwoKeysCase& c = GetParam();
    StartGame();
    game.KeyDown(c.first);
    game.KeyDown(c.second);
    Tick(2);
    EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY, m.Facing), std::tie(c.x, c.y, c.facing));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TwoKeys,
    ::testing::Values(TwoKeysCase{"LeftThenUp", key::Left, key::Up, 8, 7, 1},
                      TwoKeysCase{"UpThenLeft", key::Up, key::Left, 8, 7, 1},
                      TwoKeysCase{"LeftThenRight", key::Left, key::Right, 10, 9, 4},
                      TwoKeysCase{"UpThenDown", key::Up, key::Down, 10, 9, 3},
                      TwoKeysCase{"RightThenDown", key::Right, key::Down, 12, 11, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, EveryTickDrawsTheViewAndTheKnight) {
    for (int c = 1; c <= 20; ++c) {
        for (int r = 1; r <= 15; ++r)
            room1.Set(c, r, static_cast<int16_t>((c * 3 + r * 7) % 57));
    }
    StartGame();
    Tick(3);
    ASSERT_EQ(host.frames.size(), 3u);
    const MapFrame& f = host.frames.back();
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 17; ++j)
            EXPECT_EQ(f.tiles[i][j], room1.At(j + 3, i + 7)) << i << j;
    }
    EXPECT_EQ(std::tie(f.knightX, f.knightY, f.sprite, f.mask), std::make_tuple(224, 64, 40, 56));

    const std::vector<std::array<int, 3>> sprites = {
        {1, 38, 54}, {2, 37, 53}, {3, 40, 56}, {4, 39, 55}};
    for (const auto& [facing, sprite, mask] : sprites) {
        m.Facing = static_cast<int16_t>(facing);
        Tick();
        EXPECT_EQ(host.frames.back().sprite, sprite) << "facing " << facing;
        EXPECT_EQ(host.frames.back().mask, mask) << "facing " << facing;
    }

    Place(19, 14, 3, 7);
    Tick();
    EXPECT_EQ(std::tie(host.frames.back().knightX, host.frames.back().knightY),
              std::make_tuple(480, 192));
    EXPECT_EQ(host.frames.back().tiles[0][0], room1.At(4, 8));
    EXPECT_EQ(host.frames.back().tiles[7][16], room1.At(20, 15));
}

TEST_F(MovementTest, CodeWithoutAPictureIsFatalOnlyWhenInView) {
    room1.Set(1, 1, 57).Set(20, 1, -3);  // outside the first view (columns 3..19, rows 7..14)
    StartGame();
    Tick(2);
    EXPECT_TRUE(host.fatalErrors.empty());
    EXPECT_EQ(host.frames.size(), 2u);

    m.World[12][10] = 57;
    Tick();
    ASSERT_EQ(host.fatalErrors.size(), 1u);
    EXPECT_NE(host.fatalErrors[0].find("column 12"), std::string::npos) << host.fatalErrors[0];
    EXPECT_NE(host.fatalErrors[0].find("row 10"), std::string::npos) << host.fatalErrors[0];
    EXPECT_NE(host.fatalErrors[0].find("57"), std::string::npos) << host.fatalErrors[0];
    EXPECT_EQ(host.frames.size(), 2u);
    EXPECT_TRUE(game.Ended());
}

}  // namespace
}  // namespace quillmoor::testing
