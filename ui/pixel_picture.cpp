#include "pixel_picture.h"

#include <QPainter>
#include <cmath>

namespace quillmoor {

void DrawSharp(QPainter& painter, const QRect& target, const QImage& picture) {
    if (picture.isNull() || target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSizeF screen = QSizeF(target.size()) * ratio;
    const QSize whole(qRound(screen.width()), qRound(screen.height()));
    if (std::abs(screen.width() - whole.width()) < 1e-6 &&
        std::abs(screen.height() - whole.height()) < 1e-6) {
        // Stretched to the very screen pixels first, then copied one to one.
        QImage stretched = picture.scaled(whole, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        stretched.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), stretched);
    } else {
        painter.drawImage(QRectF(target), picture);
    }
}

PixelPicture::PixelPicture(QWidget* parent) : QFrame(parent) {}

void PixelPicture::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PixelPicture::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    DrawSharp(painter, contentsRect(), picture_);
}

}  // namespace quillmoor
