// The room renderer: each square is a straight copy of its tile picture, as the map view paints it.
#include "room_render.h"

#include <QDir>
#include <array>
#include <cstring>

#include "tiles.h"

namespace quillmoor::map {

namespace {

QString TileFile(const QString& tilesDir, int code) {
    return QDir(tilesDir).filePath(QStringLiteral("%1.bmp").arg(code, 2, 10, QLatin1Char('0')));
}

}  // namespace

QImage RenderRoom(const WorldGrid& World, const QString& tilesDir, std::string& error) {
    // Every code is checked before any picture is read, so a bad room is reported as such even
    // where the pictures are missing too.
    for (int row = 1; row <= kMapRows; ++row) {
        for (int column = 1; column <= kMapColumns; ++column) {
            const int16_t code = World[column][row];
            if (!HasPicture(code)) {
                error = "line " + std::to_string(row) + ", field " + std::to_string(column) +
                        ": code " + std::to_string(code) +
                        " has no picture; tile codes run from 0 to 56";
                return {};
            }
        }
    }
    std::array<QImage, kTileCount> pics;
    QImage room(kMapColumns * kTilePixels, kMapRows * kTilePixels, QImage::Format_RGB32);
    for (int row = 1; row <= kMapRows; ++row) {
        for (int column = 1; column <= kMapColumns; ++column) {
            const int16_t code = World[column][row];
            QImage& pic = pics[static_cast<size_t>(code)];
            if (pic.isNull()) {
                const QString file = TileFile(tilesDir, code);
                const QImage read(file);
                if (read.isNull()) {
                    error = "cannot read the tile picture " + file.toStdString();
                    return {};
                }
                if (read.size() != QSize(kTilePixels, kTilePixels)) {
                    error = "the tile picture " + file.toStdString() + " is " +
                            std::to_string(read.width()) + " x " + std::to_string(read.height()) +
                            " pixels, not 32 x 32";
                    return {};
                }
                pic = read.convertToFormat(QImage::Format_RGB32);
            }
            for (int y = 0; y < kTilePixels; ++y) {
                auto* to = reinterpret_cast<QRgb*>(room.scanLine((row - 1) * kTilePixels + y)) +
                           (column - 1) * kTilePixels;
                std::memcpy(to, pic.constScanLine(y), kTilePixels * sizeof(QRgb));
            }
        }
    }
    return room;
}

}  // namespace quillmoor::map
