// Keys reach the game only through the map view: shift state ignored, auto-repeat ignored, nothing
// while the log has the focus; Tab and a click move the focus between view and log.
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "frm_main.h"
#include "log_view.h"
#include "pic_main.h"
#include "ui_test_support.h"

namespace quillmoor::testing {
namespace {

// A key event as the window system delivers it: to whatever has the focus.
void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

class ViewKeys : public StartedGame {
  protected:
    void SetUp() override {
        StartedGame::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_));
        ASSERT_EQ(QApplication::focusWidget(), main_->MapView());
    }
    MainState& state() { return main_->game().frmMain; }
};

TEST_F(ViewKeys, ArrowsAndSpaceHoldTheirFlagsWhateverTheShiftState) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int16_t MainState::*flag;
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, &MainState::HoldLeft},
        {Qt::Key_Up, Qt::ShiftModifier, &MainState::HoldUp},
        {Qt::Key_Right, Qt::ControlModifier, &MainState::HoldRight},
        {Qt::Key_Down, Qt::AltModifier | Qt::KeypadModifier, &MainState::HoldDown},
        {Qt::Key_Space, Qt::ShiftModifier, &MainState::HoldSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(state().*c.flag, -1);
        Key(QEvent::KeyRelease, c.key, c.modifiers);
        EXPECT_EQ(state().*c.flag, 0);
    }
}

TEST_F(ViewKeys, AHeldKeyStaysHeldThroughAutoRepeat) {
    Key(QEvent::KeyPress, Qt::Key_Right);
    for (int i = 0; i < 3; ++i) {
        Key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, true);
        EXPECT_EQ(state().HoldRight, -1);
        Key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
    }
    Key(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(state().HoldRight, 0);
}

TEST_F(ViewKeys, OtherKeysChangeNothing) {
    const MainState before = state();
    for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_F1, Qt::Key_Control}) {
        Key(QEvent::KeyPress, key);
        Key(QEvent::KeyRelease, key);
    }
    EXPECT_EQ(state().HoldLeft + state().HoldUp + state().HoldRight + state().HoldDown +
                  state().HoldSpace,
              0);
    EXPECT_EQ(state().PlayerX, before.PlayerX);
    EXPECT_FALSE(main_->game().Ended());
}

TEST_F(ViewKeys, TheLogKeepsItsKeysAndAClickGivesTheViewTheFocusBack) {
    QTest::keyClick(main_->MapView(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), main_->TextLog());
    Key(QEvent::KeyPress, Qt::Key_Left);
    EXPECT_EQ(state().HoldLeft, 0) << "the key went to the log";
    Key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(main_->game().Ended());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main_->MapView()) << "Tab goes round view and log";

    main_->TextLog()->setFocus();
    QTest::mouseClick(main_->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(QApplication::focusWidget(), main_->MapView());
}

}  // namespace
}  // namespace quillmoor::testing
