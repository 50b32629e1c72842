// Reading the text pictures and the palette, making the derived pictures, writing the bitmaps.
#include "art_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <algorithm>

namespace quillmoor::art {

namespace {

// One palette character: a colour, or the empty ground around the knight.
struct Ink {
    bool none = false;
    QRgb colour = 0;
};
using Palette = QHash<QChar, Ink>;

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrass = qRgb(0, 128, 0);

QString Where(const QString& path, int line) {
    return QStringLiteral("%1:%2: ").arg(path).arg(line);
}

// Reads the lines of a text file, without their line ends.
bool ReadLines(const QString& path, QStringList* lines, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    while (!in.atEnd())
        lines->append(in.readLine());
    return true;
}

// palette.txt: one colour a line, "C R G B name", or "C none name" for the knight's empty
// ground; "#" starts a comment line.
bool ReadPalette(const QString& path, Palette* palette, QString* error) {
    QStringList lines;
    if (!ReadLines(path, &lines, error)) return false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
        const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString at = Where(path, i + 1);
        if (words[0].size() != 1) {
            *error =
                at + QStringLiteral("a colour is named by one character, not \"%1\"").arg(words[0]);
            return false;
        }
        const QChar c = words[0][0];
        if (palette->contains(c)) {
            *error = at + QStringLiteral("'%1' is given twice").arg(c);
            return false;
        }
        Ink ink;
        if (words.size() >= 2 && words[1] == QLatin1String("none")) {
            ink.none = true;
        } else {
            int rgb[3] = {0, 0, 0};
            bool good = words.size() >= 4;
            for (int k = 0; good && k < 3; ++k) {
                rgb[k] = words[k + 1].toInt(&good);
                good = good && rgb[k] >= 0 && rgb[k] <= 255;
            }
            if (!good) {
                *error = at + QStringLiteral(
                                  "'%1' needs red, green and blue from 0 to 255, or "
                                  "\"none\"")
                                  .arg(c);
                return false;
            }
            ink.colour = qRgb(rgb[0], rgb[1], rgb[2]);
        }
        palette->insert(c, ink);
    }
    return true;
}

// A drawn picture: exactly 32 lines of 32 palette characters. For a sprite the "none" ground
// comes out black and its mask is white there and black on the figure.
bool ReadPicture(const QString& path, const Palette& palette, bool sprite, QImage* picture,
                 QImage* mask, QString* error) {
    QStringList lines;
    if (!ReadLines(path, &lines, error)) return false;
    if (lines.size() != kSize) {
        *error =
            Where(path, std::min<int>(static_cast<int>(lines.size()), kSize) + 1) +
            QStringLiteral("the picture has %1 lines, it needs %2").arg(lines.size()).arg(kSize);
        return false;
    }
    *picture = QImage(kSize, kSize, QImage::Format_RGB888);
    *mask = QImage(kSize, kSize, QImage::Format_RGB888);
    for (int y = 0; y < kSize; ++y) {
        const QString& line = lines[y];
        const QString at = Where(path, y + 1);
        if (line.size() != kSize) {
            *error = at + QStringLiteral("the line has %1 characters, it needs %2")
                              .arg(line.size())
                              .arg(kSize);
            return false;
        }
        for (int x = 0; x < kSize; ++x) {
            const auto ink = palette.constFind(line[x]);
            if (ink == palette.constEnd()) {
                *error = at + QStringLiteral("'%1' in column %2 is not in the palette")
                                  .arg(line[x])
                                  .arg(x + 1);
                return false;
            }
            if (ink->none && !sprite) {
                *error = at + QStringLiteral(
                                  "'%1' in column %2 has no colour; only the "
                                  "knight's sprites may use it")
                                  .arg(line[x])
                                  .arg(x + 1);
                return false;
            }
            picture->setPixel(x, y, ink->none ? kBlack : ink->colour);
            mask->setPixel(x, y, ink->none ? kWhite : kBlack);
        }
    }
    return true;
}

}  // namespace

QString SourceFileName(const Drawn& drawn) {
    return QStringLiteral("%1-%2.txt")
        .arg(drawn.index, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(drawn.name));
}

QImage Turned(const QImage& picture, int quarters) {
    QImage turned = picture;
    for (int q = 0; q < ((quarters % 4) + 4) % 4; ++q) {
        const QImage from = turned;
        // A clockwise quarter turn takes the top-left corner to the top-right.
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x)
                turned.setPixel(x, y, from.pixel(y, kSize - 1 - x));
        }
    }
    return turned;
}

QImage Mirrored(const QImage& picture) {
    QImage mirrored = picture;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x)
            mirrored.setPixel(x, y, picture.pixel(kSize - 1 - x, y));
    }
    return mirrored;
}

std::optional<Pictures> ReadPictures(const QString& sourceDir, QString* error) {
    const QDir dir(sourceDir);
    Palette palette;
    if (!ReadPalette(dir.filePath(QStringLiteral("palette.txt")), &palette, error)) return {};

    Pictures pictures;
    std::array<QImage, kTileCount> masks;  // of the drawn sprites, by sprite index
    for (const Drawn& drawn : kDrawn) {
        const bool sprite = std::find(kDrawnSprites.begin(), kDrawnSprites.end(), drawn.index) !=
                            kDrawnSprites.end();
        QImage mask;
        if (!ReadPicture(dir.filePath(SourceFileName(drawn)), palette, sprite,
                         &pictures.tiles[drawn.index], &mask, error)) {
            return {};
        }
        if (sprite) masks[drawn.index] = mask;
    }

    auto make = [&](const Derived& d) {
        const QImage& from = pictures.tiles[d.from];
        QImage& to = pictures.tiles[d.index];
        switch (d.make) {
            case Make::Turn90:
                to = Turned(from, 1);
                break;
            case Make::Turn180:
                to = Turned(from, 2);
                break;
            case Make::Turn270:
                to = Turned(from, 3);
                break;
            case Make::Mirror:
                to = Mirrored(from);
                break;
            case Make::MaskOf:
                to = masks[d.from];
                break;
        }
    };
    for (const Derived& d : kDerived)
        make(d);
    make(kMaskRight);

    const QImage& knight = pictures.tiles[kTitleKnightFrom];
    const QImage& mask = pictures.tiles[kTitleKnightMask];
    pictures.titleKnight = QImage(kSize, kSize, QImage::Format_RGB888);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool figure = mask.pixel(x, y) == kBlack;
            pictures.titleKnight.setPixel(x, y, figure ? knight.pixel(x, y) : kGrass);
        }
    }
    return pictures;
}

namespace {

bool WriteBitmap(const QImage& picture, const QString& path, QString* error) {
    if (!picture.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
        *error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    const qint64 bytes = QFileInfo(path).size();
    if (bytes != kBitmapBytes) {
        *error = QStringLiteral("%1: came out as %2 bytes, not the %3 of a 32 x 32 24-bit bitmap")
                     .arg(path)
                     .arg(bytes)
                     .arg(kBitmapBytes);
        return false;
    }
    return true;
}

}  // namespace

bool WritePictures(const Pictures& pictures, const QString& outDir, QString* error) {
    const QDir out(outDir);
    if (!out.mkpath(QStringLiteral("tiles"))) {
        *error = QStringLiteral("%1: cannot make the folder").arg(out.filePath("tiles"));
        return false;
    }
    for (int k = 0; k < kTileCount; ++k) {
        const QString name = QStringLiteral("tiles/%1.bmp").arg(k, 2, 10, QLatin1Char('0'));
        if (pictures.tiles[k].isNull()) {
            *error = QStringLiteral("%1: no picture was made for it").arg(out.filePath(name));
            return false;
        }
        if (!WriteBitmap(pictures.tiles[k], out.filePath(name), error)) return false;
    }
    return WriteBitmap(pictures.titleKnight, out.filePath(QStringLiteral("title-knight.bmp")),
                       error);
}

}  // namespace quillmoor::art
