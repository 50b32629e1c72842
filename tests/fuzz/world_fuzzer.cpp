// libFuzzer entry for the world reader. Any bytes may lie in a world file; whatever they are, the
// reader must finish, either with a room whose every square is a 16-bit code read by the numeric
// rule, or with one short sentence naming the file, and never with a half-changed grid. The text
// helpers of the plain reading are checked against reference readings of the same bytes, and the
// one-pass reader against the plain walk of every line with Field: the same lines, fields, texts
// and errors, from memory whole or in pieces and from a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "text_fields.h"
#include "world.h"
#include "world_field_walk.h"
#include "world_files.h"

namespace {

using quillmoor::WorldGrid;

void Require(bool ok, const char* what, const std::string& detail = {}) {
    quillmoor::fuzz::Require(ok, "world reader", what, detail);
}

using quillmoor::fuzz::InputFile;

// Fields split the plain way, for comparison with Field's counting walk.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == sep) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The numeric rule read directly: blanks out, an optional sign, digits up to the first other
// character. Returns false when the value leaves the 16-bit range.
bool ReferenceNumber(std::string_view text, int32_t& value) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') kept += c;
    }
    size_t i = 0;
    bool negative = false;
    if (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) negative = kept[i++] == '-';
    int64_t magnitude = 0;
    for (; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (kept[i] - '0');
        if (magnitude > 100000) return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return value >= INT16_MIN && value <= INT16_MAX;
}

std::string ReferenceTrim(const std::string& text) {
    std::string out;
    for (const std::string& word : Split(text, ' ')) {
        if (word.empty()) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

void CheckTextHelpers(const std::string& text) {
    const char sep = text.empty() ? '.' : text[0];
    const std::string s(1, sep);
    const std::string body = text.substr(text.empty() ? 0 : 1);
    const std::vector<std::string> parts = Split(body, sep);
    const int n = static_cast<int>(parts.size());
    for (int k = 1; k <= n + 2; ++k) {
        int16_t cnt = static_cast<int16_t>(k);
        const std::string field = quillmoor::Field(body, s, cnt);
        Require(field == (k <= n ? parts[k - 1] : ""), "Field returned the wrong field");
        // Not found, the count has lost one for each of the n + 1 separators of the wrapped text.
        Require(cnt == (k <= n ? 0 : k - (n + 1)), "Field counted wrongly");
    }
    for (int16_t k : {int16_t{0}, int16_t{-1}, int16_t{INT16_MIN}}) {
        int16_t cnt = k;
        Require(quillmoor::Field(body, s, cnt).empty() && cnt == k, "Field took a count below 1");
    }
    int16_t one = 1;
    Require(quillmoor::Field(body, s + s, one).empty() && one == 1, "Field took a long separator");

    for (const std::string& part : parts) {
        int32_t want = 0;
        const bool inRange = ReferenceNumber(part, want);
        const quillmoor::NumberReading got = quillmoor::ReadNumber(part);
        Require(got.InRange() == inRange, "ReadNumber got the range wrong");
        Require(!inRange || got.value == want, "ReadNumber read the wrong number");
    }
    Require(quillmoor::TrimExtraSpace(body) == ReferenceTrim(body), "TrimExtraSpace went wrong");
}

// The bytes handed over as a host may hand them: in pieces of `piece` bytes, the last one shorter.
class PiecesSource final : public quillmoor::WorldSource {
  public:
    PiecesSource(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    quillmoor::WorldSourceError Read(const std::string&, const Take& take) override {
        for (size_t at = 0; at < bytes_.size(); at += piece_) {
            if (!take(bytes_.substr(at, piece_))) break;
        }
        return {};
    }

  private:
    std::string_view bytes_;
    size_t piece_;
};

WorldGrid Marked() {
    WorldGrid g{};
    for (auto& column : g)
        column.fill(-7);
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckTextHelpers(bytes.substr(0, 256));

    const quillmoor::WorldScan scan = quillmoor::ScanWorld(bytes, "fuzz.dat");
    Require(scan.lines.size() <= static_cast<size_t>(quillmoor::kMapRows), "read past line 15");
    for (const quillmoor::LineScan& line : scan.lines) {
        Require(line.fieldCount >= 1 && line.fieldCount <= quillmoor::kMapColumns + 1,
                "field count out of bounds");
    }
    const quillmoor::WorldScan walk = quillmoor::fieldwalk::Scan(bytes, "fuzz.dat");
    const std::string walkDiff = quillmoor::fieldwalk::Difference(scan, walk);
    Require(walkDiff.empty(), "the one-pass reader and the Field walk disagree:", walkDiff);
    const auto scanError = quillmoor::FirstLoadError(scan);
    Require(scanError == quillmoor::FirstLoadError(walk),
            "the one-pass reader and the Field walk give different errors");
    if (scanError) {
        Require(scanError->find("fuzz.dat") != std::string::npos, "message without the file");
        Require(scanError->size() < 400, "message quotes too much");
    } else {
        Require(scan.lines.size() == static_cast<size_t>(quillmoor::kMapRows), "short room taken");
    }

    // Cut anywhere (inside a number, a line's end, the byte-order mark), the bytes read the same.
    PiecesSource pieces(bytes, size == 0 ? 1 : 1 + data[size - 1] % 13);
    const std::string pieceDiff =
        quillmoor::fieldwalk::Difference(quillmoor::ScanWorld(pieces, "fuzz.dat"), scan);
    Require(pieceDiff.empty(), "the bytes in pieces and whole read differently:", pieceDiff);

    const std::string& file = InputFile(data, size);
    const std::string fileDiff = quillmoor::fieldwalk::Difference(quillmoor::ScanWorld(file), scan);
    Require(fileDiff.empty(), "the file and the same bytes in memory read differently:", fileDiff);
    WorldGrid world = Marked();
    const auto error = quillmoor::LoadWorld(file, world);
    Require(error.has_value() == scanError.has_value(), "file and text readings disagree");
    if (error) {
        Require(world == Marked(), "a failed load changed the grid");
        return 0;
    }
    for (int c = 0; c <= quillmoor::kMapColumns; ++c) {
        for (int r = 0; r <= quillmoor::kMapRows; ++r) {
            if (c == 0 || r == 0) {
                Require(world[c][r] == -7, "row 0 or column 0 was written");
            } else {
                Require(world[c][r] == scan.lines[r - 1].fields[c - 1].value, "square misread");
            }
        }
    }
    return 0;
}
