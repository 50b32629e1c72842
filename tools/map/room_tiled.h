// Carrying a room to the Tiled map editor and back: a Tiled map (.tmx) of one tile layer over the
// game's own tileset (quillmoor.tsx, one picture a tile code), and the room file in the shipped
// format.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>

#include "world.h"

namespace quillmoor::map {

// The tileset's file name; a map made for the game names it and no other.
inline constexpr const char* kTilesetFile = "quillmoor.tsx";
// The largest map file import reads: a room's map is a few kilobytes, also with its tileset
// embedded, so anything near this is no room, and refusing it keeps the memory small.
inline constexpr size_t kMostMapBytes = 1024 * 1024;

// The room file as the game's rooms are shipped: 15 lines of 20 codes joined by ".", each line
// ending in CR LF.
std::string RoomFileText(const WorldGrid& World);
// Writes that text to `file` whole, or not at all. Returns the error sentence on failure.
std::optional<std::string> WriteRoomFile(const WorldGrid& World, const std::string& file);

// The tileset that goes with the map `tmxFile`: quillmoor.tsx in the same folder.
std::string TilesetBeside(const std::string& tmxFile);

// Writes `World` as the Tiled map `tmxFile` and the tileset quillmoor.tsx beside it, whose tiles
// point at the pictures in `tilesDir`. A tileset already there with the same bytes is left alone,
// and one that differs is replaced only when `force` is set. A square without a picture, or a
// tileset that must not be replaced, is refused before anything is written. Returns the error
// sentence, or nothing when the files were written.
std::optional<std::string> ExportRoom(const WorldGrid& World, const std::string& tmxFile,
                                      const QString& tilesDir, bool force);

// Reads a Tiled map made over the game's tileset into `World`. On failure `World` is untouched
// and the sentence names what is wrong with the map.
std::optional<std::string> ImportRoom(const std::string& tmxFile, WorldGrid& World);

}  // namespace quillmoor::map
