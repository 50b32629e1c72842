// The fight window: made by the first fight with its controls as new, active with the focus on the
// monster's portrait; showing the fight as it goes; left alone by later fights; gone when closed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "frm_main.h"
#include "frm_monster.h"
#include "frm_pics.h"
#include "pixel_picture.h"
#include "ui_test_support.h"

namespace quillmoor::testing {
namespace {

class FightWindow : public StartedGame {
  protected:
    void SetUp() override {
        StartedGame::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_));
    }
    template <typename T>
    T* Control(const char* name) const {
        T* control = main_->FightWindow()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString Text(const char* name) const { return Control<QLabel>(name)->text(); }
    bool Shown(const char* name) const {
        return Control<QWidget>(name)->isVisibleTo(main_->FightWindow());
    }
    QImage Portrait(const char* name) const { return Control<PixelPicture>(name)->Picture(); }
    const QImage& Pic(int k) { return main_->Pics()->Pic(k); }
};

TEST_F(FightWindow, OpensAsNewNotModalAndActiveWithTheFocusOnTheMonster) {
    main_->game().Fight(1);
    FrmMonster* fight = main_->FightWindow();
    ASSERT_NE(fight, nullptr);
    EXPECT_EQ(fight->windowTitle(), QStringLiteral("Fight"));
    EXPECT_EQ(fight->size(), QSize(153, 119));
    EXPECT_EQ(fight->windowType(), Qt::Window);
    EXPECT_TRUE(fight->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(fight->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(fight->windowModality(), Qt::NonModal);
    EXPECT_LE((fight->geometry().center() - fight->screen()->availableGeometry().center())
                  .manhattanLength(),
              1);

    struct Place {
        const char* name;
        QRect place;
    };
    for (const Place& p : {Place{"MonsterHP", {8, 0, 41, 17}}, Place{"YouHP", {104, 0, 41, 17}},
                           Place{"YouWin", {0, 0, 153, 17}}, Place{"Picture1", {8, 16, 36, 36}},
                           Place{"Picture2", {112, 16, 36, 36}},
                           Place{"Command1", {0, 56, 153, 25}}, Place{"Spell", {0, 88, 153, 25}}}) {
        EXPECT_EQ(Control<QWidget>(p.name)->geometry(), p.place) << p.name;
    }
    EXPECT_EQ(Text("MonsterHP"), QString());
    EXPECT_EQ(Text("YouHP"), QString());
    auto* youWin = Control<QLabel>("YouWin");
    EXPECT_EQ(youWin->text(), QStringLiteral("YOU WIN"));
    EXPECT_FALSE(Shown("YouWin"));
    EXPECT_EQ(youWin->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(youWin->font().pointSizeF(), 9.75);
    EXPECT_TRUE(youWin->font().bold());
    EXPECT_GT(fight->children().indexOf(youWin),
              fight->children().indexOf(Control<QLabel>("MonsterHP")))
        << "YOU WIN lies over the health numbers";
    EXPECT_GT(fight->children().indexOf(youWin),
              fight->children().indexOf(Control<QLabel>("YouHP")));
    EXPECT_EQ(Control<PixelPicture>("Picture1")->contentsRect(), QRect(2, 2, 32, 32));
    EXPECT_EQ(Portrait("Picture1"), Pic(29));
    EXPECT_EQ(Portrait("Picture2"), Pic(37));
    EXPECT_EQ(Control<QPushButton>("Command1")->text(), QStringLiteral("Use Steel Sword"));
    EXPECT_TRUE(Shown("Command1"));
    EXPECT_EQ(Control<QPushButton>("Spell")->text(), QStringLiteral("Use Magic Rocket Spell"));
    EXPECT_FALSE(Shown("Spell"));

    ASSERT_TRUE(QTest::qWaitForWindowActive(fight));
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("Picture1"));
    EXPECT_EQ(Control<QWidget>("Picture1")->nextInFocusChain(), Control<QWidget>("Picture2"));
    EXPECT_EQ(Control<QWidget>("Picture2")->nextInFocusChain(), Control<QWidget>("Command1"));
    EXPECT_EQ(Control<QWidget>("Command1")->nextInFocusChain(), Control<QWidget>("Spell"));
    EXPECT_TRUE(main_->Timer1().isActive()) << "the game goes on during the fight";
}

TEST_F(FightWindow, ItsControlsFollowTheFightAndItsButtonsStrike) {
    main_->game().frmMain.MagicFound = -1;
    main_->game().Fight(1);
    ASSERT_TRUE(Shown("Spell"));
    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(Text("MonsterHP"), QStringLiteral(" 35"));
    EXPECT_EQ(Text("YouHP"), QStringLiteral(" 94"));
    QTest::mouseClick(Control<QPushButton>("Spell"), Qt::LeftButton);
    EXPECT_EQ(Text("MonsterHP"), QStringLiteral("-55"));
    EXPECT_TRUE(Shown("YouWin"));
    EXPECT_FALSE(Shown("Spell"));
}

// By keyboard alone: Tab to a button, Return presses it as Space does; once the spell is cast the
// focus goes on to the sword. The portraits show the focus round them, never inside.
TEST_F(FightWindow, ReturnPressesTheFocusedButtonAndTheSwordTakesTheFocusFromTheSpell) {
    main_->game().frmMain.MagicFound = -1;
    main_->game().Fight(1);
    FrmMonster* fight = main_->FightWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fight));
    auto* portrait = Control<QWidget>("Picture1");
    ASSERT_TRUE(portrait->hasFocus());
    const QImage focused = fight->grab().toImage();
    Control<QWidget>("Command1")->setFocus();
    const QImage unfocused = fight->grab().toImage();
    EXPECT_EQ(focused.copy(portrait->geometry()), unfocused.copy(portrait->geometry()));
    EXPECT_NE(focused.copy(5, 17, 1, 36), unfocused.copy(5, 17, 1, 36)) << "a ring to its left";

    QTest::keyClick(Control<QWidget>("Command1"), Qt::Key_Return);
    EXPECT_EQ(Text("MonsterHP"), QStringLiteral(" 35"));
    // What a screen reader reads of them.
    EXPECT_EQ(Control<QWidget>("MonsterHP")->accessibleName(), QStringLiteral("Monster health 35"));
    EXPECT_EQ(Control<QWidget>("YouHP")->accessibleName(), QStringLiteral("Your health 94"));
    EXPECT_EQ(portrait->accessibleName(), QStringLiteral("Monster knight"));
    EXPECT_EQ(Control<QWidget>("Picture2")->accessibleName(), QStringLiteral("Knight"));
    Control<QWidget>("Spell")->setFocus();
    QTest::keyClick(Control<QWidget>("Spell"), Qt::Key_Enter);
    EXPECT_EQ(Text("MonsterHP"), QStringLiteral("-55"));
    EXPECT_FALSE(Shown("Spell"));
    EXPECT_EQ(fight->focusWidget(), Control<QWidget>("Command1"));
}

// Where the player went back to the map view, a later fight brings the open window to the front
// and makes it active; the same window, its numbers and the focus in it as they were, though what
// the labels are called for a screen reader is the new fight's numbers.
TEST_F(FightWindow, ALaterFightBringsTheOpenWindowBackAsItWas) {
    main_->game().Fight(1);
    FrmMonster* fight = main_->FightWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fight));
    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    Control<QPushButton>("Command1")->setFocus();
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_));
    main_->game().Fight(2);
    EXPECT_TRUE(QTest::qWaitForWindowActive(fight));
    EXPECT_EQ(main_->FightWindow(), fight);
    EXPECT_EQ(Portrait("Picture1"), Pic(52));
    EXPECT_EQ(Text("MonsterHP"), QStringLiteral(" 35"));
    // A screen reader reads the labels as the window comes up: it hears this fight's numbers.
    EXPECT_EQ(Control<QWidget>("MonsterHP")->accessibleName(),
              QStringLiteral("Monster health 150"));
    EXPECT_EQ(Control<QWidget>("YouHP")->accessibleName(), QStringLiteral("Your health 94"));
    EXPECT_EQ(fight->focusWidget(), Control<QPushButton>("Command1"));
}

TEST_F(FightWindow, ClosedItIsGoneAndTheNextFightMakesItAsNew) {
    main_->game().Fight(1);
    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_EQ(Text("MonsterHP"), QStringLiteral(" 35"));
    main_->FightWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main_->FightWindow(), nullptr);
    EXPECT_FALSE(main_->game().FightWindowExists());

    main_->game().Fight(2);
    ASSERT_NE(main_->FightWindow(), nullptr);
    EXPECT_EQ(Text("MonsterHP"), QString());
    EXPECT_FALSE(Shown("YouWin"));
    EXPECT_EQ(Portrait("Picture1"), Pic(52));
}

}  // namespace
}  // namespace quillmoor::testing
