// The tile grid and the world files that fill it: the numeric reading of a field, where a room's
// bytes come from, and LoadWorld. The game and the room tool read rooms through this one reader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// Why a world file's bytes could not be handed over, in the reader's words; both empty when they
// were.
struct WorldSourceError {
    std::string openError;   // the system's reason it could not be opened or read
    std::string notRegular;  // what it is instead of a regular file: "a named pipe (FIFO)"...
    bool operator==(const WorldSourceError&) const = default;
};

// Where the rooms come from. The host keeps them (files beside the program, the bytes a web page
// fetched) and hands a world file's bytes over when the game asks for it by name ("Room1.dat",
// "Room2.dat"), so that the reader never meets a file system.
class WorldSource {
  public:
    virtual ~WorldSource() = default;

    // Takes the next bytes of a world file; false once the reader needs no more of them.
    using Take = std::function<bool(std::string_view bytes)>;

    // Hands the bytes of the world file `name` to `take` in order, in pieces of any size, until
    // they end or `take` returns false: a room is read from the file's start only as far as its
    // fifteenth line, so a long file is never read whole. When the bytes cannot be handed over, or
    // stop part of the way, the source stops there and says why.
    virtual WorldSourceError Read(const std::string& name, const Take& take) = 0;

    // How the messages name the world file `name`: the path it is read from, say.
    virtual std::string Where(const std::string& name) const { return name; }

    // Why no room can come from here at all, as the sentence that stops the game at its start;
    // nothing when rooms may be asked for.
    virtual std::optional<std::string> Unusable() const { return std::nullopt; }
};

// The first 15 lines of the world file `name` as `source` hands it over.
WorldScan ScanWorld(WorldSource& source, const std::string& name);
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

// Reads the world file `FileName` that `source` hands over into `World`. On success the 300 map
// squares hold the file's codes and nothing else changes; on failure `World` is untouched and the
// error sentence comes back.
std::optional<std::string> LoadWorld(WorldSource& source, const std::string& FileName,
                                     WorldGrid& World, const WorldWords& words = {});

}  // namespace quillmoor
