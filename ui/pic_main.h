// The map view: a sunken frame whose drawing area keeps the last painted view in a back buffer.
// Its key-down and key-up events go to the game as virtual key codes.
#pragma once

#include <QFrame>
#include <QImage>
#include <functional>

#include "host.h"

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

    // Paints `frame` into the back buffer with pictures from `pics`, then presents it once.
    void DrawMapView(const MapFrame& frame, const frmPics& pics);
    // Only the painting into the back buffer, without presenting.
    void Compose(const MapFrame& frame, const frmPics& pics);

    const QImage& BackBuffer() const { return backBuffer_; }

    // The virtual key code of a Qt key, or 0 for a key the game has no code for.
    static int VirtualKeyCode(int qtKey);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QImage backBuffer_;
};

}  // namespace quillmoor
