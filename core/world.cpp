// Reading world files: the field splitter, the numeric reading of a field and LoadWorld.
#include "world.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quillmoor {

std::string Field(const std::string& strg, const std::string& sep, int16_t& cnt) {
    std::string result;
    if (sep.size() != 1 || cnt < 1) return result;
    // Wrapped in separators, every field, the first and the last too, has one on each side.
    const std::string work = sep + strg + sep;
    const char s = sep[0];
    size_t start = 0;
    for (size_t p = 1; p <= work.size(); ++p) {
        if (work[p - 1] != s) continue;
        if (cnt == 1) {
            start = p + 1;
        } else if (cnt == 0) {
            result = work.substr(start - 1, p - start);
            return result;
        }
        --cnt;
    }
    return result;
}

std::string TrimExtraSpace(std::string Valu) {
    const size_t first = Valu.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = Valu.find_last_not_of(' ');
    std::string result;
    bool pendingSpace = false;
    for (size_t i = first; i <= last; ++i) {
        if (Valu[i] == ' ') {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace) result += ' ';
        pendingSpace = false;
        result += Valu[i];
    }
    return result;
}

NumberReading ReadNumber(std::string_view text) {
    // Any number past this is out of the 16-bit range, so a long run of digits cannot overflow.
    constexpr int32_t kCeiling = 1'000'000;
    NumberReading r;
    bool negative = false;
    bool signSeen = false;
    bool stopped = false;
    bool junk = false;
    int32_t magnitude = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') continue;
        if (stopped) {
            junk = true;
            continue;
        }
        if (c >= '0' && c <= '9') {
            r.hasDigits = true;
            magnitude = std::min(kCeiling, magnitude * 10 + (c - '0'));
        } else if ((c == '+' || c == '-') && !signSeen && !r.hasDigits) {
            signSeen = true;
            negative = (c == '-');
        } else {
            stopped = true;
            junk = true;
        }
    }
    r.value = r.hasDigits ? (negative ? -magnitude : magnitude) : 0;
    r.clean = r.hasDigits && !junk;
    return r;
}

namespace {

// The fields past the twentieth are never read, so a line is kept only up to its twentieth
// separator; the rest of it is skipped. That keeps a huge or binary file cheap.
constexpr int kKeptSeparators = kMapColumns;
constexpr size_t kShownFieldText = 24;
// Far longer than any room line; reading stops there so that no file can make the reader hang.
constexpr size_t kMaxLineBytes = 4u << 20;

class LineReader {
  public:
    explicit LineReader(std::istream& in) : in_(in) {}

    enum class Result { Line, End, TooLong };

    // The next line without its end mark (CR LF, a lone CR or a lone LF). End at the end of the
    // file when no character is left; a last line without an end mark still counts. A line that
    // runs on past kMaxLineBytes is no room's line (a binary file, a device that never ends).
    Result Next(std::string& line) {
        line.clear();
        int separators = 0;
        bool any = false;
        size_t length = 0;
        for (;;) {
            const int c = Get();
            if (c == EOF) return any ? Result::Line : Result::End;
            any = true;
            if (c == '\r') {
                if (Peek() == '\n') Get();
                return Result::Line;
            }
            if (c == '\n') return Result::Line;
            if (++length > kMaxLineBytes) return Result::TooLong;
            if (separators >= kKeptSeparators) continue;
            if (c == '.') ++separators;
            line += static_cast<char>(c);
        }
    }

  private:
    int Get() {
        if (pos_ == len_ && !Fill()) return EOF;
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    int Peek() {
        if (pos_ == len_ && !Fill()) return EOF;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    bool Fill() {
        in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        len_ = static_cast<size_t>(in_.gcount());
        pos_ = 0;
        return len_ > 0;
    }

    std::istream& in_;
    std::array<char, 16384> buf_{};
    size_t pos_ = 0;
    size_t len_ = 0;
};

int CountFields(const std::string& line) {
    int separators = 0;
    for (char c : line)
        separators += (c == '.');
    return std::min(separators + 1, kMapColumns + 1);
}

std::string ShortText(const std::string& s) {
    if (s.size() <= kShownFieldText) return s;
    return s.substr(0, kShownFieldText) + "...";
}

}  // namespace

WorldScan ScanWorld(const std::string& FileName) {
    WorldScan scan;
    scan.fileName = FileName;
    std::error_code ec;
    if (std::filesystem::is_directory(FileName, ec)) {
        scan.openError = "it is a folder, not a file";
        return scan;
    }
    errno = 0;
    std::ifstream in(FileName, std::ios::binary);
    if (!in) {
        const int err = errno;
        scan.openError = err != 0 ? std::strerror(err) : "it could not be opened";
        return scan;
    }
    return ScanWorld(in, FileName);
}

WorldScan ScanWorld(std::istream& in, const std::string& name) {
    WorldScan scan;
    scan.fileName = name;
    LineReader reader(in);
    std::string line;
    for (int i = 1; i <= kMapRows; ++i) {
        const LineReader::Result got = reader.Next(line);
        if (got == LineReader::Result::End) break;
        if (got == LineReader::Result::TooLong) {
            scan.tooLongLine = i;
            break;
        }
        LineScan ls;
        ls.fieldCount = CountFields(line);
        for (int j = 1; j <= kMapColumns; ++j) {
            int16_t count = static_cast<int16_t>(j);  // Field counts its own copy down
            const std::string text = Field(line, ".", count);
            ls.fields[j - 1] = ReadNumber(text);
            ls.texts[j - 1] = ShortText(text);
        }
        scan.lines.push_back(std::move(ls));
    }
    return scan;
}

std::optional<std::string> FirstLoadError(const WorldScan& scan) {
    if (!scan.Opened()) {
        return "The world file " + scan.fileName + " cannot be opened (" + scan.openError +
               "); put it beside the quillmoor program and start the game again.";
    }
    // Rows are read in file order, so a bad number is reported before a short file.
    for (size_t i = 0; i < scan.lines.size(); ++i) {
        for (int j = 0; j < kMapColumns; ++j) {
            const NumberReading& r = scan.lines[i].fields[j];
            if (!r.InRange()) {
                return "The world file " + scan.fileName + " has the number \"" +
                       scan.lines[i].texts[j] + "\" at line " + std::to_string(i + 1) + ", field " +
                       std::to_string(j + 1) +
                       ", outside the range -32768 to 32767; write a tile code from 0 to 56 "
                       "there.";
            }
        }
    }
    if (scan.tooLongLine != 0) {
        return "The world file " + scan.fileName + " has line " + std::to_string(scan.tooLongLine) +
               " longer than 4 MiB, so it is not a room; write 15 lines of 20 tile codes.";
    }
    if (scan.lines.size() < static_cast<size_t>(kMapRows)) {
        const size_t n = scan.lines.size();
        const std::string has = n == 0   ? "is empty"
                                : n == 1 ? "has only 1 line"
                                         : "has only " + std::to_string(n) + " lines";
        return "The world file " + scan.fileName + " " + has +
               ", but a room needs 15; add the missing rows of tile codes.";
    }
    return std::nullopt;
}

std::optional<std::string> LoadWorld(const std::string& FileName, WorldGrid& World) {
    const WorldScan scan = ScanWorld(FileName);
    if (auto error = FirstLoadError(scan)) return error;
    for (int i = 1; i <= kMapRows; ++i) {
        for (int j = 1; j <= kMapColumns; ++j) {
            World[j][i] = static_cast<int16_t>(scan.lines[i - 1].fields[j - 1].value);
        }
    }
    return std::nullopt;
}

}  // namespace quillmoor
