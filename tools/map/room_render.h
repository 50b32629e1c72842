// Drawing a whole room, 20 x 15 squares of 32 x 32 pixels, with the game's tile pictures.
#pragma once

#include <QImage>
#include <QString>
#include <string>

#include "world.h"

namespace quillmoor::map {

inline constexpr int kTilePixels = 32;

// The room as the game would show it if the view were as large as the map. On failure (a code
// without a picture, a picture that cannot be read) the image is null and `error` says why.
QImage RenderRoom(const WorldGrid& World, const QString& tilesDir, std::string& error);

}  // namespace quillmoor::map
