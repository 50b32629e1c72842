// The serpent trigger at the end of the movement tick: once per game, only after the knight came
// into the second room by a step up, and it stops him.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace quillmoor::testing {
namespace {

struct EntryCase {
    const char* name;
    int keyCode;
    int dx, dy;
    bool fires;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class SerpentTrigger : public GameFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SerpentTrigger, FiresOnTheSquareOnlyAfterAnUpwardEntry) {
    const EntryCase& c = GetParam();
    room1.Set(10 + c.dx, 9 + c.dy, tile::Door);
    // Walls round the trigger square, so held keys only turn the knight there.
    room2.Set(4, 4, tile::Wall).Set(6, 4, tile::Wall).Set(5, 3, tile::Wall).Set(5, 5, tile::Wall);
    StartGame();
    m.HasKey = kTrue;
    Press(c.keyCode);
    ASSERT_EQ(m.PlayerX, 19);

    Place(5, 4, 0, 0);
    for (int k : {key::Left, key::Right, key::Up, key::Down, key::Space})
        game.KeyDown(k);
    Tick();
    // The knight is drawn on the square in the tick that starts the fight.
    EXPECT_EQ(std::tie(host.frames.back().knightX, host.frames.back().knightY),
              std::make_tuple(128, 96));
    if (!c.fires) {
        EXPECT_FALSE(game.FightWindowExists());
        EXPECT_EQ(m.DragonPending, -1);
        EXPECT_EQ(m.HoldLeft, -1);
        return;
    }
    EXPECT_EQ(host.fightWindowsShown, 1);
    EXPECT_EQ(std::tie(fm.MonsterKind, fm.MonsterHealth, fm.PlayerHealth),
              std::make_tuple(int16_t{2}, int16_t{150}, int16_t{0}));
    EXPECT_EQ(m.DragonPending, 0);
    EXPECT_EQ(std::tie(m.HoldLeft, m.HoldRight, m.HoldUp, m.HoldDown, m.HoldSpace),
              std::make_tuple(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}));

    // Standing there, leaving and coming back start nothing more.
    game.Command1_Click();
    const int refreshes = host.fightRefreshes;
    Tick(3);
    Place(7, 7, 0, 0);
    Tick();
    Place(5, 4, 0, 0);
    Tick(2);
    EXPECT_EQ(fm.MonsterHealth, 135);
    EXPECT_EQ(host.fightRefreshes, refreshes);
    EXPECT_EQ(m.DragonPending, 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, SerpentTrigger,
                         ::testing::Values(EntryCase{"Up", key::Up, 0, -1, true},
                                           EntryCase{"Left", key::Left, -1, 0, false},
                                           EntryCase{"Right", key::Right, 1, 0, false},
                                           EntryCase{"Down", key::Down, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

using SerpentTest = GameFixture;

TEST_F(SerpentTest, StopsAKnightWhoseKeysAreStillDown) {
    EnterRoom2ByStepUp();
    Place(6, 4, 0, 0);
    game.KeyDown(key::Left);
    Tick();
    EXPECT_EQ(std::tie(m.PlayerX, m.PlayerY), std::make_tuple(int16_t{5}, int16_t{4}));
    EXPECT_EQ(m.DragonPending, 0);
    Tick(3);  // no key-up has come, yet he stands
    EXPECT_EQ(m.PlayerX, 5);
    game.KeyDown(key::Left);
    Tick();
    EXPECT_EQ(m.PlayerX, 4);
    EXPECT_EQ(host.fightWindowsShown, 1);
}

}  // namespace
}  // namespace quillmoor::testing
