// What the windows share: the fonts they ask for, opening centred on the screen, and reading a
// picture that is compiled into the program.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

class QWidget;

namespace quillmoor {

// Every picture of the game is this many pixels wide and high.
inline constexpr int kPictureSize = 32;

// "MS Sans Serif" at `points` (8.25 is every window's default text), regular or bold.
QFont SansFont(qreal points, bool bold = false);
// "Times New Roman" 48 pt bold, the title's face.
QFont TitleFont();

// Gives the top-level `window` its client size and puts that client area in the middle of the
// screen's free area, before it is shown: this works with or without a window manager.
void OpenCentred(QWidget* window, int clientWidth, int clientHeight);

// Asks the desktop, before `window` is first shown, to leave it out of the task bar. A tool window
// alone is not enough: several task bars list it all the same. Does nothing off X11.
void KeepOffTaskBar(QWidget* window);

// Asks the desktop, before `window` is first shown, for a fixed frame: a title with a close button
// only, moved but never resized, minimised or maximised. Does nothing off X11.
void AskForFixedFrame(QWidget* window);

// The picture `name` ("tiles/07.bmp", "title-knight.bmp") from the program's compiled-in art, as
// 32-bit RGB so that copying, AND and OR work on whole pixels. A picture that is not there, or not
// 32 x 32, gives a null image and the sentence that tells the player so in `error`.
QImage LoadPicture(const QString& name, QString* error, const QString& root = QStringLiteral(":/"));
// The resource name of tile picture `index`: "tiles/00.bmp" .. "tiles/56.bmp".
QString TilePictureName(int index);

}  // namespace quillmoor
