// The game's menu icon: the title knight, scaled up or down by whole steps so every pixel stays a
// sharp square, on a clear background instead of the title window's grass.
#pragma once

#include <QImage>
#include <array>

namespace quillmoor::icon {

// The sizes of the hicolor icon theme that the game ships, in pixels.
inline constexpr std::array<int, 7> kSizes{16, 24, 32, 48, 64, 128, 256};

// The knight as a `size` x `size` ARGB icon: below 32 pixels every second pixel is taken, from
// 32 up each pixel becomes a square of size / 32 pixels; what is left over is clear border
// around the centred knight. The grass that touches the edge of the picture becomes clear too.
QImage KnightIcon(const QImage& knight, int size);

}  // namespace quillmoor::icon
