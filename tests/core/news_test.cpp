// What a player who cannot see the game is told, and when: short news for each step, the square a
// walk ended on when the key is let go, refusals and presses that did nothing, each message once
// for each press, and the fights' news with their results at once.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace quillmoor::testing {
namespace {

class News : public GameFixture {
  protected:
    // The news told since the last call.
    std::vector<std::string> Fresh() {
        std::vector<std::string> fresh(host.told.begin() + static_cast<long>(seen_),
                                       host.told.end());
        seen_ = host.told.size();
        return fresh;
    }

  private:
    size_t seen_ = 0;
};

TEST_F(News, TheStartTellsTheOpeningTextAndTheSquareOnce) {
    StartGame();
    ASSERT_EQ(Fresh(), std::vector<std::string>{kOpeningText +
                                                " Knight at column 10, row 9, facing down. Above: "
                                                "grass. Left: grass. Right: grass. Below: grass."});
}

TEST_F(News, StepsAreShortAndTheWalksEndIsToldWhenTheKeyIsLetGo) {
    room1.Set(13, 9, tile::Wall).Set(10, 12, tile::GuyInRobe);
    StartGame();
    Fresh();

    // Held for three squares: each step says only what changed, and what stops him ahead.
    game.KeyDown(key::Right);
    Tick(3);
    EXPECT_EQ(Fresh(), (std::vector<std::string>{"Column 11.", "Column 12. Ahead: wall.",
                                                 "Blocked: wall."}));
    Tick(5);
    EXPECT_EQ(Fresh(), std::vector<std::string>{}) << "a refusal is told once for the press";
    game.KeyUp(key::Right);
    Tick();
    EXPECT_EQ(Fresh(), std::vector<std::string>{"At column 12, row 9. Above: grass. Left: grass. "
                                                "Right: wall. Below: grass."});

    // One square: its step already said where he is.
    Press(key::Down);
    Tick();
    EXPECT_EQ(Fresh(), (std::vector<std::string>{
                           "Row 10.", "Above: grass. Left: grass. Right: grass. Below: grass."}));

    // A long walk is told a step a second, never falling behind him.
    Place(1, 13, 0, 6);
    game.KeyDown(key::Right);
    Tick(15);
    game.KeyUp(key::Right);
    Tick();
    EXPECT_EQ(Fresh(), (std::vector<std::string>{
                           "Column 2.", "Column 12.",
                           "At column 16, row 13. Above: grass. Left: grass. Right: grass. "
                           "Below: grass."}));

    // Let go before any tick: nothing moved, and the player hears so.
    game.KeyDown(key::Left);
    game.KeyUp(key::Left);
    Tick();
    EXPECT_EQ(Fresh(), std::vector<std::string>{"No step: the key was let go too soon."});

    // Against the map's edge and a figure.
    Place(1, 10, 0, 6);
    Press(key::Left);
    Tick();
    EXPECT_EQ(Fresh(), std::vector<std::string>{"Blocked: the edge of the map."});
    Place(10, 11, 2, 6);
    Press(key::Down);
    EXPECT_EQ(Fresh(), std::vector<std::string>{"Blocked: the guy in the robe."});
}

TEST_F(News, TheKeyTakenAndTheRoomEnteredAreTold) {
    room1.Set(10, 10, tile::KeyFirstFrame).Set(10, 8, tile::Door);
    StartGame();
    Fresh();
    Press(key::Down);
    EXPECT_EQ(Fresh().at(0), "You take the key. Row 10.");
    Press(key::Up);
    Tick();
    Fresh();
    Press(key::Up);
    Tick();
    EXPECT_EQ(Fresh(), std::vector<std::string>{"Second room. Knight at column 19, row 14, facing "
                                                "up. Above: grass. Left: grass. Right: grass. "
                                                "Below: grass."})
        << "the new room once, not again at the key's release";
}

// A window system under load may hand a held key's repeats on as a release and a press: they
// continue the walk and the press, and no release is told.
TEST_F(News, ARepeatSeenAsReleaseAndPressIsNoNewPress) {
    room1.Set(10, 8, tile::Door);
    StartGame();
    Fresh();
    game.KeyDown(key::Up);
    for (int i = 0; i < 3; ++i) {
        Tick();
        game.KeyUp(key::Up);
        game.KeyDown(key::Up);
    }
    game.KeyUp(key::Up);
    Tick(2);
    EXPECT_EQ(Fresh(), std::vector<std::string>{kLocked});

    game.KeyDown(key::Left);
    Tick(2);
    game.KeyUp(key::Left);
    game.KeyDown(key::Left);
    Tick();
    game.KeyUp(key::Left);
    Tick();
    EXPECT_EQ(Fresh(), (std::vector<std::string>{"Column 9.",
                                                 "At column 7, row 9. Above: grass. Left: grass. "
                                                 "Right: grass. Below: grass."}));
}

TEST_F(News, AMessageIsToldOnceForEachPress) {
    room1.Set(10, 8, tile::Door).Set(9, 8, tile::Mystic);
    StartGame();
    Fresh();
    // Leaning on the locked door: the log grows every tick, the news comes once per press.
    Press(key::Up, 6);
    Tick();
    EXPECT_EQ(Fresh(), std::vector<std::string>{kLocked});
    Press(key::Up, 3);
    EXPECT_EQ(Fresh(), std::vector<std::string>{kLocked});

    // The mystic's line once for one long press, with the gift between its repeats.
    Place(9, 9, 2, 6);
    m.Facing = 1;
    game.KeyDown(key::Space);
    Story(4);
    game.KeyUp(key::Space);
    EXPECT_EQ(Fresh(), (std::vector<std::string>{kDialogueLines[3],
                                                 "New in the inventory: Magic Rocket Spell"}));
    // Talking again is news again.
    Tick();
    game.KeyDown(key::Space);
    Story(2);
    game.KeyUp(key::Space);
    EXPECT_EQ(Fresh(), std::vector<std::string>{kDialogueLines[3]});
}

TEST_F(News, EachFightSaysWhoAttacksAndEachBlowItsNumbersWithTheResultFirst) {
    StartGame();
    Fresh();
    game.Fight(1);
    // Only who attacks: the numbers are the health labels' names, read with the window.
    EXPECT_EQ(Fresh(), std::vector<std::string>{"The monster knight attacks!"});
    for (int i = 0; i < 4; ++i)
        game.Command1_Click();
    EXPECT_EQ(Fresh(), (std::vector<std::string>{"Monster health 35. Your health 94.",
                                                 "Monster health 20. Your health 88.",
                                                 "Monster health 5. Your health 82.",
                                                 "YOU WIN. Monster health -10. Your health 76."}));

    // The serpent in the window that still shows the first fight's result and numbers.
    m.MagicFound = kTrue;
    game.Inv[1] = "Magic Rocket Spell";
    game.Fight(2);
    ASSERT_TRUE(game.FightWindow().YouWinVisible);
    EXPECT_EQ(Fresh(), std::vector<std::string>{"The sea serpent attacks!"});
    game.Spell_Click();
    EXPECT_EQ(Fresh(), (std::vector<std::string>{"Monster health 60. Your health 64.",
                                                 "Gone from the inventory: Magic Rocket Spell"}));
    for (int i = 0; i < 4; ++i)
        game.Command1_Click();
    EXPECT_EQ(Fresh().back(), "YOU WIN. Monster health 0. Your health 16.");
}

TEST_F(News, ALostFightSaysSoAtTheBlowThatLostIt) {
    StartGame();
    game.Fight(2);
    fm.PlayerHealth = 12;
    Fresh();
    game.Command1_Click();
    EXPECT_EQ(Fresh(), std::vector<std::string>{"YOU LOSE. Monster health 135. Your health 0."});
}

TEST_F(News, AWalkTheSerpentStopsEndsInItsFightNotInTheSquaresNews) {
    EnterRoom2ByStepUp();
    Place(6, 4, 0, 0);
    Fresh();
    game.KeyDown(key::Left);
    Tick();
    game.KeyUp(key::Left);
    EXPECT_EQ(Fresh(), (std::vector<std::string>{"Column 5.", "The sea serpent attacks!"}));
}

}  // namespace
}  // namespace quillmoor::testing
