// The title window's own frame, used on native Wayland: the window held below a bar of the frame's
// own, the size fixed, and the close button closing the window by that window's own rules.
#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QTest>

#include "fixed_frame.h"

namespace quillmoor::testing {
namespace {

class Held : public QWidget {
  public:
    bool allowClose = true;
    int closeAsked = 0;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeAsked;
        event->setAccepted(allowClose);
    }
};

TEST(FixedFrame, HoldsTheWindowBelowItsBarAndClosesItByItsRules) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "the window lets itself close" : "the window refuses to close");
        auto* held = new Held;
        held->allowClose = allow;
        held->setWindowTitle(QStringLiteral("Quillmoor"));
        held->resize(405, 399);
        FixedFrame frame(held);
        EXPECT_EQ(held->parentWidget(), &frame);
        EXPECT_EQ(held->geometry(), QRect(0, FixedFrame::kBarHeight, 405, 399));
        EXPECT_EQ(frame.size(), QSize(405, 399 + FixedFrame::kBarHeight));
        EXPECT_EQ(frame.minimumSize(), frame.maximumSize()) << "fixed in size";
        EXPECT_TRUE(frame.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("Quillmoor"));
        EXPECT_TRUE(
            QRect(0, 0, frame.width(), FixedFrame::kBarHeight).contains(frame.CloseButton()));
        EXPECT_GT(frame.CloseButton().left(), frame.width() - FixedFrame::kBarHeight - 1);

        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // Elsewhere on the bar a press moves the window, and in the window it is the window's.
        QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(20, FixedFrame::kBarHeight / 2));
        QTest::mouseClick(held, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(held->closeAsked, 0);
        EXPECT_TRUE(frame.isVisible());
        QTest::mouseClick(&frame, Qt::LeftButton, {}, frame.CloseButton().center());
        EXPECT_EQ(held->closeAsked, 1);
        EXPECT_EQ(frame.isVisible(), !allow);
    }
}

}  // namespace
}  // namespace quillmoor::testing
