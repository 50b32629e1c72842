// A key held down in a real X server (an Xvfb of its own, its auto-repeat made quick): however long
// it is held, the X server lets it go once, so a walk can never seem to end while the key is down;
// and on the map view its repeats reach neither Qt nor, through Qt, a screen reader. The log keeps
// them, as any text box does.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "frm_main.h"
#include "held_keys.h"
#include "in_x_server_main.h"
#include "log_view.h"
#include "pic_main.h"
#include "ui_test_support.h"
#include "x_display.h"

namespace quillmoor::testing {
namespace {

// The key events the X server sends the program, before the game's own filter sees them.
class XKeys : public QAbstractNativeEventFilter {
  public:
    XKeys() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~XKeys() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const uint8_t kind = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
        if (kind == XCB_KEY_PRESS) ++presses;
        if (kind == XCB_KEY_RELEASE) ++releases;
        return false;
    }
    int presses = 0;
    int releases = 0;
};

// The key presses Qt hands on to the program's widgets (and so to a screen reader).
class QtPresses : public QObject {
  public:
    QtPresses() { qApp->installEventFilter(this); }
    ~QtPresses() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) ++count;
        return false;
    }
    int count = 0;
};

TEST(HeldKeys, AKeyHeldIsLetGoOnceAndTheMapViewHearsNoRepeats) {
    const QString display = qEnvironmentVariable("DISPLAY");
    const std::unique_ptr<frmStart> start = StartGame();
    frmMain* main = start->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ASSERT_TRUE(HeldKeysRepeatAsPresses()) << "the X server sends repeats as releases and presses";
    int downs = 0, ups = 0;
    picMain* view = main->MapView();
    view->onKeyDown = [&, down = view->onKeyDown](int code) { ++downs, down(code); };
    view->onKeyUp = [&, up = view->onKeyUp](int code) { ++ups, up(code); };

    struct Case {
        const char* key;
        QWidget* focus;
        bool repeatsReachQt;
    };
    const Case cases[] = {
        {"Right", view, false},
        {"space", view, false},
        {"Down", main->TextLog(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.focus->hasFocus(); }, 5000));
        downs = ups = 0;
        XKeys x;
        QtPresses qt;
        Tool(display, QStringLiteral("xdotool"), {QStringLiteral("keydown"), c.key});
        // Held until the X server has repeated it a few times.
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.presses >= 6; }, 10000))
            << "the key did not repeat";
        Tool(display, QStringLiteral("xdotool"), {QStringLiteral("keyup"), c.key});
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.releases > 0; }, 5000));
        QTest::qWait(0);
        EXPECT_EQ(x.releases, 1) << "a repeat came as a release: a tick could see the key let go";
        if (c.repeatsReachQt) {
            EXPECT_GE(qt.count, 6);
        } else {
            EXPECT_EQ(qt.count, 1) << "repeats reached Qt, and a screen reader through it";
            EXPECT_EQ(downs, 1);
            EXPECT_EQ(ups, 1);
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Repeats start after 150 ms and come every 20 ms, so a short hold repeats several times.
    quillmoor::testing::XServer x(QStringLiteral("1280x1024x24"),
                                  {QStringLiteral("-ardelay"), QStringLiteral("150"),
                                   QStringLiteral("-arinterval"), QStringLiteral("20")});
    return quillmoor::testing::RunTestsOnXServer(x, "held_key_tests", argc, argv);
}
