// The title window's frame where the game draws it itself: on the native Wayland platform, where
// Qt's own window decoration always shows minimise and maximise buttons. A plain bar with the
// caption and a close button over the window's client area; dragging the bar moves the window,
// nothing resizes it.
#pragma once

#include <QWidget>

namespace quillmoor {

class FixedFrame : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBarHeight = 24;

    // Takes `content` in as its child below the bar and gets its size and caption; `content` keeps
    // its own close handling, which the close button runs.
    explicit FixedFrame(QWidget* content);

    // Where the close button lies in the frame.
    QRect CloseButton() const;
    // Gives back the native window and its drawing buffer of a frame hidden for good.
    void Release() { destroy(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* content_;
};

}  // namespace quillmoor
