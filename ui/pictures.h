// The game's pictures, compiled into the program as their pixels: each read by its name, and the
// names of the tile pictures.
#pragma once

#include <QImage>
#include <QString>

namespace quillmoor {

// Every picture of the game is this many pixels wide and high.
inline constexpr int kPictureSize = 32;

// The picture `name` ("tiles/07.bmp", "title-knight.bmp") from the program's compiled-in art, as
// 32-bit RGB so that copying, AND and OR work on whole pixels. The art holds each bitmap's pixels,
// which the build checked to be 32 x 32. A picture that is not there gives a null image and the
// sentence that tells the player so in `error`.
QImage LoadPicture(const QString& name, QString* error, const QString& root = QStringLiteral(":/"));
// The resource name of tile picture `index`: "tiles/00.bmp" .. "tiles/56.bmp".
QString TilePictureName(int index);

}  // namespace quillmoor
