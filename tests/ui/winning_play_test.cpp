// The winning game played through the real windows with their real timers running: the title
// window double-clicked, arrow keys and Space pressed on the map view and held across real ticks,
// the fight window's buttons clicked, and a click on the view to take the keys back after a fight.
// The player reads the map only to find his way (walk_route.h); everything else he sees in the
// windows: the log, the inventory, the fight window's numbers. Then the same way with keys held
// while the focus goes to the log or the fight window.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "frm_main.h"
#include "frm_monster.h"
#include "log_view.h"
#include "pic_main.h"
#include "ui_test_support.h"
#include "walk_route.h"

namespace quillmoor::testing {
namespace {

// Far longer than any one step of the game needs, even on a busy machine.
constexpr int kPatienceMs = 10000;

// Runs the event loop, timers and all, until `done` holds or the patience runs out.
bool WaitFor(const std::function<bool()>& done, int ms = kPatienceMs) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

Qt::Key QtKey(int keyCode) {
    switch (keyCode) {
        case key::Left:
            return Qt::Key_Left;
        case key::Up:
            return Qt::Key_Up;
        case key::Right:
            return Qt::Key_Right;
        case key::Down:
            return Qt::Key_Down;
        default:
            return Qt::Key_Space;
    }
}

class WindowPlayer {
  public:
    explicit WindowPlayer(frmMain& main) : main_(main), m_(main.game().frmMain) {}

    // Presses `qtKey` on the map view and lifts it straight after the first tick of `timer` after
    // which `enough` holds, before any other tick can see it still down. The release goes where
    // the focus is by then, as the window system would send it.
    ::testing::AssertionResult Hold(QTimer& timer, Qt::Key qtKey,
                                    const std::function<bool()>& enough) {
        if (QApplication::focusWidget() != main_.MapView()) {
            return ::testing::AssertionFailure() << "the map view does not have the focus";
        }
        bool lifted = false;
        auto lift = [&] {
            lifted = true;
            QWidget* focus = QApplication::focusWidget();
            QTest::keyRelease(focus ? focus : main_.MapView(), qtKey);
        };
        QObject watcher;  // connected after the game's own handler, so it runs after the tick
        QObject::connect(&timer, &QTimer::timeout, &watcher, [&] {
            if (!lifted && enough()) lift();
        });
        QTest::keyPress(main_.MapView(), qtKey);
        if (!WaitFor([&] { return lifted; })) {
            lift();
            return ::testing::AssertionFailure() << "held key " << qtKey << " in vain";
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult HoldForMoves(int keyCode, int ticks) {
        int seen = 0;
        return Hold(main_.Timer1(), QtKey(keyCode), [&] { return ++seen >= ticks; });
    }

    ::testing::AssertionResult WalkTo(int x, int y) {
        const auto keys = WalkRoute(m_, x, y);
        if (!keys) {
            return ::testing::AssertionFailure() << "no way from (" << m_.PlayerX << ", "
                                                 << m_.PlayerY << ") to (" << x << ", " << y << ")";
        }
        for (const StraightRun& run : StraightRuns(*keys)) {
            if (auto held = HoldForMoves(run.keyCode, run.squares); !held) return held;
        }
        if (m_.PlayerX != x || m_.PlayerY != y) {
            return ::testing::AssertionFailure()
                   << "walked to (" << m_.PlayerX << ", " << m_.PlayerY << ") instead of (" << x
                   << ", " << y << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // Stands below the figure, turns up to it with one tick of Up, then holds Space until its line
    // has come into the log.
    ::testing::AssertionResult TalkTo(int16_t figure, const QString& line) {
        const auto at = ReachableFromBelow(m_, figure);
        if (!at) return ::testing::AssertionFailure() << "no reachable figure " << figure;
        if (auto walked = WalkTo(at->first, at->second + 1); !walked) return walked;
        if (auto turned = HoldForMoves(key::Up, 1); !turned) return turned;
        const qsizetype before = main_.TextLog()->Text().size();
        return Hold(main_.Timer2(), Qt::Key_Space, [&] {
            const QString log = main_.TextLog()->Text();
            return log.size() > before && log.endsWith(line);
        });
    }

    ::testing::AssertionResult EnterDoorUpwards() {
        const auto door = ReachableFromBelow(m_, tile::Door);
        if (!door) return ::testing::AssertionFailure() << "no door reachable from below";
        if (auto walked = WalkTo(door->first, door->second + 1); !walked) return walked;
        if (auto stepped = HoldForMoves(key::Up, 1); !stepped) return stepped;
        if (m_.PlayerX != 19 || m_.PlayerY != 14) {
            return ::testing::AssertionFailure() << "the door did not lead into the second room";
        }
        return ::testing::AssertionSuccess();
    }

    // A click on the view, well away from where the fight window opens: the main window comes to
    // the front and the view takes the keys again. Offscreen there is no window manager to bring
    // the clicked window to the front, so the press does what one would do first.
    ::testing::AssertionResult ClickView() {
        main_.windowHandle()->requestActivate();
        QTest::mouseClick(main_.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        if (!WaitFor([&] { return QApplication::focusWidget() == main_.MapView(); })) {
            return ::testing::AssertionFailure() << "a click on the view left the focus elsewhere";
        }
        return ::testing::AssertionSuccess();
    }

    // The knight stays on his square and keeps his facing through `ticks` movement ticks.
    ::testing::AssertionResult StandsStill(int ticks = 6) {
        const int16_t x = m_.PlayerX, y = m_.PlayerY, facing = m_.Facing;
        int seen = 0;
        QObject watcher;
        QObject::connect(&main_.Timer1(), &QTimer::timeout, &watcher, [&] { ++seen; });
        WaitFor([&] { return seen >= ticks; });
        if (m_.PlayerX != x || m_.PlayerY != y || m_.Facing != facing) {
            return ::testing::AssertionFailure()
                   << "the knight went from (" << x << ", " << y << ") facing " << facing << " to ("
                   << m_.PlayerX << ", " << m_.PlayerY << ") facing " << m_.Facing
                   << " with no key held on the view";
        }
        return ::testing::AssertionSuccess();
    }

    // Waits for the way that a story tick opens.
    ::testing::AssertionResult WaitForFigure(int16_t figure) {
        if (!WaitFor([&] { return ReachableFromBelow(m_, figure).has_value(); })) {
            return ::testing::AssertionFailure() << "the way to figure " << figure << " stays shut";
        }
        return ::testing::AssertionSuccess();
    }

  private:
    frmMain& main_;
    const MainState& m_;
};

template <typename T>
T* Control(QWidget* window, const char* name) {
    T* control = window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
    EXPECT_NE(control, nullptr) << name;
    return control;
}

TEST(WinningPlay, ThroughTheWindowsToThePrincess) {
    const auto start = StartGame();
    frmMain* main = start->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    WindowPlayer player(*main);

    ASSERT_TRUE(player.TalkTo(
        tile::BridgeOperator,
        "Bridge Operator : You want across the bridge? Okay, let me just pull this lever."));
    ASSERT_TRUE(player.WalkTo(2, 4));  // the key
    ASSERT_TRUE(player.EnterDoorUpwards());

    ASSERT_TRUE(
        player.TalkTo(tile::MonsterKnight, "Monster Knight : You'll never rescue the princess!"));
    ASSERT_TRUE(WaitFor([&] { return main->FightWindow() && main->FightWindow()->isVisible(); }));
    FrmMonster* fight = main->FightWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fight));
    auto* sword = Control<QPushButton>(fight, "Command1");
    auto* spell = Control<QPushButton>(fight, "Spell");
    auto* youHP = Control<QLabel>(fight, "YouHP");
    ASSERT_TRUE(sword && spell && youHP);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(sword, Qt::LeftButton);
    EXPECT_EQ(youHP->text(), QStringLiteral(" 76"));
    EXPECT_TRUE(Control<QLabel>(fight, "YouWin")->isVisible());

    ASSERT_TRUE(player.WaitForFigure(tile::Mystic));
    ASSERT_TRUE(player.ClickView());
    ASSERT_TRUE(player.TalkTo(
        tile::Mystic,
        "Mystic : Hey, your the knight!  You will need this to rescue the princess...It's a spell "
        "that, when used, will shoot rockets at your enemy.  But it can only be used once."));
    EXPECT_EQ(main->Inv(1)->text(), QStringLiteral("Magic Rocket Spell"));

    ASSERT_TRUE(player.WalkTo(5, 4));  // the serpent rises
    ASSERT_TRUE(WaitFor([&] { return spell->isVisible(); })) << "no spell to use on the serpent";
    EXPECT_EQ(main->FightWindow(), fight) << "the same fight window serves the second fight";
    QTest::mouseClick(spell, Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(sword, Qt::LeftButton);
    EXPECT_EQ(youHP->text(), QStringLiteral(" 16"));
    EXPECT_EQ(main->Inv(1)->text(), QString()) << "the spell is used up";

    ASSERT_TRUE(player.WaitForFigure(tile::Princess)) << "no bridge to the princess";
    ASSERT_TRUE(player.ClickView());
    ASSERT_TRUE(player.TalkTo(tile::Princess,
                              "Princess : Thank you brave soldier for saving my life, you shall be "
                              "made a General for you service to the kingdom."));
    EXPECT_TRUE(main->isVisible()) << "the game goes on after the rescue";
    EXPECT_TRUE(main->Timer1().isActive());
}

// The fight window in front with the focus, as after a click on its title bar.
::testing::AssertionResult ActivateFight(frmMain& main) {
    FrmMonster* fight = main.FightWindow();
    if (!fight) return ::testing::AssertionFailure() << "no fight window";
    fight->windowHandle()->requestActivate();
    if (!QTest::qWaitForWindowActive(fight)) {
        return ::testing::AssertionFailure() << "the fight window did not take the focus";
    }
    return ::testing::AssertionSuccess();
}

// A key lifted while the focus is elsewhere reaches the widget that has it, as from the keyboard.
void ReleaseWhereTheFocusIs(Qt::Key qtKey) {
    QTest::keyRelease(QApplication::focusWidget(), qtKey);
}

TEST(HeldKeys, AreLetGoWhenTheViewLosesTheFocus) {
    const auto start = StartGame();
    frmMain* main = start->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    WindowPlayer player(*main);
    const MainState& m = main->game().frmMain;

    // Walking left, the player clicks into the log and lifts the key there.
    QTest::keyPress(main->MapView(), Qt::Key_Left);
    ASSERT_TRUE(WaitFor([&] { return m.PlayerX < 10; }));
    QTest::mouseClick(main->TextLog()->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), main->TextLog());
    ReleaseWhereTheFocusIs(Qt::Key_Left);
    EXPECT_TRUE(player.StandsStill()) << "after a click into the log";
    ASSERT_TRUE(player.ClickView());

    // Up and Space held against the monster knight: Space starts the fight, whose window takes
    // the focus, and both keys are lifted there. Once the fight is won the way north is open.
    ASSERT_TRUE(player.TalkTo(
        tile::BridgeOperator,
        "Bridge Operator : You want across the bridge? Okay, let me just pull this lever."));
    ASSERT_TRUE(player.WalkTo(2, 4));
    ASSERT_TRUE(player.EnterDoorUpwards());
    const auto knight = ReachableFromBelow(m, tile::MonsterKnight);
    ASSERT_TRUE(knight);
    ASSERT_TRUE(player.WalkTo(knight->first, knight->second + 1));
    QTest::keyPress(main->MapView(), Qt::Key_Up);
    QTest::keyPress(main->MapView(), Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return main->FightWindow() && main->FightWindow()->isVisible(); }));
    FrmMonster* fight = main->FightWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fight));
    ReleaseWhereTheFocusIs(Qt::Key_Up);
    ReleaseWhereTheFocusIs(Qt::Key_Space);
    auto* sword = Control<QPushButton>(fight, "Command1");
    ASSERT_TRUE(sword);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(sword, Qt::LeftButton);
    ASSERT_TRUE(player.WaitForFigure(tile::Mystic));
    EXPECT_TRUE(player.StandsStill()) << "after the monster knight's fight";

    // The serpent's fight: the player goes back to the view, presses Left, turns to the fight
    // window with the key still down and lifts it there.
    ASSERT_TRUE(player.ClickView());
    ASSERT_TRUE(player.TalkTo(
        tile::Mystic,
        "Mystic : Hey, your the knight!  You will need this to rescue the princess...It's a spell "
        "that, when used, will shoot rockets at your enemy.  But it can only be used once."));
    ASSERT_TRUE(player.WalkTo(5, 4));
    auto* spell = Control<QPushButton>(fight, "Spell");
    ASSERT_TRUE(spell);
    ASSERT_TRUE(WaitFor([&] { return spell->isVisible(); }));
    ASSERT_TRUE(player.ClickView());
    QTest::keyPress(main->MapView(), Qt::Key_Left);
    ASSERT_TRUE(ActivateFight(*main));
    ReleaseWhereTheFocusIs(Qt::Key_Left);
    QTest::mouseClick(spell, Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(sword, Qt::LeftButton);
    ASSERT_TRUE(player.WaitForFigure(tile::Princess));
    EXPECT_TRUE(player.StandsStill()) << "after the serpent's fight";
}

}  // namespace
}  // namespace quillmoor::testing
