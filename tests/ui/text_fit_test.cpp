// Every text of the three windows fits its control in the face it is drawn in: each caption and
// each text a label can show, drawn, stays at least two pixels clear of the control's sides where
// the layout leaves room (a left-aligned text starts at its label's edge by design), and clear of
// the speech bubble's lines and the inventory frame's top line.
#include <gtest/gtest.h>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "caption_frame.h"
#include "frm_monster.h"
#include "ui_test_support.h"

namespace quillmoor::testing {
namespace {

// The pixels that `text` paints on `control`: what differs between the control drawn with the
// text and drawn empty, in the control's own pixels.
QRect Ink(QWidget* control, const std::function<void(const QString&)>& setText,
          const QString& text) {
    setText(QString());
    const QImage empty = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setText(text);
    const QImage written = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect ink;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            if (written.pixel(x, y) != empty.pixel(x, y)) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// The free pixels between the ink and each side of the control: left, top, right, bottom.
struct Spare {
    int left, top, right, bottom;
};
Spare SpareAround(const QRect& ink, QSize control) {
    return {ink.left(), ink.top(), control.width() - 1 - ink.right(),
            control.height() - 1 - ink.bottom()};
}

struct TextCase {
    const char* control;
    QStringList texts;
    Spare least;  // the fewest free pixels allowed on each side
};

void ExpectFits(QWidget* window, const TextCase& c) {
    auto* control = window->findChild<QWidget*>(QLatin1String(c.control));
    ASSERT_NE(control, nullptr) << c.control;
    const QString family = QFontInfo(control->font()).family();
    EXPECT_TRUE(family == QLatin1String("Liberation Sans") ||
                family == QLatin1String("Liberation Serif") || family == control->font().family())
        << c.control << " is drawn in " << family.toStdString();
    std::function<void(const QString&)> setText;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        setText = [label](const QString& t) { label->setText(t); };
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        setText = [button](const QString& t) { button->setText(t); };
    }
    ASSERT_TRUE(setText) << c.control;
    for (const QString& text : c.texts) {
        SCOPED_TRACE(std::string(c.control) + " \"" + text.toStdString() + "\"");
        const QRect ink = Ink(control, setText, text);
        ASSERT_FALSE(ink.isEmpty()) << "nothing is drawn";
        const Spare spare = SpareAround(ink, control->size());
        EXPECT_GE(spare.left, c.least.left);
        EXPECT_GE(spare.top, c.least.top);
        EXPECT_GE(spare.right, c.least.right);
        EXPECT_GE(spare.bottom, c.least.bottom);
    }
}

class TextFit : public StartedGame {};

TEST_F(TextFit, EveryCaptionAndLabelTextFitsItsControl) {
    frmStart title(BuildDir());
    const QString credit =
        title.findChild<QLabel*>(QStringLiteral("Label2"))->text();  // ours, whatever it says
    // "Help Me!" lies inside the speech bubble, whose lines run along the label's outer pixels:
    // two free pixels inside the lines are three from the label's sides.
    for (const TextCase& c : {
             TextCase{"Label1", {QStringLiteral("Quillmoor")}, {2, 2, 2, 2}},
             TextCase{"Label2", {credit}, {0, 2, 2, 2}},
             TextCase{"Label4", {QStringLiteral("Help Me!")}, {3, 3, 3, 3}},
             TextCase{"Label5", {QStringLiteral("New Years 2001")}, {2, 2, 2, 2}},
         }) {
        ExpectFits(&title, c);
    }

    const QStringList inventory = {QStringLiteral("Steel Sword"),
                                   QStringLiteral("Magic Rocket Spell")};
    for (const TextCase& c : {TextCase{"Inv(0)", inventory, {0, 2, 2, 2}},
                              TextCase{"Inv(1)", inventory, {0, 2, 2, 2}}}) {
        ExpectFits(main_, c);
    }

    main_->game().Fight(1);
    FrmMonster* fight = main_->FightWindow();
    ASSERT_NE(fight, nullptr);
    // From full health down to the lowest number a health can reach.
    const QStringList health = {QStringLiteral(" 150"), QStringLiteral(" 100"),
                                QStringLiteral(" 50"), QStringLiteral("-75"),
                                QStringLiteral("-32768")};
    // A button's text stays two pixels clear of its two-pixel bevel.
    for (const TextCase& c : {
             TextCase{"MonsterHP", health, {0, 2, 2, 2}},
             TextCase{"YouHP", health, {0, 2, 2, 2}},
             TextCase{
                 "YouWin", {QStringLiteral("YOU WIN"), QStringLiteral("YOU LOSE")}, {2, 2, 2, 2}},
             TextCase{"Command1", {QStringLiteral("Use Steel Sword")}, {4, 4, 4, 4}},
             TextCase{"Spell", {QStringLiteral("Use Magic Rocket Spell")}, {4, 4, 4, 4}},
         }) {
        ExpectFits(fight, c);
    }
}

// The inventory's caption is set into the frame's top line, and both stay clear of the first label.
TEST_F(TextFit, TheInventoryCaptionAndTopLineLeaveTheFirstLabelClear) {
    auto* frame = main_->findChild<CaptionFrame*>(QStringLiteral("Frame1"));
    ASSERT_NE(frame, nullptr);
    const QImage shown = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb paper = frame->palette().color(QPalette::Window).rgb();
    const int line = frame->TopLine();
    const QRect caption = frame->CaptionBox();

    QRect captionInk;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) {
            if (shown.pixel(x, y) != paper) captionInk |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(captionInk.isEmpty()) << "the caption is not drawn";
    EXPECT_LT(captionInk.top(), line) << "the top line runs through the caption";
    EXPECT_GT(captionInk.bottom(), line);
    EXPECT_GE(captionInk.left(), caption.left() + 2) << "a gap in the line on each side";
    EXPECT_LE(captionInk.right(), caption.right() - 2);
    EXPECT_LE(caption.right(), frame->width() - 3);
    // The line itself, on both sides of its gap, and nowhere in the gap.
    for (int x : {1, caption.left() - 1, caption.right() + 1, frame->width() - 3}) {
        EXPECT_NE(shown.pixel(x, line), paper) << "no top line at " << x;
    }
    EXPECT_EQ(shown.pixel(caption.left(), line), paper);
    EXPECT_EQ(shown.pixel(caption.right(), line), paper);

    QLabel* first = main_->Inv(0);
    const QRect label =
        Ink(
            first, [first](const QString& t) { first->setText(t); }, QStringLiteral("Steel Sword"))
            .translated(first->pos());
    EXPECT_GE(label.top() - captionInk.bottom() - 1, 2) << "the caption crowds the first label";
    EXPECT_GE(label.top() - (line + 1) - 1, 2) << "the top line crowds the first label";
}

}  // namespace
}  // namespace quillmoor::testing
