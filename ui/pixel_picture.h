// Showing a picture pixel for pixel at any screen scale: the drawing, and the picture control
// that draws so.
#pragma once

#include <QFrame>
#include <QImage>

class QPainter;

namespace quillmoor {

// Paints `picture` stretched to `target` with no smoothing at all: on a screen scaled by a whole
// number N each pixel becomes an N x N block of exactly its colour, and at other scales each
// screen pixel still takes the colour of one picture pixel.
void DrawSharp(QPainter& painter, const QRect& target, const QImage& picture);

// A picture control: shows its picture stretched to its drawing area with DrawSharp, inside the
// frame it is given (none by default).
class PixelPicture : public QFrame {
    Q_OBJECT
  public:
    explicit PixelPicture(QWidget* parent);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
};

}  // namespace quillmoor
