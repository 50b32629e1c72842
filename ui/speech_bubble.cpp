#include "speech_bubble.h"

#include <QEvent>
#include <QLine>
#include <QPainter>
#include <array>
#include <cmath>

#include "pixel_picture.h"

namespace quillmoor {

namespace {

// The lines in the title window's pixels. The four sides run along the edges of "Help Me!"; the
// bottom is open where the tail leaves it, and the tail points down to the princess.
constexpr std::array<QLine, 6> kLines = {{
    {144, 256, 144, 240},  // left side
    {144, 240, 200, 240},  // top side
    {200, 256, 200, 240},  // right side
    {152, 256, 200, 256},  // bottom side, from the tail to the right corner
    {136, 264, 144, 256},  // the tail's left edge, from its tip up to the bottom-left corner
    {152, 256, 136, 264},  // the tail's right edge, from the bottom side down to the tip
}};
constexpr QRect kPlace(136, 240, 65, 25);  // the lines' bounding box

// The lines in the bubble's own pixels: one screen pixel wide (`width` 0), or `width` window
// pixels wide round the middles of the pixels they pass through.
void DrawTheLines(QPainter& painter, const QColor& colour, qreal width) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap));
    painter.translate(-kPlace.topLeft());
    if (width > 0) painter.translate(0.5, 0.5);
    for (const QLine& line : kLines)
        painter.drawLine(QLineF(line));
}

}  // namespace

SpeechBubble::SpeechBubble(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SpeechBubble"));
    setGeometry(kPlace);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    DrawLines();
}

// The lines at one pixel a point on a clear ground, in the window's text colour.
void SpeechBubble::DrawLines() {
    lines_ = QImage(kPlace.size(), QImage::Format_ARGB32_Premultiplied);
    lines_.fill(Qt::transparent);
    QPainter painter(&lines_);
    DrawTheLines(painter, palette().color(QPalette::WindowText), 0);
}

bool SpeechBubble::OnLine(QPoint inParent) const {
    const QPoint p = inParent - kPlace.topLeft();
    return lines_.valid(p) && qAlpha(lines_.pixel(p)) != 0;
}

void SpeechBubble::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        DrawLines();
        update();
    }
}

// On a screen scaled by a whole N the lines are stretched like the window's pictures: each is N
// pixels wide and the bubble keeps its shape. At other scales a stretched diagonal would lose a
// screen pixel here and there and break into dashes, so there the lines are drawn afresh, one
// window pixel wide, and stay whole.
void SpeechBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (std::abs(ratio - std::round(ratio)) < 1e-6) {
        DrawSharp(painter, rect(), lines_);
    } else {
        DrawTheLines(painter, palette().color(QPalette::WindowText), 1);
    }
}

}  // namespace quillmoor
