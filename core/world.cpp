// Reading world files: the numeric reading of a field, the one-pass scan of a room's bytes, and
// LoadWorld.
#include "world.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quillmoor {

namespace {

// Eight bytes at a time: a mask with the top bit of each byte that is 0, or that is not a digit.
// Each byte is worked out on its own, with no carry between bytes.
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHigh = 0x8080808080808080u;
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;

uint64_t ZeroBytes(uint64_t v) {
    return ~(((v & kLow7) + kLow7) | v) & kHigh;
}

uint64_t NonDigitBytes(uint64_t v) {
    const uint64_t low = v & kLow7;
    const uint64_t atLeast0 = (low + kOnes * (0x80 - '0')) & kHigh;
    const uint64_t past9 = (low + kOnes * (0x80 - '9' - 1)) & kHigh;
    return (v & kHigh) | (atLeast0 ^ kHigh) | past9;
}

size_t FirstMarkedByte(uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
    }
}

uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The 32 bytes from `p` on are all the digit 0.
bool AllZeroDigits32(const char* p) {
    constexpr uint64_t kZeros = kOnes * '0';
    const uint64_t diff = (Load8(p) ^ kZeros) | (Load8(p + 8) ^ kZeros) | (Load8(p + 16) ^ kZeros) |
                          (Load8(p + 24) ^ kZeros);
    return diff == 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void NumberReader::Add(char c) {
    if (c == ' ' || c == '\t' || c == '\n') return;
    if (c >= '0' && c <= '9') {
        AddDigits(&c, 1);
    } else if (!stopped_ && (c == '+' || c == '-') && !signSeen_ && !hasDigits_) {
        signSeen_ = true;
        negative_ = (c == '-');
    } else {
        stopped_ = junk_ = true;
    }
}

void NumberReader::AddDigits(const char* digits, size_t n) {
    // Any number past this is out of the 16-bit range, so a long run of digits cannot overflow:
    // once there, further digits change nothing and need no looking at.
    constexpr int32_t kCeiling = 1'000'000;
    if (n == 0) return;
    if (stopped_) {
        junk_ = true;
        return;
    }
    hasDigits_ = true;
    size_t i = 0;
    if (magnitude_ == 0) {  // leading zeros change nothing: pass them over 32 at a time
        while (n - i >= 32 && AllZeroDigits32(digits + i))
            i += 32;
        while (n - i >= 8 && Load8(digits + i) == kOnes * '0')
            i += 8;
        while (i < n && digits[i] == '0')
            ++i;
    }
    for (; i < n && magnitude_ < kCeiling; ++i)
        magnitude_ = std::min(kCeiling, magnitude_ * 10 + (digits[i] - '0'));
}

NumberReading NumberReader::Result() const {
    NumberReading r;
    r.hasDigits = hasDigits_;
    r.value = hasDigits_ ? (negative_ ? -magnitude_ : magnitude_) : 0;
    r.clean = hasDigits_ && !junk_;
    return r;
}

NumberReading ReadNumber(std::string_view text) {
    NumberReader reader;
    for (char c : text)
        reader.Add(c);
    return reader.Result();
}

namespace {

// Where the run of digits that starts at `p` ends. A tile code ends within the first eight bytes,
// found without a branch per byte; a long run goes by 32 bytes at a time.
const char* DigitsEnd(const char* p, const char* end) {
    if (end - p >= 8) {
        if (const uint64_t m = NonDigitBytes(Load8(p))) return p + FirstMarkedByte(m);
        for (p += 8; end - p >= 32; p += 32) {
            if ((NonDigitBytes(Load8(p)) | NonDigitBytes(Load8(p + 8)) |
                 NonDigitBytes(Load8(p + 16)) | NonDigitBytes(Load8(p + 24))) != 0) {
                break;
            }
        }
        for (; end - p >= 8; p += 8) {
            if (const uint64_t m = NonDigitBytes(Load8(p))) return p + FirstMarkedByte(m);
        }
    }
    while (p < end && IsDigit(*p))
        ++p;
    return p;
}

// The first CR, LF or NUL byte from `p` on, or `end`.
const char* LineEndOrNul(const char* p, const char* end) {
    for (; end - p >= 8; p += 8) {
        const uint64_t w = Load8(p);
        const uint64_t m =
            ZeroBytes(w) | ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n'));
        if (m != 0) return p + FirstMarkedByte(m);
    }
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0')
        ++p;
    return p;
}

// Reads a world file's bytes in one pass, as they come, into a WorldScan. A line ends at CR LF, a
// lone CR or a lone LF; each line is split at "." as it goes by, each of its first 20 fields read
// by the numeric rule and the start of its text kept for messages. Past the twentieth separator
// only the line's end is looked for. Nothing of a line is copied but those kept starts.
class Scanner {
  public:
    explicit Scanner(WorldScan& scan) : scan_(scan) { scan_.lines.reserve(kMapRows); }

    // The next `n` bytes of the file. False once no more are needed: 15 lines have been read, or
    // the file is refused.
    bool Feed(const char* p, size_t n) {
        if (done_) return false;
        if (!headDone_) {
            while (headSize_ < head_.size() && n > 0) {
                head_[headSize_++] = *p++;
                --n;
            }
            if (headSize_ < head_.size()) return true;
            Head();
        }
        if (!done_) Body(p, p + n);
        return !done_;
    }

    // The end of the file: a last line without an end mark still counts.
    void Finish() {
        if (!done_ && !headDone_) Head();
        if (!done_ && inLine_) EndLine();
    }

  private:
    // The file's first bytes: a UTF-8 byte-order mark is passed over; the marks of UTF-16 and
    // UTF-32 say the file is not plain text.
    void Head() {
        headDone_ = true;
        const auto starts = [this](std::string_view mark) {
            return std::string_view(head_.data(), headSize_).starts_with(mark);
        };
        using namespace std::string_view_literals;
        if (starts("\xff\xfe\0\0"sv) || starts("\0\0\xfe\xff"sv)) {
            Refuse("it is saved as UTF-32");
        } else if (starts("\xff\xfe"sv) || starts("\xfe\xff"sv)) {
            Refuse("it is saved as UTF-16");
        } else {
            const size_t skip = starts("\xef\xbb\xbf"sv) ? 3 : 0;
            Body(head_.data() + skip, head_.data() + headSize_);
        }
    }

    void Body(const char* p, const char* end) {
        while (p < end) {
            if (afterCR_) {
                afterCR_ = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            if (!inLine_) {
                scan_.lines.emplace_back();
                inLine_ = true;
                fieldEmpty_ = true;
            }
            if (separators_ >= kMapColumns) {
                // Fields past the twentieth are never read.
                const char* q = LineEndOrNul(p, end);
                if (!Count(static_cast<size_t>(q - p))) return;
                p = q;
                if (p == end) return;
            }
            const char c = *p;
            if (IsDigit(c)) {
                if (fieldEmpty_ && end - p >= 8) {
                    // The usual field, a short tile code and its separator, is read here at once.
                    const size_t k = FirstMarkedByte(NonDigitBytes(Load8(p)));
                    if (k <= 4 && p[k] == '.' && length_ + k + 1 <= kMaxLineBytes) {
                        int32_t value = 0;
                        for (size_t i = 0; i < k; ++i)
                            value = value * 10 + (p[i] - '0');
                        LineScan& line = scan_.lines.back();
                        line.fields[separators_] = {value, true, true};
                        line.texts[separators_].Add(p, k);
                        length_ += k + 1;
                        ++separators_;
                        p += k + 1;
                        continue;
                    }
                }
                fieldEmpty_ = false;
                const char* q = DigitsEnd(p + 1, end);
                const size_t n = static_cast<size_t>(q - p);
                if (!Count(n)) return;
                number_.AddDigits(p, n);
                scan_.lines.back().texts[separators_].Add(p, n);
                p = q;
                continue;
            }
            ++p;
            if (c == '\r' || c == '\n') {
                afterCR_ = (c == '\r');
                EndLine();
                if (done_) return;
                continue;
            }
            if (!Count(1)) return;
            if (c == '\0') {
                Refuse("line " + std::to_string(scan_.lines.size()) + " holds a NUL byte");
                return;
            }
            if (c == '.') {
                EndField();
                ++separators_;
                fieldEmpty_ = true;
            } else {
                fieldEmpty_ = false;
                number_.Add(c);
                scan_.lines.back().texts[separators_].Add(&c, 1);
            }
        }
    }

    // `n` more bytes of the current line; false (and the scan is over) once it is too long.
    bool Count(size_t n) {
        length_ += n;
        if (length_ <= kMaxLineBytes) return true;
        scan_.tooLongLine = static_cast<int>(scan_.lines.size());
        scan_.lines.pop_back();
        done_ = true;
        return false;
    }

    void EndField() {
        scan_.lines.back().fields[separators_] = number_.Result();
        number_ = NumberReader();
    }

    void EndLine() {
        if (separators_ < kMapColumns) EndField();
        scan_.lines.back().fieldCount = std::min(separators_ + 1, kMapColumns + 1);
        number_ = NumberReader();
        separators_ = 0;
        length_ = 0;
        inLine_ = false;
        if (scan_.lines.size() == static_cast<size_t>(kMapRows)) done_ = true;
    }

    // Not text at all: nothing of it is kept.
    void Refuse(std::string why) {
        scan_.notText = std::move(why);
        scan_.lines.clear();
        done_ = true;
    }

    WorldScan& scan_;
    NumberReader number_;
    int separators_ = 0;  // in the current line so far
    size_t length_ = 0;   // of the current line so far, without its end mark
    bool inLine_ = false;
    bool fieldEmpty_ = false;  // nothing of the current field has been read yet
    bool afterCR_ = false;     // a line feed next belongs to the end of the line before
    bool done_ = false;
    std::array<char, 4> head_{};  // the first bytes, held until a byte-order mark can be told
    size_t headSize_ = 0;
    bool headDone_ = false;
};

}  // namespace

WorldScan ScanWorld(WorldSource& source, const std::string& name) {
    WorldScan scan;
    scan.fileName = source.Where(name);
    Scanner scanner(scan);
    WorldSourceError error = source.Read(name, [&scanner](std::string_view bytes) {
        return scanner.Feed(bytes.data(), bytes.size());
    });
    if (error.openError.empty() && error.notRegular.empty()) {
        scanner.Finish();
        return scan;
    }
    // Whatever was read before the bytes stopped is no room.
    WorldScan refused;
    refused.fileName = std::move(scan.fileName);
    refused.openError = std::move(error.openError);
    refused.notRegular = std::move(error.notRegular);
    return refused;
}

WorldScan ScanWorld(std::string_view text, const std::string& name) {
    WorldScan scan;
    scan.fileName = name;
    Scanner scanner(scan);
    if (scanner.Feed(text.data(), text.size())) scanner.Finish();
    return scan;
}

std::optional<std::string> FirstLoadError(const WorldScan& scan, const WorldWords& words) {
    std::string name = scan.fileName;
    if (words.nameOnly) name = name.substr(name.find_last_of('/') + 1);
    if (!scan.openError.empty()) {
        return "The world file " + name + " cannot be opened (" + scan.openError + "); " +
               words.putIt + " and " + words.again + ".";
    }
    if (!scan.notRegular.empty()) {
        return "The world file " + name + " is not a regular file but " + scan.notRegular +
               ", so it cannot be read as a room; put a plain text file of 15 lines of tile codes "
               "there.";
    }
    if (!scan.notText.empty()) {
        return "The world file " + name + " is not plain text (" + scan.notText +
               "); save it as plain text (ASCII or UTF-8) with 15 lines of 20 tile codes and " +
               words.again + ".";
    }
    // Rows are read in file order, so a bad number is reported before a short file.
    for (size_t i = 0; i < scan.lines.size(); ++i) {
        for (int j = 0; j < kMapColumns; ++j) {
            const NumberReading& r = scan.lines[i].fields[j];
            if (!r.InRange()) {
                return "The world file " + name + " has the number \"" +
                       scan.lines[i].texts[j].Shown() + "\" at line " + std::to_string(i + 1) +
                       ", field " + std::to_string(j + 1) +
                       ", outside the range -32768 to 32767; write a tile code from 0 to 56 "
                       "there.";
            }
        }
    }
    if (scan.tooLongLine != 0) {
        return "The world file " + name + " has line " + std::to_string(scan.tooLongLine) +
               " longer than 4 MiB, so it is not a room; write 15 lines of 20 tile codes.";
    }
    if (scan.lines.size() < static_cast<size_t>(kMapRows)) {
        const size_t n = scan.lines.size();
        const std::string has = n == 0   ? "is empty"
                                : n == 1 ? "has only 1 line"
                                         : "has only " + std::to_string(n) + " lines";
        return "The world file " + name + " " + has +
               ", but a room needs 15; add the missing rows of tile codes.";
    }
    return std::nullopt;
}

std::optional<std::string> LoadWorld(WorldSource& source, const std::string& FileName,
                                     WorldGrid& World, const WorldWords& words) {
    const WorldScan scan = ScanWorld(source, FileName);
    if (auto error = FirstLoadError(scan, words)) return error;
    for (int i = 1; i <= kMapRows; ++i) {
        for (int j = 1; j <= kMapColumns; ++j) {
            World[j][i] = static_cast<int16_t>(scan.lines[i - 1].fields[j - 1].value);
        }
    }
    return std::nullopt;
}

}  // namespace quillmoor
