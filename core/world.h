// The tile grid and the world files that fill it: the text splitter Field, the numeric reading of a
// field, and LoadWorld. The game and the room tool read rooms through this one reader.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

inline constexpr int kMapColumns = 20;
inline constexpr int kMapRows = 15;

// World(column, row), column first. Column 0 and row 0 are never filled and always hold 0; the map
// is columns 1..20 and rows 1..15.
using WorldGrid = std::array<std::array<int16_t, kMapRows + 1>, kMapColumns + 1>;

// Field number `cnt` (counted from 1) of `strg` split at the one-character separator `sep`, or the
// empty text. `cnt` is counted down while the text is walked: 0 once the field is found, its old
// value less the separators seen when it is not, and untouched when `sep` is not one character or
// `cnt` is below 1.
std::string Field(const std::string& strg, const std::string& sep, int16_t& cnt);

// `Valu` without leading and trailing spaces and with each inner run of spaces cut to one. Only the
// space character counts; tabs stay as they are.
std::string TrimExtraSpace(std::string Valu);

// How one field's text reads as a number. Blanks, tabs and line feeds are ignored anywhere; then an
// optional sign and decimal digits are read, and the rest of the field is ignored. No digit reads
// 0.
struct NumberReading {
    int32_t value = 0;  // the number read; very long numbers stop growing past the 16-bit range
    bool hasDigits = false;
    bool clean = false;  // nothing but blanks, the sign and the digits stood in the field
    bool InRange() const { return value >= INT16_MIN && value <= INT16_MAX; }
};
NumberReading ReadNumber(std::string_view text);

// One line of a world file as the reader saw it.
struct LineScan {
    int fieldCount = 0;  // fields in the line; kMapColumns + 1 stands for "more than 20"
    std::array<NumberReading, kMapColumns> fields{};
    std::array<std::string, kMapColumns> texts{};  // each field's text, cut to a short length
};

// The first 15 lines of a world file (fewer if the file is shorter), read with Field.
struct WorldScan {
    std::string fileName;
    std::string openError;  // the system's reason when the file could not be opened, else empty
    std::vector<LineScan> lines;
    int tooLongLine = 0;  // the line that ran on past the longest line a room may have, if any
    bool Opened() const { return openError.empty(); }
};
WorldScan ScanWorld(const std::string& FileName);
// The same for text that is already open; `name` stands for the file in messages.
WorldScan ScanWorld(std::istream& in, const std::string& name);

// The one sentence that tells the player why `scan` cannot be loaded, or nothing when it can.
std::optional<std::string> FirstLoadError(const WorldScan& scan);

// Reads the world file into `World`. On success the 300 map squares hold the file's codes and
// nothing else changes; on failure `World` is untouched and the error sentence comes back.
std::optional<std::string> LoadWorld(const std::string& FileName, WorldGrid& World);

}  // namespace quillmoor
