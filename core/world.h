// The tile grid and the world files that fill it: the text splitter Field, the numeric reading of a
// field, and LoadWorld. The game and the room tool read rooms through this one reader.
#pragma once

#include <array>
#include <cstdint>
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
    bool operator==(const NumberReading&) const = default;
};
NumberReading ReadNumber(std::string_view text);

// The same reading taken a piece at a time, as the characters of a field come in.
class NumberReader {
  public:
    void Add(char c);
    // A run of the digits 0..9, taken at once.
    void AddDigits(const char* digits, size_t n);
    NumberReading Result() const;

  private:
    int32_t magnitude_ = 0;
    bool negative_ = false;
    bool signSeen_ = false;
    bool hasDigits_ = false;
    bool stopped_ = false;
    bool junk_ = false;
};

// How much of a field's text a scan keeps to quote in messages.
inline constexpr size_t kShownFieldText = 24;
// Far longer than any room line; reading stops there, so that no file can make the reader hang.
inline constexpr size_t kMaxLineBytes = 4u << 20;

// The start of one field's text, kept in place: a scan takes no memory per field.
class FieldText {
  public:
    // Keeps what still fits of `n` more characters of the field.
    void Add(const char* text, size_t n) {
        const size_t take = n < kShownFieldText - size_ ? n : kShownFieldText - size_;
        for (size_t i = 0; i < take; ++i)
            bytes_[size_ + i] = text[i];
        size_ = static_cast<uint8_t>(size_ + take);
        cut_ = cut_ || n > take;
    }
    std::string_view Kept() const { return {bytes_.data(), size_}; }
    // The text as messages quote it: the first 24 characters, and "..." when there were more.
    std::string Shown() const { return std::string(Kept()) + (cut_ ? "..." : ""); }

  private:
    std::array<char, kShownFieldText> bytes_{};
    uint8_t size_ = 0;
    bool cut_ = false;
};

// One line of a world file as the reader saw it.
struct LineScan {
    int fieldCount = 0;  // fields in the line; kMapColumns + 1 stands for "more than 20"
    std::array<NumberReading, kMapColumns> fields{};
    std::array<FieldText, kMapColumns> texts{};
};

// The first 15 lines of a world file (fewer if the file is shorter), each read once from its
// start to its end. A UTF-8 byte-order mark before the first line is passed over.
struct WorldScan {
    std::string fileName;
    std::string openError;   // the system's reason when the file could not be opened, else empty
    std::string notRegular;  // what the file is instead of a regular file (a named pipe...)
    std::string notText;     // why the file is not plain text (UTF-16, a NUL byte...)
    std::vector<LineScan> lines;
    int tooLongLine = 0;  // the line that ran on past the longest line a room may have, if any
    // The file was opened and its text read (well or badly).
    bool Opened() const { return openError.empty() && notRegular.empty(); }
};
// Only a regular file is read: a named pipe, a socket or a device (/dev/zero, /dev/tty), also
// behind a symbolic link, is turned away before it is opened and never blocks the reader.
WorldScan ScanWorld(const std::string& FileName);
// The same for text that is already in memory; `name` stands for the file in messages.
WorldScan ScanWorld(std::string_view text, const std::string& name);

// How the error sentences name a world file and what they ask the player to do. The words are
// the desktop's unless a host that keeps its rooms elsewhere (a web page) brings its own.
struct WorldWords {
    bool nameOnly = false;  // name the file by its own name alone, not by the path it was read from
    std::string putIt = "put it beside the quillmoor program";
    std::string again = "start the game again";
};

// The one sentence that tells the player why `scan` cannot be loaded, or nothing when it can.
std::optional<std::string> FirstLoadError(const WorldScan& scan, const WorldWords& words = {});

// Reads the world file into `World`. On success the 300 map squares hold the file's codes and
// nothing else changes; on failure `World` is untouched and the error sentence comes back.
std::optional<std::string> LoadWorld(const std::string& FileName, WorldGrid& World,
                                     const WorldWords& words = {});

}  // namespace quillmoor
