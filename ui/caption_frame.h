// The frame with a caption set into its top line, as the main window's frames are drawn.
#pragma once

#include <QGroupBox>
#include <QRect>
#include <QString>

namespace quillmoor {

// A frame with a caption, drawn as an etched box whose top line runs through the middle of the
// caption, with the caption set into a gap of that line. So the line lies above the caption's
// baseline, well clear of the first control below it.
class CaptionFrame : public QGroupBox {
    Q_OBJECT
  public:
    CaptionFrame(const QString& caption, QWidget* parent);

    // Where the top line is drawn, and the caption's box, in the frame's own pixels.
    int TopLine() const;
    QRect CaptionBox() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmoor
