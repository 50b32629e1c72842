// The room checker: everything the game would read differently from what a room's author meant.
#include "room_check.h"

#include <algorithm>

#include "tiles.h"

namespace quillmoor::map {

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What the game makes of a field, for a reader who wonders why it matters.
std::string ReadsAs(int32_t value) {
    std::string s = "the game reads it as " + std::to_string(value);
    if (value == tile::Door) return s + ", a door";
    if (!HasPicture(static_cast<int16_t>(value))) return s + ", which has no picture";
    return s;
}

void FieldProblems(const WorldScan& scan, int line, std::vector<std::string>& out) {
    const LineScan& ls = scan.lines[static_cast<size_t>(line - 1)];
    // Fields the line does not have are reported once, below, not one by one.
    const int present = std::min(ls.fieldCount, kMapColumns);
    for (int field = 1; field <= present; ++field) {
        const NumberReading& r = ls.fields[static_cast<size_t>(field - 1)];
        const std::string text = ls.texts[static_cast<size_t>(field - 1)].Shown();
        const std::string at = Place(scan.fileName, line, field);
        if (!r.InRange()) {
            out.push_back(at + "the number " + Quoted(text) +
                          " is outside -32768..32767, so the game cannot load the room");
        } else if (!r.hasDigits && text.find_first_not_of(" \t\n") == std::string::npos) {
            out.push_back(at + "the field is empty; " + ReadsAs(r.value));
        } else if (!r.clean) {
            out.push_back(at + Quoted(text) + " is not a plain number; " + ReadsAs(r.value));
        } else if (!HasPicture(static_cast<int16_t>(r.value))) {
            out.push_back(at + "code " + std::to_string(r.value) +
                          " has no picture; tile codes run from 0 to 56");
        }
    }
    if (ls.fieldCount < kMapColumns) {
        out.push_back(Place(scan.fileName, line, ls.fieldCount + 1) + "the line ends after " +
                      std::to_string(ls.fieldCount) + (ls.fieldCount == 1 ? " field" : " fields") +
                      ", but a room line has 20; the game reads each missing field as 0, a door");
    } else if (ls.fieldCount > kMapColumns) {
        out.push_back(Place(scan.fileName, line, kMapColumns + 1) +
                      "the line has more than 20 fields; the game ignores field 21 and after");
    }
}

}  // namespace

std::string Place(const std::string& file, int line, int field) {
    return file + ": line " + std::to_string(line) + ", field " + std::to_string(field) + ": ";
}

std::vector<std::string> RoomProblems(const WorldScan& scan) {
    std::vector<std::string> out;
    if (!scan.openError.empty()) {
        out.push_back(scan.fileName + ": cannot be opened (" + scan.openError + ")");
        return out;
    }
    // A file that is no room at all is not looked into: its one reason is enough.
    if (!scan.notRegular.empty() || !scan.notText.empty()) {
        out.push_back(scan.fileName + (scan.notText.empty()
                                           ? ": not a regular file: it is " + scan.notRegular
                                           : ": not plain text: " + scan.notText));
        out.push_back(scan.fileName + ": the game refuses this room: " + *FirstLoadError(scan));
        return out;
    }
    const int lines = static_cast<int>(scan.lines.size());
    for (int line = 1; line <= lines; ++line)
        FieldProblems(scan, line, out);
    if (scan.tooLongLine != 0) {
        out.push_back(scan.fileName + ": line " + std::to_string(scan.tooLongLine) +
                      ": the line runs on past 4 MiB; this is not a room file");
    } else if (lines < kMapRows) {
        out.push_back(scan.fileName + ": line " + std::to_string(lines + 1) + ": " +
                      (lines == 0 ? std::string("the file is empty")
                                  : "the file ends after " + std::to_string(lines) +
                                        (lines == 1 ? " line" : " lines")) +
                      ", but a room has 15");
    }
    // The game stops on some of these and shrugs at the others; say which, in its own words.
    if (auto fatal = FirstLoadError(scan)) {
        out.push_back(scan.fileName + ": the game refuses this room: " + *fatal);
    }
    return out;
}

}  // namespace quillmoor::map
