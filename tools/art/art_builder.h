// The art builder: turns the text pictures of assets/art into the game's 32 x 32 bitmaps.
// Each family of tiles is drawn once; turned and mirrored pieces, the knight's masks and the
// title knight are made here from their base, so they can never drift apart.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <optional>

namespace quillmoor::art {

inline constexpr int kSize = 32;
inline constexpr int kTileCount = 57;
// A 32 x 32 RGB888 image saved as BMP: 54 bytes of headers and 32 rows of 96 bytes.
inline constexpr qint64 kBitmapBytes = 3126;

// How a picture that is not drawn is made from another one.
enum class Make { Turn90, Turn180, Turn270, Mirror, MaskOf };

struct Derived {
    int index;
    Make make;
    int from;
};

// Every picture that is made, not drawn. Turns are clockwise as seen on the screen.
inline constexpr std::array<Derived, 23> kDerived{{
    {5, Make::Turn90, 4},    {7, Make::Turn90, 6},    {8, Make::Turn180, 6},
    {9, Make::Turn270, 6},   {12, Make::Turn180, 10}, {13, Make::Turn180, 11},
    {15, Make::Turn90, 14},  {16, Make::Turn180, 14}, {17, Make::Turn270, 14},
    {21, Make::Turn180, 19}, {22, Make::Turn180, 20}, {24, Make::Turn90, 23},
    {25, Make::Turn180, 23}, {26, Make::Turn270, 23}, {34, Make::Mirror, 33},
    {36, Make::Mirror, 35},  {39, Make::Mirror, 37},  {44, Make::Mirror, 42},
    {45, Make::Mirror, 41},  {49, Make::Mirror, 48},  {53, Make::MaskOf, 37},
    {54, Make::MaskOf, 38},  {56, Make::MaskOf, 40},
}};
// Mask 55 belongs to sprite 39, which is 37 mirrored; it is mask 53 mirrored.
inline constexpr Derived kMaskRight{55, Make::Mirror, 53};

// The pictures drawn by hand, each in its own text file "NN-name.txt" in the source folder.
struct Drawn {
    int index;
    const char* name;
};
inline constexpr std::array<Drawn, 33> kDrawn{{
    {0, "door"},
    {1, "wall"},
    {2, "grass"},
    {3, "path"},
    {4, "path-up-down"},
    {6, "path-top-right"},
    {10, "earth-bank-left-bottom"},
    {11, "earth-bank-top-left"},
    {14, "earth-bank-right"},
    {18, "water"},
    {19, "grass-bank-left-bottom"},
    {20, "grass-bank-top-left"},
    {23, "grass-bank-right"},
    {27, "mystic"},
    {28, "bridge-operator"},
    {29, "monster-knight"},
    {30, "princess"},
    {31, "bridge"},
    {32, "rough-ground"},
    {33, "rough-ground-slope"},
    {35, "rough-ground-wall-left"},
    {37, "knight-left"},
    {38, "knight-back"},
    {40, "knight-front"},
    {41, "key-flat"},
    {42, "key-half-turned"},
    {43, "key-edge-on"},
    {46, "rough-ground-over-wall"},
    {47, "guy-in-robe"},
    {48, "serpent-hump"},
    {50, "serpent-dip"},
    {51, "serpent-neck"},
    {52, "serpent-head"},
}};

// The knight's sprites are drawn with a "no colour" ground, from which their masks come.
inline constexpr std::array<int, 3> kDrawnSprites{37, 38, 40};

inline constexpr int kTitleKnightFrom = 40;
inline constexpr int kTitleKnightMask = 56;

struct Pictures {
    std::array<QImage, kTileCount> tiles;  // each 32 x 32, Format_RGB888
    QImage titleKnight;
};

// The source file of a drawn picture, relative to the source folder.
QString SourceFileName(const Drawn& drawn);

// The clockwise turn by `quarters` quarter turns and the left-right mirror of a 32 x 32 picture.
QImage Turned(const QImage& picture, int quarters);
QImage Mirrored(const QImage& picture);

// Reads palette.txt and every drawn picture from `sourceDir` and makes the whole set. On a bad
// source returns nothing and sets `error` to "file:line: what is wrong".
std::optional<Pictures> ReadPictures(const QString& sourceDir, QString* error);

// Writes outDir/tiles/NN.bmp and outDir/title-knight.bmp. Returns false with `error` set when a
// file cannot be written or does not come out as a 3,126-byte 24-bit bitmap.
bool WritePictures(const Pictures& pictures, const QString& outDir, QString* error);

}  // namespace quillmoor::art
