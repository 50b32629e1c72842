#include "fixed_frame.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "fonts.h"

namespace quillmoor {

FixedFrame::FixedFrame(QWidget* content)
    : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint), content_(content) {
    setObjectName(QStringLiteral("FixedFrame"));
    setWindowTitle(content->windowTitle());
    content->setParent(this, Qt::Widget);
    content->move(0, kBarHeight);
    content->show();
    setFixedSize(content->width(), content->height() + kBarHeight);
}

QRect FixedFrame::CloseButton() const {
    return QRect(width() - kBarHeight, 0, kBarHeight, kBarHeight).adjusted(3, 3, -3, -3);
}

void FixedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bar(0, 0, width(), kBarHeight);
    painter.fillRect(bar, palette().color(QPalette::Active, QPalette::Window).darker(115));
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    painter.setFont(SansFont(8.25, true));
    painter.drawText(bar.adjusted(kBarHeight, 0, -kBarHeight, 0), Qt::AlignCenter, windowTitle());
    // The close button: a cross of two lines, two pixels wide.
    const QRect cross = CloseButton().adjusted(4, 4, -4, -4);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::WindowText), 2));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());
}

void FixedFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->position().y() >= kBarHeight) return;
    if (CloseButton().contains(event->position().toPoint())) {
        close();
    } else if (windowHandle()) {
        windowHandle()->startSystemMove();
    }
}

// Closing the frame is closing what it holds, with that window's own rules.
void FixedFrame::closeEvent(QCloseEvent* event) {
    if (content_->close()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace quillmoor
