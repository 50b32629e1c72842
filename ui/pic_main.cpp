#include "pic_main.h"

#include <QKeyEvent>
#include <QPainter>

#include "frm_pics.h"
#include "game.h"
#include "held_keys.h"

namespace quillmoor {

picMain::picMain(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("picMain"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorder);
    setFocusPolicy(Qt::StrongFocus);
    // The paint covers the whole drawing area, so nothing below it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    RepeatHeldKeysAsPresses(this);
}

void picMain::Compose(QPainter& painter, const MapFrame& frame, const frmPics& pics,
                      const QRegion& region) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < kViewRows; ++i) {
        for (int j = 0; j < kViewColumns; ++j) {
            const QRect square(j * kTilePixels, i * kTilePixels, kTilePixels, kTilePixels);
            if (region.intersects(square))
                painter.drawImage(square.topLeft(), pics.Pic(frame.tiles[i][j]));
        }
    }
    // The mask clears the knight's shape to black and the sprite fills it; around him both leave
    // the tile as it is.
    const QPoint knight(frame.knightX, frame.knightY);
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(knight, pics.Pic(frame.mask));
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(knight, pics.Pic(frame.sprite));
}

namespace {

// The squares that `to` paints otherwise than `from`, in the drawing area's coordinates: those
// whose tile differs, and the knight's old and new square when he moved or turned.
QRegion Changes(const MapFrame& from, const MapFrame& to) {
    QRegion changed;
    for (int i = 0; i < kViewRows; ++i) {
        for (int j = 0; j < kViewColumns; ++j) {
            if (from.tiles[i][j] != to.tiles[i][j])
                changed += QRect(j * kTilePixels, i * kTilePixels, kTilePixels, kTilePixels);
        }
    }
    if (from.knightX != to.knightX || from.knightY != to.knightY || from.sprite != to.sprite ||
        from.mask != to.mask) {
        changed += QRect(from.knightX, from.knightY, kTilePixels, kTilePixels);
        changed += QRect(to.knightX, to.knightY, kTilePixels, kTilePixels);
    }
    return changed;
}

}  // namespace

void picMain::DrawMapView(const MapFrame& frame, const frmPics& pics) {
    const QRect area = contentsRect();
    // Only what differs from the frame on screen is painted and shown; an equal frame shows
    // nothing new and is skipped.
    QRegion changed = area;
    if (shown_ && pics_ == &pics)
        changed = Changes(*shown_, frame).translated(area.topLeft()).intersected(area);
    shown_ = frame;
    pics_ = &pics;
    // Painted and handed to the window system now, not at the next turn of the event loop: what
    // the rest of the tick does (the serpent's fight window) comes after the new frame on screen.
    if (!changed.isEmpty()) repaint(changed);
}

QImage picMain::Shown() {
    return grab(contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

void picMain::paintEvent(QPaintEvent* event) {
    const QRect area = contentsRect();
    if (!area.contains(event->rect())) QFrame::paintEvent(event);  // the border
    QPainter painter(this);
    // No smoothing: on a screen scaled by 2 each pixel of the view becomes a crisp 2 x 2 block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Clipped to the drawing area, so a knight beside the view paints nothing.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.translate(area.topLeft());
    // Until the first tick the view shows nothing but the button face; the strips right and below
    // the squares keep it for good.
    const QColor face = palette().color(QPalette::Button);
    if (!shown_ || !pics_) {
        painter.fillRect(0, 0, kAreaWidth, kAreaHeight, face);
        return;
    }
    const int squaresWidth = kViewColumns * kTilePixels;
    const int squaresHeight = kViewRows * kTilePixels;
    painter.fillRect(squaresWidth, 0, kAreaWidth - squaresWidth, kAreaHeight, face);
    painter.fillRect(0, squaresHeight, squaresWidth, kAreaHeight - squaresHeight, face);
    Compose(painter, *shown_, *pics_, event->region().translated(-area.topLeft()));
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

// A held key repeats: as presses alone where the X server was asked for that (held_keys.h), as
// release and press pairs that Qt marks as repeats otherwise. Only the first press and the last
// release count, so the hold flag stays set for as long as the key is down.
void picMain::keyPressEvent(QKeyEvent* event) {
    const int code = VirtualKeyCode(event->key());
    if (code == 0) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    const bool repeat = event->isAutoRepeat() || held_.contains(code);
    held_.insert(code);
    if (!repeat && onKeyDown) onKeyDown(code);
}

void picMain::keyReleaseEvent(QKeyEvent* event) {
    const int code = VirtualKeyCode(event->key());
    if (code == 0) {
        QFrame::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) return;
    held_.remove(code);
    if (onKeyUp) onKeyUp(code);
}

// Whether the focus goes to the log, the fight window or another program, the keys held now are
// let go: their key-up would go there.
void picMain::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    held_.clear();
    if (onFocusLost) onFocusLost();
}

}  // namespace quillmoor
