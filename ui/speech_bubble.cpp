#include "speech_bubble.h"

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

SpeechBubble::SpeechBubble(QWidget* parent)
    : QWidget(parent), outline_(kPlace.size(), QImage::Format_RGB32) {
    setObjectName(QStringLiteral("SpeechBubble"));
    setGeometry(kPlace);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    outline_.fill(Qt::white);
    QPainter painter(&outline_);
    DrawLines(painter, Qt::black);
}

void SpeechBubble::DrawLines(QPainter& painter, const QColor& colour) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 0));
    painter.translate(-kPlace.topLeft());
    for (const QLine& line : kLines)
        painter.drawLine(line);
}

bool SpeechBubble::OnLine(QPoint inParent) const {
    const QPoint p = inParent - kPlace.topLeft();
    return outline_.valid(p) && outline_.pixel(p) == qRgb(0, 0, 0);
}

// The lines are drawn at one pixel a point and then stretched like the window's pictures, so on a
// screen scaled by N each line is N pixels wide and the bubble keeps its shape.
void SpeechBubble::paintEvent(QPaintEvent*) {
    QImage lines(kPlace.size(), QImage::Format_ARGB32_Premultiplied);
    lines.fill(Qt::transparent);
    QPainter ink(&lines);
    DrawLines(ink, palette().color(QPalette::WindowText));
    ink.end();
    QPainter painter(this);
    DrawSharp(painter, rect(), lines);
}

}  // namespace quillmoor
