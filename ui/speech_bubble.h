// The speech bubble round "Help Me!" on the title window: six lines one pixel wide at scale 1,
// drawn over the label.
// The lines take no mouse input; a click on one of them belongs to the window's background.
#pragma once

#include <QImage>
#include <QWidget>

namespace quillmoor {

class SpeechBubble : public QWidget {
    Q_OBJECT
  public:
    explicit SpeechBubble(QWidget* parent);

    // Whether the point `inParent` (in the title window's coordinates) is a pixel of a line.
    bool OnLine(QPoint inParent) const;

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void DrawLines();

    QImage lines_;  // the lines, drawn once: painted from here and hit-tested on
};

}  // namespace quillmoor
