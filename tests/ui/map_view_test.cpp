// The map view pixel for pixel: each redraw against the same view composed by hand from the
// pictures, the strips that nothing paints, and crisp pixels on a screen scaled by 2.
#include <gtest/gtest.h>
#include <QTest>

#include "frm_main.h"
#include "frm_pics.h"
#include "pic_main.h"
#include "ui_test_support.h"
#include "world.h"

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
    EXPECT_EQ(main_->MapView()->BackBuffer(), blank);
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
        const QImage& shown = main_->MapView()->BackBuffer();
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
    const QImage& buffer = view->BackBuffer();
    const QPoint area = view->contentsRect().topLeft() * 2;
    for (int y = 0; y < 2 * buffer.height(); ++y) {
        for (int x = 0; x < 2 * buffer.width(); ++x) {
            ASSERT_EQ(screen.pixel(area + QPoint(x, y)), buffer.pixel(x / 2, y / 2))
                << "at " << x << ", " << y;
        }
    }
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
