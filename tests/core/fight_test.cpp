// The fights: sword and spell blows, the monster's counter-blow, winning and losing, what the fight
// window shows, and the window closed and opened again.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace quillmoor::testing {
namespace {

class FightTest : public GameFixture {
  protected:
    void SetUp() override { StartGame(); }
    const FightView& view() const { return game.FightWindow(); }

    // Clicks and notes the two numbers as the window shows them after each click.
    void Click(bool spell, std::vector<std::string>& monsterHP, std::vector<std::string>& youHP) {
        spell ? game.Spell_Click() : game.Command1_Click();
        monsterHP.push_back(view().MonsterHP);
        youHP.push_back(view().YouHP);
        EXPECT_TRUE(Tie(host.fightView) == Tie(view())) << "the window got the latest view";
    }
};

TEST_F(FightTest, MonsterKnightFallsToFourSwordBlows) {
    game.Fight(1);
    EXPECT_EQ(host.fightWindowsShown, 1);
    EXPECT_EQ(view().portrait, tile::MonsterKnight);
    EXPECT_EQ(view().MonsterHP, "");
    std::vector<std::string> monsterHP, youHP;
    for (int i = 0; i < 3; ++i)
        Click(false, monsterHP, youHP);
    EXPECT_FALSE(view().YouWinVisible);
    EXPECT_EQ(m.Fight, 0);
    Click(false, monsterHP, youHP);
    EXPECT_EQ(monsterHP, (std::vector<std::string>{" 35", " 20", " 5", "-10"}));
    EXPECT_EQ(youHP, (std::vector<std::string>{" 94", " 88", " 82", " 76"}));
    EXPECT_EQ(fm.Win, -1);
    EXPECT_EQ(m.Fight, -1);
    EXPECT_TRUE(view().YouWinVisible);
    EXPECT_EQ(view().YouWinCaption, "YOU WIN");
    EXPECT_FALSE(view().SpellVisible);
}

TEST_F(FightTest, SpellFirstWinsAtOnceAndIsGone) {
    m.MagicFound = kTrue;
    game.Inv[1] = "Magic Rocket Spell";
    game.Fight(1);
    EXPECT_TRUE(view().SpellVisible);
    game.Spell_Click();
    EXPECT_EQ(fm.MonsterHealth, -40);
    EXPECT_EQ(view().MonsterHP, "-40");
    EXPECT_EQ(view().YouHP, " 94");
    EXPECT_EQ(game.Inv[1], "");
    EXPECT_EQ(host.inventory[1], "");
    EXPECT_EQ(m.MagicFound, 0);
    EXPECT_FALSE(view().SpellVisible);
    EXPECT_EQ(fm.Win, -1);

    const MonsterState before = fm;
    game.Spell_Click();  // its button is hidden now
    EXPECT_TRUE(Tie(fm) == Tie(before));
}

struct SerpentCase {
    const char* name;
    bool spell;
    std::vector<std::string> monsterHP;
    std::vector<std::string> youHP;
    int16_t win;
    std::string caption;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const SerpentCase& c, std::ostream* os) {
    *os << c.name;
}

class SerpentAfterTheKnight : public FightTest,
                              public ::testing::WithParamInterface<SerpentCase> {};

TEST_P(SerpentAfterTheKnight, KeepsTheKnightsHealth) {
    const SerpentCase& c = GetParam();
    WinMonsterKnightFight();
    m.Fight = 0;  // the story tick has applied it
    if (c.spell) m.MagicFound = kTrue;
    game.Fight(2);
    EXPECT_EQ(view().portrait, tile::SerpentHead);
    EXPECT_EQ(view().SpellVisible, c.spell);
    EXPECT_EQ(fm.PlayerHealth, 76);
    EXPECT_EQ(view().YouHP, " 76") << "a new fight does not refresh the numbers";
    std::vector<std::string> monsterHP, youHP;
    for (size_t i = 0; i < c.youHP.size(); ++i) {
        if (i + 1 == c.youHP.size()) {
            EXPECT_EQ(m.Fight, 0) << "decided only at the last click";
        }
        Click(c.spell && i == 0, monsterHP, youHP);
    }
    EXPECT_EQ(monsterHP, c.monsterHP);
    EXPECT_EQ(youHP, c.youHP);
    EXPECT_EQ(fm.Win, c.win);
    EXPECT_EQ(m.Fight, -1);
    EXPECT_EQ(view().YouWinCaption, c.caption);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerpentAfterTheKnight,
                         ::testing::Values(SerpentCase{"SpellThenSword",
                                                       true,
                                                       {" 60", " 45", " 30", " 15", " 0"},
                                                       {" 64", " 52", " 40", " 28", " 16"},
                                                       -1,
                                                       "YOU WIN"},
                                           SerpentCase{
                                               "SwordOnly",
                                               false,
                                               {" 135", " 120", " 105", " 90", " 75", " 60", " 45"},
                                               {" 64", " 52", " 40", " 28", " 16", " 4", "-8"},
                                               0,
                                               "YOU LOSE"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FightTest, SerpentFirstFindsTheKnightWithoutHealth) {
    for (bool spell : {false, true}) {
        fm = MonsterState{};
        m.MagicFound = spell ? kTrue : kFalse;
        game.FightWindowClosed();
        game.Fight(2);
        spell ? game.Spell_Click() : game.Command1_Click();
        EXPECT_EQ(view().YouHP, "-12");
        EXPECT_EQ(view().YouWinCaption, "YOU LOSE");
        EXPECT_TRUE(view().YouWinVisible);
        EXPECT_EQ(fm.Win, 0);
        EXPECT_EQ(m.Fight, -1);
    }
}

TEST_F(FightTest, BothAtZeroInOneExchangeIsALoss) {
    m.MagicFound = kTrue;
    game.Fight(2);
    fm.MonsterHealth = 15;
    fm.PlayerHealth = 12;
    game.Command1_Click();
    EXPECT_EQ(view().MonsterHP, " 0");
    EXPECT_EQ(view().YouHP, " 0");
    EXPECT_EQ(fm.Win, 0);
    EXPECT_EQ(view().YouWinCaption, "YOU LOSE");
    EXPECT_FALSE(view().SpellVisible) << "the win step ran first and hid it";
}

TEST_F(FightTest, AnotherBlowAfterAWinWinsAgain) {
    WinMonsterKnightFight();
    m.Fight = 0;
    game.Command1_Click();
    EXPECT_EQ(view().MonsterHP, "-25");
    EXPECT_EQ(view().YouHP, " 70");
    EXPECT_EQ(fm.Win, -1);
    EXPECT_EQ(m.Fight, -1);
}

TEST_F(FightTest, YouLoseStaysOverALaterWin) {
    game.Fight(2);
    game.Command1_Click();
    ASSERT_EQ(view().YouWinCaption, "YOU LOSE");
    game.Fight(1);
    EXPECT_EQ(view().MonsterHP, " 135") << "a new fight does not refresh the numbers";
    EXPECT_EQ(view().YouHP, "-12");
    EXPECT_TRUE(view().YouWinVisible);
    for (int i = 0; i < 4; ++i)
        game.Command1_Click();
    EXPECT_EQ(fm.Win, -1);
    EXPECT_EQ(view().YouWinCaption, "YOU LOSE");
    EXPECT_TRUE(view().YouWinVisible);
    EXPECT_EQ(host.fightWindowsShown, 1);
}

TEST_F(FightTest, ANewFightInTheOpenWindowBringsItToTheFront) {
    // Only a fight that begins in the open window raises it; a window made for the fight comes up
    // active anyway.
    game.Fight(1);
    EXPECT_EQ(host.fightWindowRaises, 0);
    WinMonsterKnightFight();  // a second fight with the monster knight, four blows
    EXPECT_EQ(host.fightWindowRaises, 1);
    game.Fight(2);
    EXPECT_EQ(host.fightWindowRaises, 2);
    EXPECT_EQ(host.fightWindowsShown, 1);
    game.FightWindowClosed();
    game.Fight(2);
    EXPECT_EQ(host.fightWindowsShown, 2);
    EXPECT_EQ(host.fightWindowRaises, 2);
}

TEST_F(FightTest, SpellButtonFollowsTheSpellAtEachNewFight) {
    // A sword win hides the button, the spell stays held, and the next fight shows it again.
    m.MagicFound = kTrue;
    game.Inv[1] = "Magic Rocket Spell";
    game.Fight(1);
    for (int i = 0; i < 4; ++i)
        game.Command1_Click();
    EXPECT_FALSE(view().SpellVisible);
    EXPECT_EQ(m.MagicFound, -1);
    EXPECT_EQ(game.Inv[1], "Magic Rocket Spell");
    game.Fight(1);
    EXPECT_TRUE(view().SpellVisible);

    // A loss leaves it shown; the spell blow hides it at its own end.
    m.MagicFound = kTrue;
    game.Fight(2);
    fm.PlayerHealth = 5;
    game.Command1_Click();
    ASSERT_EQ(fm.Win, 0);
    EXPECT_TRUE(view().SpellVisible);
    game.Spell_Click();
    EXPECT_FALSE(view().SpellVisible);

    // The spell found during a fight shows at the next fight, not before.
    game.Fight(1);
    EXPECT_FALSE(view().SpellVisible);
    m.MagicFound = kTrue;
    game.Command1_Click();
    EXPECT_FALSE(view().SpellVisible);
    game.Fight(1);
    EXPECT_TRUE(view().SpellVisible);
}

TEST_F(FightTest, ClosedWindowComesBackAsNewWhileTheValuesSurvive) {
    WinMonsterKnightFight();
    game.FightWindowClosed();
    EXPECT_FALSE(game.FightWindowExists());
    game.Command1_Click();  // no window, no button
    EXPECT_EQ(fm.MonsterHealth, -10);

    game.Fight(2);
    EXPECT_TRUE(game.FightWindowExists());
    EXPECT_EQ(host.fightWindowsShown, 2);
    EXPECT_EQ(view().portrait, tile::SerpentHead);
    EXPECT_EQ(view().MonsterHP, "");
    EXPECT_EQ(view().YouHP, "");
    EXPECT_FALSE(view().YouWinVisible);
    EXPECT_EQ(view().YouWinCaption, "YOU WIN");
    EXPECT_FALSE(view().SpellVisible);
    EXPECT_EQ(std::tie(fm.Win, fm.MonsterHealth, fm.PlayerHealth, fm.MonsterKind),
              std::make_tuple(int16_t{-1}, int16_t{150}, int16_t{76}, int16_t{2}));

    game.FightWindowClosed();
    m.MagicFound = kTrue;
    game.Fight(1);
    EXPECT_EQ(host.fightWindowsShown, 3);
    EXPECT_TRUE(view().SpellVisible);
    EXPECT_TRUE(Tie(host.fightView) == Tie(view()));
}

TEST_F(FightTest, HealthStopsAtTheBottomOfTheRangeInsteadOfWrapping) {
    game.Fight(1);
    for (int i = 0; i < 6000; ++i)
        game.Command1_Click();
    EXPECT_EQ(fm.MonsterHealth, INT16_MIN);
    EXPECT_EQ(fm.PlayerHealth, INT16_MIN);
    EXPECT_EQ(view().MonsterHP, "-32768");
    EXPECT_EQ(view().YouHP, "-32768");
    EXPECT_EQ(fm.Win, 0);
}

}  // namespace
}  // namespace quillmoor::testing
