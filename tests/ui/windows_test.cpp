// The title and main windows as the player sees them: every control's place and size, captions,
// fonts, alignment, frames, stacking and what may take the focus.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "frm_main.h"
#include "frm_pics.h"
#include "frm_start.h"
#include "log_view.h"
#include "pic_main.h"
#include "pixel_picture.h"
#include "speech_bubble.h"
#include "ui_test_support.h"

namespace quillmoor::testing {
namespace {

struct LabelCase {
    const char* name;
    QRect place;
    const char* text;  // null: any text of our own
    const char* family;
    qreal points;
    bool bold;
    Qt::Alignment horizontal;
};

void ExpectLabel(const QWidget* window, const LabelCase& c) {
    SCOPED_TRACE(c.name);
    const auto* label = window->findChild<QLabel*>(QLatin1String(c.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), c.place);
    if (c.text) {
        EXPECT_EQ(label->text(), QLatin1String(c.text));
    }
    EXPECT_EQ(label->font().family(), QLatin1String(c.family));
    EXPECT_EQ(label->font().pointSizeF(), c.points);
    EXPECT_EQ(label->font().bold(), c.bold);
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.horizontal);
    EXPECT_TRUE(label->autoFillBackground()) << "labels are opaque";
    EXPECT_TRUE(label->isVisibleTo(window));
    // The text must not be cut off by its box in the face the font request got.
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), c.place.width())
        << label->text().toStdString();
    EXPECT_LE(metrics.height(), c.place.height());
}

void ExpectCentred(const QWidget* window) {
    const QRect free = window->screen()->availableGeometry();
    EXPECT_LE((window->geometry().center() - free.center()).manhattanLength(), 1);
}

TEST(TitleWindow, LabelsCaptionAndFrame) {
    frmStart start(BuildDir());
    start.Show();
    EXPECT_EQ(start.windowTitle(), QStringLiteral("Quillmoor"));
    EXPECT_EQ(start.size(), QSize(405, 399));
    EXPECT_EQ(start.minimumSize(), start.maximumSize()) << "fixed in size";
    EXPECT_EQ(start.windowType(), Qt::Dialog) << "a dialog, which desktops let place itself";
    EXPECT_TRUE(start.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(start.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(start.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    ExpectCentred(&start);

    const LabelCase labels[] = {
        {"Label1", {0, 0, 401, 81}, "Quillmoor", "Times New Roman", 48, true, Qt::AlignHCenter},
        {"Label2", {192, 168, 209, 33}, nullptr, "MS Sans Serif", 18, false, Qt::AlignLeft},
        {"Label4", {144, 240, 57, 17}, "Help Me!", "MS Sans Serif", 8.25, true, Qt::AlignHCenter},
        {"Label5",
         {280, 376, 121, 17},
         "New Years 2001",
         "MS Sans Serif",
         8.25,
         true,
         Qt::AlignHCenter},
    };
    for (const LabelCase& c : labels)
        ExpectLabel(&start, c);
    EXPECT_FALSE(start.findChild<QLabel*>(QStringLiteral("Label2"))->text().isEmpty());
}

// Every colour of `image` is a colour of `source`: stretched without blending any two.
bool OnlyColoursOf(const QImage& image, const QImage& source) {
    QSet<QRgb> colours;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            colours.insert(source.pixel(x, y));
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!colours.contains(image.pixel(x, y))) return false;
        }
    }
    return true;
}

TEST(TitleWindow, PicturesAndSpeechBubble) {
    frmStart start(BuildDir());
    frmPics pics;
    ASSERT_TRUE(pics.LoadError().isEmpty());
    auto picture = [&](const QString& name) {
        const auto* image = start.findChild<PixelPicture*>(name);
        EXPECT_NE(image, nullptr) << name.toStdString();
        return image ? std::make_pair(image->geometry(), image->Picture())
                     : std::make_pair(QRect(), QImage());
    };

    const auto [knightPlace, knight] = picture(QStringLiteral("Image1"));
    EXPECT_EQ(knightPlace, QRect(32, 128, 73, 72));
    const QImage titleKnight = QImage(QStringLiteral(QUILLMOOR_ASSETS_DIR "/title-knight.bmp"))
                                   .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(knight, titleKnight);
    const QImage shownKnight =
        start.grab(knightPlace).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shownKnight.size(), QSize(73, 72));
    EXPECT_TRUE(OnlyColoursOf(shownKnight, titleKnight))
        << "the knight is stretched without smoothing";

    const auto [princessPlace, princess] = picture(QStringLiteral("Image2"));
    EXPECT_EQ(princessPlace, QRect(112, 272, 32, 32));
    EXPECT_EQ(princess, pics.Pic(30));

    // The serpent: {tile picture, control} in its 7 x 2 squares from (176, 264).
    const int serpent[2][7][2] = {
        {{52, 20}, {18, 17}, {18, 9}, {18, 3}, {18, 4}, {18, 5}, {18, 12}},
        {{51, 19}, {48, 16}, {18, 10}, {49, 1}, {50, 0}, {48, 2}, {18, 13}},
    };
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 7; ++c) {
            const auto [place, image] =
                picture(QStringLiteral("Monster(%1)").arg(serpent[r][c][1]));
            EXPECT_EQ(place, QRect(176 + 32 * c, 264 + 32 * r, 32, 32));
            EXPECT_EQ(image, pics.Pic(serpent[r][c][0])) << "row " << r << ", column " << c;
        }
    }

    // The lines lie over "Help Me!", so the whole outline shows: both sides, top, bottom, tail.
    const auto* label = start.findChild<QLabel*>(QStringLiteral("Label4"));
    const auto* bubble = start.findChild<SpeechBubble*>();
    ASSERT_NE(bubble, nullptr);
    EXPECT_GT(start.children().indexOf(bubble), start.children().indexOf(label));
    const QImage shown = start.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb ink = start.palette().color(QPalette::WindowText).rgb();
    const QRgb paper = label->palette().color(QPalette::Window).rgb();
    for (QPoint p : {QPoint(144, 248), QPoint(172, 240), QPoint(200, 248), QPoint(176, 256),
                     QPoint(136, 264), QPoint(144, 256), QPoint(152, 256)}) {
        EXPECT_EQ(shown.pixel(p), ink) << p.x() << ", " << p.y();
    }
    EXPECT_EQ(shown.pixel(148, 256), paper) << "the bottom is open where the tail leaves it";
}

TEST(MainWindow, ControlsCaptionAndFrame) {
    frmMain main(BuildDir());
    main.Show();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quillmoor"));
    EXPECT_EQ(main.size(), QSize(559, 501));
    EXPECT_EQ(main.windowType(), Qt::Window);
    EXPECT_TRUE(main.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(main.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(main.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(main.font().pointSizeF(), 8.25);
    ExpectCentred(&main);

    picMain* view = main.MapView();
    EXPECT_EQ(view->geometry(), QRect(0, 8, 553, 265));
    EXPECT_EQ(view->contentsRect(), QRect(2, 2, 549, 261)) << "a two-pixel border";
    EXPECT_EQ(view->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(main.TextLog()->geometry(), QRect(0, 280, 425, 217));
    EXPECT_EQ(main.TextLog()->Text(),
              QStringLiteral("Hurry the princess has been captured by evil monster people.  You, "
                             "our bravest knight, have been selected to rescue the princess."));

    const auto* frame = main.findChild<QGroupBox*>(QStringLiteral("Frame1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(432, 280, 121, 217));
    EXPECT_EQ(frame->title(), QStringLiteral("Inventory"));
    EXPECT_TRUE(frame->font().bold());
    EXPECT_EQ(frame->font().pointSizeF(), 8.25);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        QLabel* inv = main.Inv(k);
        EXPECT_EQ(inv->parentWidget(), frame);
        EXPECT_EQ(inv->geometry(), QRect(8, 16 + 16 * k, 105, 17));
        EXPECT_EQ(inv->text(), k == 0 ? QStringLiteral("Steel Sword") : QString());
        EXPECT_FALSE(inv->font().bold());
        EXPECT_EQ(inv->font().family(), QStringLiteral("MS Sans Serif"));
    }

    // Only the view and the log take the focus, in that order, and the view has it at the start.
    QList<QWidget*> focusable;
    for (QWidget* w : main.findChildren<QWidget*>()) {
        const bool insideLog = w != main.TextLog() && main.TextLog()->isAncestorOf(w);
        if ((w->focusPolicy() & Qt::TabFocus) && !insideLog) focusable << w;
    }
    EXPECT_EQ(focusable, (QList<QWidget*>{view, main.TextLog()}));
    EXPECT_EQ(view->nextInFocusChain(), main.TextLog());
    EXPECT_EQ(main.focusWidget(), view);

    // The focus shows as a ring round the view, in the free rows above and below it; the view
    // itself, its drawing area and its strips, looks the same with and without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const QImage focused = main.grab().toImage();
    main.TextLog()->setFocus();
    const QImage unfocused = main.grab().toImage();
    EXPECT_EQ(focused.copy(view->geometry()), unfocused.copy(view->geometry()));
    EXPECT_NE(focused.copy(0, 5, 553, 1), unfocused.copy(0, 5, 553, 1)) << "the ring's top";
    EXPECT_NE(focused.copy(0, 275, 553, 1), unfocused.copy(0, 275, 553, 1)) << "the ring's bottom";
    view->setFocus();

    // A resized window keeps every control where it was.
    main.resize(900, 700);
    EXPECT_EQ(view->geometry(), QRect(0, 8, 553, 265));
    EXPECT_EQ(frame->geometry(), QRect(432, 280, 121, 217));
    EXPECT_LT(main.minimumWidth(), main.maximumWidth()) << "resizable";

    // The two timers run from the window's creation.
    EXPECT_TRUE(main.Timer1().isActive());
    EXPECT_EQ(main.Timer1().interval(), 100);
    EXPECT_TRUE(main.Timer2().isActive());
    EXPECT_EQ(main.Timer2().interval(), 200);
}

}  // namespace
}  // namespace quillmoor::testing
