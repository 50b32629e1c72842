// The map view pixel for pixel: each redraw against the same view composed by hand from the
// pictures, the strips that nothing paints, and crisp pixels on a screen scaled by 2.
#include <gtest/gtest.h>
#include <QTest>

#include "frm_main.h"
#include "frm_pics.h"
#include "pic_main.h"
#include "ui_test_support.h"
#include "world_files.h"

namespace quillmoor::testing {
namespace {

class MapView : public StartedGame {
  protected:
    void SetUp() override {
        StartedGame::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(main_->game().Ended());
    }
    QRgb ButtonFace() const { return main_->MapView()->palette().color(QPalette::Button).rgb(); }
};

TEST_F(MapView, ShowsOnlyTheButtonFaceUntilTheFirstTick) {
    QImage blank(549, 261, QImage::Format_RGB32);
    blank.fill(ButtonFace());
    EXPECT_EQ(main_->MapView()->Shown(), blank);
}

TEST_F(MapView, EachRedrawIsTheTilesWithTheKnightMaskedOverThem) {
    struct Case {
        const char* what;
        std::function<void(MainState&)> set;
        QPoint knight;
    };
    const Case cases[] = {
        {"the start", [](MainState&) {}, {224, 64}},
        {"arrival in the second room",
         [](MainState& m) {
             ASSERT_FALSE(LoadWorld(QUILLMOOR_BUILD_DIR "/Room2.dat", m.World));
             m.ScrollX = 3;
             m.ScrollY = 7;
             m.PlayerX = 19;
             m.PlayerY = 14;
             m.Facing = 1;
         },
         {480, 192}},
        {"the knight one column left of the view, still in the second room",
         [](MainState& m) {
             m.PlayerX = m.ScrollX;
             m.Facing = 2;
         },
         {-32, 192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(main_->game().frmMain);
        main_->game().MovementTick();  // the game's redraw reaches the view through the window
        MapFrame frame;
        ASSERT_FALSE(main_->game().ComposeMapView(frame));
        EXPECT_EQ(QPoint(frame.knightX, frame.knightY), c.knight);

        const frmPics* pics = main_->Pics();
        ASSERT_NE(pics, nullptr);
        const QImage shown = main_->MapView()->Shown();
        EXPECT_EQ(shown, ComposeByHand(frame, *pics, ButtonFace()));
        for (int y = 0; y < 261; ++y) {
            for (int x = y < 256 ? 544 : 0; x < 549; ++x) {
                ASSERT_EQ(shown.pixel(x, y), ButtonFace()) << "strip pixel " << x << ", " << y;
            }
        }
        EXPECT_FALSE(pics->isVisible()) << "the picture store is never shown";
    }
}

TEST_F(MapView, OnAScreenScaledByTwoEachPixelBecomesACrispSquare) {
    main_->game().MovementTick();
    picMain* view = main_->MapView();
    QImage screen(view->size() * 2, QImage::Format_RGB32);
    screen.setDevicePixelRatio(2);
    view->render(&screen);
    const QImage buffer = view->Shown();
    const QPoint area = view->contentsRect().topLeft() * 2;
    for (int y = 0; y < 2 * buffer.height(); ++y) {
        for (int x = 0; x < 2 * buffer.width(); ++x) {
            ASSERT_EQ(screen.pixel(area + QPoint(x, y)), buffer.pixel(x / 2, y / 2))
                << "at " << x << ", " << y;
        }
    }
}

// Counts the paint events that reach `widget` and the pixels they paint.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    int pixels = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += r.width() * r.height();
        }
        return false;
    }
};

TEST_F(MapView, ATickPaintsAtOnceAndOnlyWhenTheFrameChanges) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_));
    PaintCounter counter(main_->MapView());
    MainState& m = main_->game().frmMain;
    struct Step {
        const char* what;
        std::function<void()> change;
        int paints;   // counted before any event is handled
        int squares;  // painted; -1: the whole drawing area
    };
    const Step steps[] = {
        {"the first tick", [] {}, 1, -1},
        {"nothing changed", [] {}, 0, 0},
        {"the knight turns", [&] { m.Facing = 1; }, 1, 1},
        {"the knight steps aside", [&] { m.PlayerX -= 1; }, 1, 2},
        {"a square in view changes", [&] { m.World[10][10] = 18; }, 1, 1},
        {"a square out of view changes", [&] { m.World[1][1] = 18; }, 0, 0},
        // 99 of the 136 squares show another tile after that scroll.
        {"the spinning key comes into view", [&] { m.ScrollX = 0, m.ScrollY = 1; }, 1, 99},
        {"the key spins on", [] {}, 1, 1},
    };
    constexpr int kSquare = kTilePixels * kTilePixels;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        counter.paints = 0;
        counter.pixels = 0;
        step.change();
        main_->game().MovementTick();
        EXPECT_EQ(counter.paints, step.paints);
        EXPECT_EQ(counter.pixels, step.squares < 0 ? picMain::kAreaWidth * picMain::kAreaHeight
                                                   : step.squares * kSquare);
        MapFrame frame;
        ASSERT_FALSE(main_->game().ComposeMapView(frame));
        EXPECT_EQ(OnScreen(main_->MapView()), ComposeByHand(frame, *main_->Pics(), ButtonFace()));
    }
    // An uncovered window is painted whole again, from the frame last shown.
    main_->MapView()->repaint();
    MapFrame frame;
    ASSERT_FALSE(main_->game().ComposeMapView(frame));
    EXPECT_EQ(OnScreen(main_->MapView()), ComposeByHand(frame, *main_->Pics(), ButtonFace()));
}

TEST(PictureStore, AMissingPictureIsNamed) {
    frmPics pics(QStringLiteral(":/nowhere/"));
    EXPECT_TRUE(pics.LoadError().contains(QStringLiteral("tiles/00.bmp")))
        << pics.LoadError().toStdString();
    frmPics shipped;
    EXPECT_TRUE(shipped.LoadError().isEmpty()) << shipped.LoadError().toStdString();
}

}  // namespace
}  // namespace quillmoor::testing
