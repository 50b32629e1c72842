#include "caption_frame.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace quillmoor {

namespace {

constexpr int kCaptionLeft = 8;  // where the caption's gap in the top line begins
constexpr int kCaptionGap = 2;   // clear pixels on each side of the caption's letters

}  // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect CaptionFrame::CaptionBox() const {
    const QFontMetrics metrics(font());
    // A bold letter may reach a pixel past its advance.
    const int letters =
        std::max(metrics.horizontalAdvance(title()), metrics.boundingRect(title()).right() + 1);
    return QRect(kCaptionLeft, 0, letters + 2 * kCaptionGap, metrics.height());
}

int CaptionFrame::TopLine() const {
    return QFontMetrics(font()).height() / 2;
}

void CaptionFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    // An etched box: a shadow line with a light line beside it, two pixels in all. The lines are
    // filled, not stroked, so they grow with the screen's scale like everything else.
    auto outline = [&painter](const QRect& r, const QColor& colour) {
        painter.fillRect(r.left(), r.top(), r.width(), 1, colour);
        painter.fillRect(r.left(), r.bottom(), r.width(), 1, colour);
        painter.fillRect(r.left(), r.top(), 1, r.height(), colour);
        painter.fillRect(r.right(), r.top(), 1, r.height(), colour);
    };
    outline(QRect(QPoint(1, TopLine() + 1), QPoint(width() - 1, height() - 1)),
            colours.color(QPalette::Light));
    outline(QRect(QPoint(0, TopLine()), QPoint(width() - 2, height() - 2)),
            colours.color(QPalette::Dark));
    const QRect caption = CaptionBox();
    painter.fillRect(caption, colours.color(QPalette::Window));
    painter.setPen(colours.color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(caption.adjusted(kCaptionGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     title());
}

}  // namespace quillmoor
