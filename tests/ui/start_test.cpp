// The game starts on a double-click on the title window's background and nowhere else; the
// speech bubble's lines count as background.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "frm_main.h"
#include "frm_start.h"
#include "pic_main.h"
#include "ui_test_support.h"

namespace quillmoor::testing {
namespace {

struct Where {
    const char* what;
    QPoint pos;
    bool starts;
};

TEST(TitleWindow, OnlyADoubleClickOnTheBackgroundStartsTheGame) {
    const Where places[] = {
        {"grey background", {16, 300}, true},
        {"background between the pictures", {150, 220}, true},
        {"the tail of the speech bubble", {136, 264}, true},
        {"the bubble's top line, over the label", {172, 240}, true},
        {"the title", {200, 40}, false},
        {"the credit line", {250, 180}, false},
        {"\"Help Me!\"", {172, 249}, false},
        {"\"New Years 2001\"", {340, 384}, false},
        {"the knight", {60, 160}, false},
        {"the princess", {128, 288}, false},
        {"the serpent's head", {190, 280}, false},
        {"open water of the serpent", {300, 300}, false},
    };
    for (const Where& w : places) {
        SCOPED_TRACE(w.what);
        frmStart start(BuildDir());
        start.Show();
        DoubleClick(&start, w.pos);
        ASSERT_EQ(start.MainWindow() != nullptr, w.starts);
        EXPECT_EQ(start.isVisible(), !w.starts);
        if (!w.starts) continue;
        frmMain* main = start.MainWindow();
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(main->game().frmMain.PlayerX, 10) << "the game has started";
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        EXPECT_EQ(QApplication::focusWidget(), main->MapView());
    }
}

TEST(TitleWindow, ARightDoubleClickDoesNothing) {
    frmStart start(BuildDir());
    start.Show();
    QTest::mouseDClick(start.windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(16, 300));
    EXPECT_EQ(start.MainWindow(), nullptr);
}

}  // namespace
}  // namespace quillmoor::testing
