// The world reader the plain, slow way, to hold the one-pass reader to: the file's first 15 lines
// taken out whole, and each of their 20 fields cut out of the line again with Field, the number
// read from the field's text. The core's tests and the fuzzer compare the two readings.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "text_fields.h"
#include "world.h"

namespace quillmoor::fieldwalk {

inline WorldScan Scan(std::string_view bytes, const std::string& name) {
    using namespace std::string_view_literals;
    WorldScan scan;
    scan.fileName = name;
    const auto notText = [&scan](const std::string& why) {
        scan.notText = why;
        scan.lines.clear();
        return scan;
    };
    if (bytes.starts_with("\xff\xfe\0\0"sv) || bytes.starts_with("\0\0\xfe\xff"sv)) {
        return notText("it is saved as UTF-32");
    }
    if (bytes.starts_with("\xff\xfe"sv) || bytes.starts_with("\xfe\xff"sv)) {
        return notText("it is saved as UTF-16");
    }
    if (bytes.starts_with("\xef\xbb\xbf"sv)) bytes.remove_prefix(3);

    size_t pos = 0;
    while (scan.lines.size() < static_cast<size_t>(kMapRows) && pos < bytes.size()) {
        const size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        const std::string line(bytes.substr(pos, end - pos));
        pos = end + ((end + 1 < bytes.size() && bytes.substr(end, 2) == "\r\n") ? 2 : 1);
        const int number = static_cast<int>(scan.lines.size()) + 1;
        // The reader looks at no more than the longest line a room may have, and one byte.
        const size_t nul = line.find('\0');
        if (line.size() > kMaxLineBytes && (nul == std::string::npos || nul >= kMaxLineBytes)) {
            scan.tooLongLine = number;
            break;
        }
        if (nul != std::string::npos) {
            return notText("line " + std::to_string(number) + " holds a NUL byte");
        }
        LineScan ls;
        ls.fieldCount = std::min(static_cast<int>(std::count(line.begin(), line.end(), '.')) + 1,
                                 kMapColumns + 1);
        for (int j = 1; j <= kMapColumns; ++j) {
            int16_t count = static_cast<int16_t>(j);
            const std::string text = Field(line, ".", count);
            ls.fields[j - 1] = ReadNumber(text);
            ls.texts[j - 1].Add(text.data(), text.size());
        }
        scan.lines.push_back(ls);
    }
    return scan;
}

// Where two readings of the same bytes part, or the empty text when they agree in everything.
inline std::string Difference(const WorldScan& a, const WorldScan& b) {
    if (a.openError != b.openError) return "open error: " + a.openError + " / " + b.openError;
    if (a.notRegular != b.notRegular) return "kind: " + a.notRegular + " / " + b.notRegular;
    if (a.notText != b.notText) return "not text: " + a.notText + " / " + b.notText;
    if (a.tooLongLine != b.tooLongLine) {
        return "too long line " + std::to_string(a.tooLongLine) + " / " +
               std::to_string(b.tooLongLine);
    }
    if (a.lines.size() != b.lines.size()) {
        return "lines " + std::to_string(a.lines.size()) + " / " + std::to_string(b.lines.size());
    }
    for (size_t i = 0; i < a.lines.size(); ++i) {
        const std::string at = "line " + std::to_string(i + 1);
        if (a.lines[i].fieldCount != b.lines[i].fieldCount) return at + ": field count";
        for (size_t j = 0; j < a.lines[i].fields.size(); ++j) {
            const std::string field = at + ", field " + std::to_string(j + 1);
            const NumberReading& x = a.lines[i].fields[j];
            const NumberReading& y = b.lines[i].fields[j];
            if (!(x == y)) {
                return field + ": " + std::to_string(x.value) + " / " + std::to_string(y.value);
            }
            const std::string tx = a.lines[i].texts[j].Shown();
            const std::string ty = b.lines[i].texts[j].Shown();
            if (tx != ty) return field + ": text \"" + tx + "\" / \"" + ty + "\"";
        }
    }
    return {};
}

}  // namespace quillmoor::fieldwalk
