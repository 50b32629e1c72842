// The game's windows in a real X server (an Xvfb of their own): each frame of the map view is on
// screen before the tick goes on, so when the serpent's fight window comes up the knight is seen
// on the shore square (5, 4), not one square back. The pixels are read back from the X server.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "frm_main.h"
#include "frm_monster.h"
#include "frm_pics.h"
#include "in_x_server_main.h"
#include "pic_main.h"
#include "ui_test_support.h"
#include "world_files.h"
#include "x_display.h"

namespace quillmoor::testing {
namespace {

// When the fight window is about to be shown: what the screen and the game show at that moment.
class AtFightWindow : public QObject {
  public:
    AtFightWindow(frmMain* main) : main_(main) { qApp->installEventFilter(this); }
    ~AtFightWindow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !seen && qobject_cast<FrmMonster*>(watched)) {
            seen = true;
            screen = OnScreen(main_->MapView());
            const MainState& m = main_->game().frmMain;
            knight = QPoint(m.PlayerX, m.PlayerY);
            frameError = main_->game().ComposeMapView(frame).has_value();
        }
        return false;
    }
    bool seen = false;
    QImage screen;
    QPoint knight;
    MapFrame frame;
    bool frameError = false;

  private:
    frmMain* main_;
};

TEST(OnScreen, TheSerpentsFightWindowComesUpOverTheKnightOnTheShore) {
    const std::unique_ptr<frmStart> start = StartGame();
    frmMain* main = start->MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QRgb face = main->MapView()->palette().color(QPalette::Button).rgb();

    // In the second room, entered upwards with the key, one square below the shore, the serpent
    // still waiting.
    MainState& m = main->game().frmMain;
    m.HasKey = -1;
    ASSERT_FALSE(LoadWorld(QUILLMOOR_BUILD_DIR "/Room2.dat", m.World));
    m.InRoom2 = -1;
    m.DragonPending = -1;
    m.ScrollX = 0;
    m.ScrollY = 0;
    m.PlayerX = 5;
    m.PlayerY = 5;
    m.Facing = 1;
    // That frame is on screen first, so a late present would show it still.
    MapFrame below;
    ASSERT_FALSE(main->game().ComposeMapView(below));
    const QImage belowByHand = ComposeByHand(below, *main->Pics(), face);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OnScreen(main->MapView()) == belowByHand; }, 5000))
        << "the frame below the shore never reached the screen";

    AtFightWindow at(main);
    m.HoldUp = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return at.seen; }, 5000)) << "no fight window came up";
    EXPECT_EQ(at.knight, QPoint(5, 4));
    ASSERT_FALSE(at.frameError);
    const QImage shoreByHand = ComposeByHand(at.frame, *main->Pics(), face);
    ASSERT_NE(shoreByHand, belowByHand);
    ASSERT_FALSE(at.screen.isNull()) << "the screen could not be read";
    if (at.screen != shoreByHand) {
        at.screen.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/present-seen.png"));
        shoreByHand.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/present-expected.png"));
    }
    EXPECT_TRUE(at.screen == shoreByHand)
        << (at.screen == belowByHand ? "the screen still shows the knight one square back"
                                     : "the screen shows neither frame")
        << "; see present-seen.png and present-expected.png in the build folder";
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quillmoor::testing::XServer x;
    return quillmoor::testing::RunTestsOnXServer(x, "present_tests", argc, argv);
}
