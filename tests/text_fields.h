// The two text helpers of the world files' plain reading: Field, which cuts one field out of a
// line the slow way the one-pass reader is held to, and TrimExtraSpace. The game itself needs
// neither: its reader scans a room's bytes once (world.h). The tests and the fuzzer keep them to
// check that reader against.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor {

// Field number `cnt` (counted from 1) of `strg` split at the one-character separator `sep`, or the
// empty text. `cnt` is counted down while the text is walked: 0 once the field is found, its old
// value less the separators seen when it is not, and untouched when `sep` is not one character or
// `cnt` is below 1.
inline std::string Field(const std::string& strg, const std::string& sep, int16_t& cnt) {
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

// `Valu` without leading and trailing spaces and with each inner run of spaces cut to one. Only the
// space character counts; tabs stay as they are.
inline std::string TrimExtraSpace(std::string Valu) {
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

}  // namespace quillmoor
