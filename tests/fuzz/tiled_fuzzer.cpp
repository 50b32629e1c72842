// libFuzzer entry for the room tool's Tiled import: the maps players download and open with
// `quillmoor-map import` are XML with layer data in CSV, base64, zlib or gzip. Whatever the bytes,
// the import must finish, either with a room of tile codes the game knows, or with sentences that
// each name the map, few and short, and never with a half-changed room.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "room_tiled.h"
#include "tiles.h"
#include "world.h"

namespace {

using quillmoor::WorldGrid;

void Require(bool ok, const char* what, const std::string& detail = {}) {
    quillmoor::fuzz::Require(ok, "Tiled import", what, detail);
}

using quillmoor::fuzz::InputFile;

// A room no import can produce (code 57 has no picture), to see that a refused map leaves it be.
WorldGrid Marked() {
    WorldGrid grid{};
    for (auto& column : grid)
        for (auto& square : column)
            square = quillmoor::kLastTileCode + 1;
    return grid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = InputFile(data, size);
    WorldGrid room = Marked();
    const auto error = quillmoor::map::ImportRoom(file, room);
    if (error) {
        Require(room == Marked(), "a refused map changed the room");
        // One sentence a bad square, at most ten of them and a closing count.
        size_t lines = 0, start = 0;
        while (start <= error->size()) {
            const size_t end = std::min(error->find('\n', start), error->size());
            const std::string line = error->substr(start, end - start);
            Require(line.rfind(file + ": ", 0) == 0,
                    "a sentence that does not name the map:", line);
            Require(line.size() < 400, "a sentence that quotes too much:", line);
            ++lines;
            start = end + 1;
        }
        Require(lines <= 11, "more sentences than squares listed:", *error);
        return 0;
    }
    for (int x = 0; x <= quillmoor::kMapColumns; ++x) {
        for (int y = 0; y <= quillmoor::kMapRows; ++y) {
            const int16_t code = room[x][y];
            if (x == 0 || y == 0) {
                Require(code == quillmoor::kLastTileCode + 1, "the import wrote outside the map");
            } else {
                Require(code >= 0 && code <= quillmoor::kLastTileCode, "a code with no picture");
            }
        }
    }
    return 0;
}
