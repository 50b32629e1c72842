// What the windows share: the fonts they ask for, opening centred on the screen, reading a
// picture that is compiled into the program and showing it pixel for pixel, and the frame with
// its caption set into its top line.
#pragma once

#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;
class QWidget;

namespace quillmoor {

// Every picture of the game is this many pixels wide and high.
inline constexpr int kPictureSize = 32;

// "MS Sans Serif" at `points` (8.25 is every window's default text), regular or bold. Where that
// face is missing, Liberation Sans stands in: it has the same letter widths, so every text fits
// its label as the layouts were made for (the usual fallback, DejaVu Sans, is far wider).
QFont SansFont(qreal points, bool bold = false);
// "Times New Roman" 48 pt bold, the title's face; else Liberation Serif, of the same widths.
QFont TitleFont();

// Empty where the system has fonts to draw text with; else the sentence that says so and names the
// package that brings the game's own faces.
QString NoFontMessage();

// Gives the top-level `window` its client size and puts that client area in the middle of the
// screen's free area, before it is shown: this works with or without a window manager. It stays
// on the screen (KeepOnScreen in desktop.h).
void OpenCentred(QWidget* window, int clientWidth, int clientHeight);

// The picture `name` ("tiles/07.bmp", "title-knight.bmp") from the program's compiled-in art, as
// 32-bit RGB so that copying, AND and OR work on whole pixels. The art holds each bitmap's pixels,
// which the build checked to be 32 x 32. A picture that is not there gives a null image and the
// sentence that tells the player so in `error`.
QImage LoadPicture(const QString& name, QString* error, const QString& root = QStringLiteral(":/"));
// The icon of every window: the compiled-in title knight at each size of the menu icon, made by the
// code that makes the icons the package installs, so task bars show the menu entry's picture.
QIcon GameIcon();
// The resource name of tile picture `index`: "tiles/00.bmp" .. "tiles/56.bmp".
QString TilePictureName(int index);

// Paints `picture` stretched to `target` with no smoothing at all: on a screen scaled by a whole
// number N each pixel becomes an N x N block of exactly its colour, and at other scales each
// screen pixel still takes the colour of one picture pixel.
void DrawSharp(QPainter& painter, const QRect& target, const QImage& picture);

// Shows a dotted ring round `control` in its parent while it has the keyboard focus, two pixels
// outside it, so the control itself looks the same with and without the focus. Where the ring
// would leave the parent, or another control lies over it, that part is not seen.
void ShowFocusAround(QWidget* control);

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
