// The game before and at its start, the five hold flags, and the immediate end.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace quillmoor::testing {
namespace {

class StartTest : public GameFixture {};

TEST_F(StartTest, BeforeTheStartEverythingIsZero) {
    const std::vector<int16_t> numbers = {m.HoldLeft,         m.HoldUp,        m.HoldRight,
                                          m.HoldDown,         m.HoldSpace,     m.HasKey,
                                          m.PlayerX,          m.PlayerY,       m.ScrollX,
                                          m.ScrollY,          m.Facing,        m.KeyAnimFrame,
                                          m.KeyAnimAscending, m.InRoom2,       m.DragonPending,
                                          m.MagicFound,       m.Fight,         fm.Win,
                                          fm.MonsterHealth,   fm.PlayerHealth, fm.MonsterKind};
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], 0) << "member " << i;
    for (const auto& column : m.World) {
        for (int16_t code : column)
            EXPECT_EQ(code, 0);
    }
    for (const std::string& line : m.Dialogue)
        EXPECT_EQ(line, "");
    EXPECT_FALSE(game.FightWindowExists());
}

TEST_F(StartTest, StartGivesTheStartValuesTextAndLines) {
    room1.Set(1, 1, 33).Set(20, 15, 46).Set(10, 9, 5);
    StartGame();
    EXPECT_EQ(m.ScrollX, 2);
    EXPECT_EQ(m.ScrollY, 6);
    EXPECT_EQ(m.PlayerX, 10);
    EXPECT_EQ(m.PlayerY, 9);
    EXPECT_EQ(m.Facing, 3);
    EXPECT_EQ(m.KeyAnimFrame, 5);
    EXPECT_EQ(m.KeyAnimAscending, -1);
    EXPECT_EQ(m.DragonPending, -1);
    for (int16_t flag : {m.HoldLeft, m.HoldRight, m.HoldUp, m.HoldDown, m.HoldSpace, m.HasKey,
                         m.MagicFound, m.InRoom2, m.Fight}) {
        EXPECT_EQ(flag, 0);
    }
    for (int c = 0; c <= 20; ++c) {
        for (int r = 0; r <= 15; ++r) {
            EXPECT_EQ(m.World[c][r], (c == 0 || r == 0) ? 0 : room1.At(c, r))
                << "column " << c << ", row " << r;
        }
    }
    EXPECT_EQ(host.log, kOpeningText);
    EXPECT_TRUE(host.appends.empty());
    EXPECT_EQ(m.Dialogue, kDialogueLines);
    EXPECT_TRUE(host.frames.empty()) << "the view is first drawn by the movement tick";
    EXPECT_EQ(host.ends, 0);
}

TEST_F(StartTest, MissingFirstRoomIsFatalAndSetsNothing) {
    dir.Write("Room2.dat", room2.Text());
    host.log = "before";
    EXPECT_FALSE(game.Start(RoomsIn(dir.path())));
    ASSERT_EQ(host.fatalErrors.size(), 1u);
    EXPECT_NE(host.fatalErrors[0].find(dir.File("Room1.dat")), std::string::npos)
        << host.fatalErrors[0];
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(host.log, "before");
    EXPECT_EQ(m.PlayerX, 0);
    EXPECT_EQ(m.DragonPending, 0);
    EXPECT_EQ(m.Dialogue[0], "");
    game.MovementTick();
    game.StoryTick();
    EXPECT_TRUE(host.frames.empty());
    EXPECT_EQ(host.fatalErrors.size(), 1u);
}

// A folder that could not be found is no folder: the root is not read in its place.
TEST_F(StartTest, AnUnknownProgramFolderIsFatal) {
    EXPECT_FALSE(game.Start(RoomsIn("")));
    ASSERT_EQ(host.fatalErrors.size(), 1u);
    EXPECT_NE(host.fatalErrors[0].find("folder of the quillmoor program is not known"),
              std::string::npos)
        << host.fatalErrors[0];
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(m.World, WorldGrid{});
}

struct HoldCase {
    const char* name;
    int keyCode;
    int16_t MainState::*flag;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class HoldFlags : public GameFixture, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldFlags, KeyDownSetsItsFlagAndKeyUpClearsIt) {
    StartGame();
    const HoldCase& c = GetParam();
    const MainState before = m;
    game.KeyDown(c.keyCode);
    game.KeyDown(c.keyCode);  // the keyboard repeats a held key
    MainState want = before;
    want.*c.flag = -1;
    EXPECT_TRUE(Tie(m) == Tie(want)) << "only its own flag changes";
    game.KeyUp(c.keyCode);
    EXPECT_TRUE(Tie(m) == Tie(before));
}

INSTANTIATE_TEST_SUITE_P(Keys, HoldFlags,
                         ::testing::Values(HoldCase{"Space", 32, &MainState::HoldSpace},
                                           HoldCase{"Left", 37, &MainState::HoldLeft},
                                           HoldCase{"Up", 38, &MainState::HoldUp},
                                           HoldCase{"Right", 39, &MainState::HoldRight},
                                           HoldCase{"Down", 40, &MainState::HoldDown}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, OtherKeysChangeNothing) {
    StartGame();
    game.KeyDown(key::Left);
    const MainState before = m;
    for (int code : {0, 8, 13, 16, 17, 18, 31, 33, 36, 41, 65, 255, 256 + 37, -1}) {
        game.KeyDown(code);
        game.KeyUp(code);
    }
    game.KeyUp(key::Escape);
    EXPECT_TRUE(Tie(m) == Tie(before));
    EXPECT_EQ(host.ends, 0);
}

// A key released while another window has the focus never comes back as a key-up, so the focus
// loss lets go of every key, and only the keys: the knight stands still at the next ticks.
TEST_F(StartTest, FocusLossReleasesEveryHeldKeyAndNothingElse) {
    StartGame();
    for (int code : {key::Left, key::Up, key::Right, key::Down, key::Space})
        game.KeyDown(code);
    MainState want = m;
    want.HoldLeft = want.HoldUp = want.HoldRight = want.HoldDown = want.HoldSpace = 0;
    game.FocusLost();
    EXPECT_TRUE(Tie(m) == Tie(want));
    game.FocusLost();  // a second loss before the focus came back
    EXPECT_TRUE(Tie(m) == Tie(want));
    game.MovementTick();
    game.StoryTick();
    EXPECT_EQ(m.PlayerX, want.PlayerX);
    EXPECT_EQ(m.PlayerY, want.PlayerY);
    EXPECT_TRUE(host.appends.empty());

    game.KeyDown(key::Right);  // the focus is back and the key pressed anew
    EXPECT_EQ(m.HoldRight, -1);
}

class EndTest : public GameFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(EndTest, EndsOnceAndNothingRunsAfterwards) {
    room1.Set(10, 8, tile::GuyInRobe);
    StartGame();
    game.KeyDown(key::Right);
    game.KeyDown(key::Space);
    if (GetParam()) {
        game.KeyDown(key::Escape);
    } else {
        game.EndNow();  // the main window closed
    }
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(game.Ended());

    const MainState before = m;
    game.KeyUp(key::Right);
    game.KeyDown(key::Up);
    game.MovementTick();
    game.StoryTick();
    game.Fight(1);
    game.Command1_Click();
    game.KeyDown(key::Escape);
    game.EndNow();
    EXPECT_TRUE(Tie(m) == Tie(before));
    EXPECT_EQ(fm.MonsterHealth, 0);
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(host.frames.empty());
    EXPECT_TRUE(host.appends.empty());
    EXPECT_EQ(host.fightWindowsShown, 0);
}

INSTANTIATE_TEST_SUITE_P(EscapeOrClose, EndTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "Escape" : "MainWindowClosed";
});

}  // namespace
}  // namespace quillmoor::testing
