#include "pic_main.h"

#include <QKeyEvent>
#include <QPainter>

#include "frm_pics.h"
#include "game.h"
#include "look.h"

namespace quillmoor {

picMain::picMain(QWidget* parent)
    : QFrame(parent), backBuffer_(kAreaWidth, kAreaHeight, QImage::Format_RGB32) {
    setObjectName(QStringLiteral("picMain"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorder);
    setFocusPolicy(Qt::StrongFocus);
    // Until the first tick the view shows nothing but the button face.
    backBuffer_.fill(palette().color(QPalette::Button));
    // The back buffer covers the whole drawing area, so nothing below it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void picMain::Compose(const MapFrame& frame, const frmPics& pics) {
    QPainter painter(&backBuffer_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < kViewRows; ++i) {
        for (int j = 0; j < kViewColumns; ++j) {
            painter.drawImage(QPoint(j * kTilePixels, i * kTilePixels),
                              pics.Pic(frame.tiles[i][j]));
        }
    }
    // The mask clears the knight's shape to black and the sprite fills it; around him both leave
    // the tile as it is. The painter clips him to the buffer, so a knight beside the view paints
    // nothing.
    const QPoint knight(frame.knightX, frame.knightY);
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(knight, pics.Pic(frame.mask));
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(knight, pics.Pic(frame.sprite));
}

void picMain::DrawMapView(const MapFrame& frame, const frmPics& pics) {
    Compose(frame, pics);
    update(contentsRect());
}

void picMain::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // No smoothing: on a screen scaled by 2 each pixel of the view becomes a crisp 2 x 2 block.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(contentsRect().topLeft(), backBuffer_);
}

int picMain::VirtualKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return key::Escape;
        case Qt::Key_Space:
            return key::Space;
        case Qt::Key_Left:
            return key::Left;
        case Qt::Key_Up:
            return key::Up;
        case Qt::Key_Right:
            return key::Right;
        case Qt::Key_Down:
            return key::Down;
        default:
            return 0;
    }
}

// A held key arrives from X11 as auto-repeated release and press pairs; only the first press and
// the last release count, so the hold flag stays set for as long as the key is down.
void picMain::keyPressEvent(QKeyEvent* event) {
    const int code = VirtualKeyCode(event->key());
    if (code == 0) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat() && onKeyDown) onKeyDown(code);
}

void picMain::keyReleaseEvent(QKeyEvent* event) {
    const int code = VirtualKeyCode(event->key());
    if (code == 0) {
        QFrame::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat() && onKeyUp) onKeyUp(code);
}

// Whether the focus goes to the log, the fight window or another program, the keys held now are
// let go: their key-up would go there.
void picMain::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    if (onFocusLost) onFocusLost();
}

}  // namespace quillmoor
