// The map view: a sunken frame whose drawing area shows the last frame of the game. The window's
// own buffer is the back buffer: a frame is painted straight into it and shown from there, and an
// uncovered window is shown again from it. Its key-down and key-up events go to the game as
// virtual key codes.
#pragma once

#include <QFrame>
#include <QImage>
#include <QRegion>
#include <QSet>
#include <functional>
#include <optional>

#include "host.h"

class QPainter;

namespace quillmoor {

class frmPics;

class picMain : public QFrame {
    Q_OBJECT
  public:
    // The drawing area inside the two-pixel border: 17 x 8 squares and a 5-pixel strip right and
    // below that nothing ever paints.
    static constexpr int kAreaWidth = 549;
    static constexpr int kAreaHeight = 261;
    static constexpr int kBorder = 2;

    explicit picMain(QWidget* parent = nullptr);

    // Where the key events go: virtual key codes, without the shift state.
    std::function<void(int)> onKeyDown;
    std::function<void(int)> onKeyUp;
    // The view lost the keyboard focus: a key released elsewhere never comes back here as a key-up.
    std::function<void()> onFocusLost;

    // Paints `frame` with pictures from `pics` and shows it at once: it has gone to the window
    // system before this returns. Only the squares that differ from the frame shown are painted;
    // a frame equal to it is skipped.
    void DrawMapView(const MapFrame& frame, const frmPics& pics);
    // Paints `frame` with the painter's origin at the top-left corner of the drawing area: the
    // tiles of the squares within `region` copied, the knight's mask ANDed and his sprite ORed
    // over them. The painter's clip keeps the knight to the squares being painted.
    static void Compose(QPainter& painter, const MapFrame& frame, const frmPics& pics,
                        const QRegion& region = QRect(0, 0, kAreaWidth, kAreaHeight));

    // The drawing area as the view paints it on screen.
    QImage Shown();

    // The virtual key code of a Qt key, or 0 for a key the game has no code for.
    static int VirtualKeyCode(int qtKey);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::optional<MapFrame> shown_;  // none until the first tick
    const frmPics* pics_ = nullptr;
    QSet<int> held_;  // the keys pressed here and not yet let go, as virtual key codes
};

}  // namespace quillmoor
