#include "speech_bubble.h"

#include <QEvent>
#include <QLine>
#include <QPainter>
#include <array>

#include "look.h"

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
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
    painter.translate(-kPlace.topLeft());
    for (const QLine& line : kLines)
        painter.drawLine(line);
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

// The lines are stretched like the window's pictures, so on a screen scaled by N each line is N
// pixels wide and the bubble keeps its shape.
void SpeechBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawSharp(painter, rect(), lines_);
}

}  // namespace quillmoor
