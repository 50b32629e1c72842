// The story tick: the figures speaking while Space is held, what three of them change, and the
// outcome of a finished fight once the knight has come into the second room by a step up.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace quillmoor::testing {
namespace {

// Runs story ticks and checks what the host received and what changed in World, m and fm. One
// group of tests puts a figure above the start square, turns the knight up to it and holds Space,
// so that the figure speaks at the tick. The other group fights: a finished fight leaves a result
// that waits until InRoom2 is set, and the next story tick then applies it. Rooms are edited
// before the game starts, because the start loads the map from them.
class StoryTest : public GameFixture {
  protected:
    // The figure on the square above the start square; the knight turns up to it.
    void FaceFigure(int16_t code) {
        room1.Set(10, 8, code);
        StartGame();
        Press(key::Up);
        // The figure blocks the step, so the press turns the knight but leaves him in row 9. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(m.Facing, 1);
        ASSERT_EQ(m.PlayerY, 9);
    }
};

struct FigureCase {
    const char* name;
    int16_t code;
    size_t line;
    // Three for a figure that speaks at each tick. The monster knight has one, because his fight
    // clears HoldSpace at the first tick.
    size_t timesInThreeTicks;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const FigureCase& c, std::ostream* os) {
    *os << c.name;
}

class Figures : public StoryTest, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(Figures, SpeaksItsLineOnEveryTickWhileSpaceIsHeld) {
    const FigureCase& c = GetParam();
    FaceFigure(c.code);
    game.KeyDown(key::Space);
    Story(3);
    EXPECT_EQ(host.appends, std::vector<std::string>(c.timesInThreeTicks, kDialogueLines[c.line]));
    std::string want = kOpeningText;
    for (size_t i = 0; i < c.timesInThreeTicks; ++i)
        want += kDialogueLines[c.line];
    EXPECT_EQ(host.log, want);
    game.KeyUp(key::Space);
    Story(2);
    EXPECT_EQ(host.appends.size(), c.timesInThreeTicks);
}

INSTANTIATE_TEST_SUITE_P(Cases, Figures,
                         ::testing::Values(FigureCase{"GuyInRobe", tile::GuyInRobe, 0, 3},
                                           FigureCase{"BridgeOperator", tile::BridgeOperator, 1, 3},
                                           FigureCase{"MonsterKnight", tile::MonsterKnight, 2, 1},
                                           FigureCase{"Mystic", tile::Mystic, 3, 3},
                                           FigureCase{"Princess", tile::Princess, 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoryTest, NobodySpeaksUnlessAFigureIsAboveAndHeFacesUp) {
    StartGame();
    game.KeyDown(key::Space);
    for (int16_t facing : {2, 3, 4}) {
        m.World[10][8] = tile::GuyInRobe;
        m.Facing = facing;
        Story();
    }
    m.Facing = 1;
    // 26, 31 and 48 are direct neighbours of the figure codes 27 to 30 and 47, so a range check
    // that is one off would make somebody speak.
    for (int16_t code : {0, 1, 2, 4, 18, 31, 41, 52, 26, 48}) {
        m.World[10][8] = code;
        Story();
    }
    Place(10, 1, 2, 0);  // above row 1 lies row 0, which holds 0
    Story();
    EXPECT_TRUE(host.appends.empty());
    EXPECT_EQ(host.fightWindowsShown, 0);
    EXPECT_EQ(m.MagicFound, 0);
    // This is the square the bridge operator changes; grass shows that he did not act.
    EXPECT_EQ(m.World[2][7], tile::Grass);
}

TEST_F(StoryTest, BridgeOperatorLaysTheBridgeSquareEachTime) {
    FaceFigure(tile::BridgeOperator);
    game.KeyDown(key::Space);
    Story();
    EXPECT_EQ(m.World[2][7], tile::Bridge);
    // Taking the bridge away by hand shows that the next tick lays it again, and not just the
    // first.
    m.World[2][7] = tile::Grass;
    Story();
    EXPECT_EQ(m.World[2][7], tile::Bridge);
}

TEST_F(StoryTest, MysticGivesTheSpellAgainAfterItWasUsed) {
    FaceFigure(tile::Mystic);
    game.KeyDown(key::Space);
    Story();
    EXPECT_EQ(m.MagicFound, -1);
    EXPECT_EQ(host.inventory[1], "Magic Rocket Spell");
    EXPECT_EQ(game.Inv[1], "Magic Rocket Spell");

    // Using the spell in a fight clears the flag and empties the slot. No new key press follows,
    // so the tick after it must hand the spell out again because Space is still held.
    game.Fight(1);
    game.Spell_Click();
    EXPECT_EQ(m.MagicFound, 0);
    EXPECT_EQ(host.inventory[1], "");
    Story();
    EXPECT_EQ(m.MagicFound, -1);
    EXPECT_EQ(host.inventory[1], "Magic Rocket Spell");
}

TEST_F(StoryTest, MonsterKnightFightsOncePerPressOfSpace) {
    FaceFigure(tile::MonsterKnight);
    m.HoldLeft = kTrue;  // the story tick leaves the arrow flags alone
    game.KeyDown(key::Space);
    // The first tick starts the fight and clears HoldSpace; the other four find no key held, so
    // there is one line and one window.
    Story(5);
    EXPECT_EQ(host.appends.size(), 1u);
    EXPECT_EQ(host.fightWindowsShown, 1);
    EXPECT_EQ(m.HoldSpace, 0);
    EXPECT_EQ(m.HoldLeft, -1);
    EXPECT_EQ(std::tie(fm.MonsterKind, fm.MonsterHealth, fm.PlayerHealth),
              std::make_tuple(int16_t{1}, int16_t{50}, int16_t{100}));

    // A blow falls before the second talk, so 50 and 100 below are the values of a fight set up
    // anew.
    game.Command1_Click();
    game.KeyDown(key::Space);
    Story();
    EXPECT_EQ(host.appends, std::vector<std::string>(2, kDialogueLines[2]));
    EXPECT_EQ(std::tie(fm.MonsterHealth, fm.PlayerHealth),
              std::make_tuple(int16_t{50}, int16_t{100}));
    EXPECT_EQ(host.fightWindowsShown, 1) << "the open window is not shown again";
}

// The squares a beaten serpent leaves: the bridge down column 2 and open water.
Room WayOpened(Room room) {
    for (int row = 4; row <= 8; ++row)
        room.Set(2, row, tile::Bridge);
    for (auto [c, r] : {std::pair{8, 3}, {8, 4}, {9, 4}, {10, 4}, {12, 5}, {13, 5}, {14, 5}}) {
        room.Set(c, r, tile::OpenWater);
    }
    return room;
}

void ExpectWorld(const MainState& m, const Room& room) {
    for (int c = 1; c <= 20; ++c) {
        for (int r = 1; r <= 15; ++r) {
            EXPECT_EQ(m.World[c][r], room.At(c, r)) << "column " << c << ", row " << r;
        }
    }
}

class OutcomeTest : public GameFixture {
  protected:
    void SetUp() override {
        room2.Set(2, 11, tile::MonsterKnight);
        // The same seven squares that WayOpened turns into water, and below them its five bridge
        // squares, start with blocking codes, so that the opening shows as a change.
        for (auto [c, r] : {std::pair{8, 3}, {8, 4}, {9, 4}, {10, 4}, {12, 5}, {13, 5}, {14, 5}}) {
            room2.Set(c, r, 49);
        }
        for (int row = 4; row <= 8; ++row)
            room2.Set(2, row, 18);
    }
};

TEST_F(OutcomeTest, WinsClearTheMonsterKnightThenOpenTheWay) {
    // The knight is in the second room before he fights, so each win is applied at the very next
    // story tick.
    EnterRoom2ByStepUp();
    WinMonsterKnightFight();
    Story();
    EXPECT_EQ(m.Fight, 0);
    Room want = room2;
    want.Set(2, 11, tile::Grass);
    ExpectWorld(m, want);

    game.Command1_Click();  // one more blow after the win counts as a win again
    ASSERT_EQ(m.Fight, -1);
    ASSERT_EQ(fm.PlayerHealth, 70);
    Story();
    EXPECT_EQ(m.Fight, 0);
    ExpectWorld(m, WayOpened(want));
    // With Fight back at 0, further ticks must leave the opened map alone.
    Story(3);
    ExpectWorld(m, WayOpened(want));
    EXPECT_EQ(host.ends, 0);
}

TEST_F(OutcomeTest, WinWaitsUntilTheKnightStepsUpIntoTheSecondRoom) {
    room1.Set(11, 9, tile::Door);
    // This door has to lie above the square where the sideways entry puts the knight, since the
    // later press of Up must reach it.
    room2.Set(19, 13, tile::Door);
    StartGame();
    WinMonsterKnightFight();
    Story(3);
    EXPECT_EQ(m.Fight, -1);

    // The key is given by hand, in place of fetching one in the first room.
    m.HasKey = kTrue;
    Press(key::Right);  // a sideways entry does not count
    ASSERT_EQ(m.InRoom2, 0);
    Story(3);
    EXPECT_EQ(m.Fight, -1);
    // The second room is already loaded while InRoom2 is still 0: the result waits for the flag,
    // not for the map.
    ExpectWorld(m, room2);

    Press(key::Up);  // the second room's own door, by a step up
    ASSERT_EQ(m.InRoom2, -1);
    Story();
    EXPECT_EQ(m.Fight, 0);
    EXPECT_EQ(m.World[2][11], tile::Grass);
}

TEST_F(OutcomeTest, LossWaitsThenEndsTheGameAndNothingMoreRuns) {
    room1.Set(10, 8, tile::Door);
    StartGame();
    game.Fight(2);  // no monster knight fight yet: the knight has no health
    game.Command1_Click();
    ASSERT_EQ(fm.Win, 0);
    Story(3);
    Tick(3);
    EXPECT_EQ(host.ends, 0) << "play goes on while the knight is in the first room";

    m.HasKey = kTrue;
    Press(key::Up);
    ASSERT_EQ(m.InRoom2, -1);
    EXPECT_EQ(host.ends, 0) << "the movement tick does not apply outcomes";
    // Copied after the step through the door, so the comparison covers the story tick alone.
    const MainState before = m;
    const size_t frames = host.frames.size();
    Story();
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(Tie(m) == Tie(before)) << "a loss changes nothing on its way out";

    game.KeyDown(key::Left);
    Tick(2);
    Story(2);
    game.Command1_Click();
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.frames.size(), frames);
    EXPECT_TRUE(Tie(m) == Tie(before));
}

TEST_F(OutcomeTest, LaterWinBeforeEntryReplacesAWaitingLoss) {
    room1.Set(10, 8, tile::Door);
    StartGame();
    game.Fight(2);
    game.Command1_Click();
    ASSERT_EQ(fm.Win, 0);
    WinMonsterKnightFight();
    m.HasKey = kTrue;
    Press(key::Up);
    // Two ticks, so that a loss still kept behind the win would end the game at the second.
    Story(2);
    EXPECT_EQ(host.ends, 0);
    EXPECT_EQ(m.World[2][11], tile::Grass);
}

}  // namespace
}  // namespace quillmoor::testing
