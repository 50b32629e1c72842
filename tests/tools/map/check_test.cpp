// quillmoor-map check: each kind of fault planted in a small room is reported at its line and
// field with exit status 1; clean rooms, the shipped ones included, pass with status 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "map_tool_run.h"

namespace quillmoor::maptest {
namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, '.'))
        fields.push_back(f);
    return fields;
}

std::string Joined(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : ".") + fields[i];
    return line;
}

// The grass room with field `field` of line `line` (both from 1) replaced by `text`.
std::string PlantedRoom(int line, int field, const std::string& text) {
    std::vector<std::string> lines = GrassRoomLines();
    std::vector<std::string> fields = Fields(lines[line - 1]);
    fields[field - 1] = text;
    lines[line - 1] = Joined(fields);
    return JoinLines(lines);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct Fault {
    const char* kind;
    std::string room;
    const char* expected;  // the report, from the place onwards
};

TEST(MapCheck, ReportsEachPlantedFaultAtItsLineAndField) {
    std::vector<std::string> shortFile = GrassRoomLines();
    shortFile.pop_back();
    std::vector<std::string> shortLine = GrassRoomLines();
    shortLine[4] = Joined(std::vector<std::string>(19, "2"));
    std::vector<std::string> longLine = GrassRoomLines();
    longLine[1] += ".2";
    const std::vector<Fault> faults = {
        {"code above 56", PlantedRoom(3, 7, "57"), "line 3, field 7: code 57 has no picture"},
        {"negative code", PlantedRoom(1, 1, "-1"), "line 1, field 1: code -1 has no picture"},
        {"trailing junk", PlantedRoom(4, 2, "2x"), "line 4, field 2: \"2x\" is not a plain number"},
        {"a letter", PlantedRoom(9, 20, "a"), "line 9, field 20: \"a\" is not a plain number"},
        {"empty field", PlantedRoom(6, 9, ""), "line 6, field 9: the field is empty"},
        {"beyond 16 bits", PlantedRoom(7, 1, "40000"),
         "line 7, field 1: the number \"40000\" is outside -32768..32767"},
        {"19 fields", JoinLines(shortLine), "line 5, field 20: the line ends after 19 fields"},
        {"21 fields", JoinLines(longLine), "line 2, field 21: the line has more than 20 fields"},
        {"14 lines", JoinLines(shortFile), "line 15: the file ends after 14 lines"},
    };
    ScratchDir dir;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.kind);
        const std::string file = dir.Write("room.dat", f.room);
        const ToolRun run = RunMapTool({"check", file});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(file + ": " + f.expected), std::string::npos) << run.output;
        EXPECT_EQ(Count(run.output, ": line "), 1) << "one fault, one report:\n" << run.output;
    }
}

TEST(MapCheck, SaysWhichFaultsTheGameRefuses) {
    ScratchDir dir;
    const ToolRun fatal = RunMapTool({"check", dir.Write("big.dat", PlantedRoom(2, 2, "99999"))});
    EXPECT_NE(fatal.output.find("the game refuses this room"), std::string::npos) << fatal.output;
    const ToolRun tolerated = RunMapTool({"check", dir.Write("junk.dat", PlantedRoom(2, 2, "3;"))});
    EXPECT_EQ(tolerated.status, 1);
    EXPECT_EQ(tolerated.output.find("refuses"), std::string::npos) << tolerated.output;
}

TEST(MapCheck, ReportsAFileThatCannotBeOpened) {
    ScratchDir dir;
    const std::string missing = (dir.path() / "Room9.dat").string();
    const ToolRun run = RunMapTool({"check", missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(missing + ": cannot be opened"), std::string::npos) << run.output;
}

// Files that are no room at all get one reason, at once: a pipe nobody writes to and a device
// never block the tool, and a file in another encoding or with binary bytes is not read as doors.
TEST(MapCheck, RefusesFilesThatAreNoRoomAtOnce) {
    ScratchDir dir;
    const std::string fifo = (dir.path() / "pipe.dat").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string toRandom = (dir.path() / "random.dat").string();
    std::filesystem::create_symlink("/dev/urandom", toRandom);
    std::string utf16 = "\xff\xfe";
    for (char c : JoinLines(GrassRoomLines()))
        utf16 += std::string{c, '\0'};
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {fifo, ": not a regular file: it is a named pipe (FIFO)"},
        {"/dev/zero", ": not a regular file: it is a character device"},
        {toRandom, ": not a regular file: it is a character device"},
        {dir.Write("utf16.dat", utf16), ": not plain text: it is saved as UTF-16"},
        {dir.Write("binary.dat", std::string("2.2\x01\0\x7f", 6)),
         ": not plain text: line 1 holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = RunProgram("timeout", {"10", QUILLMOOR_MAP_TOOL, "check", c.file});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.file + c.says), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("the game refuses this room"), std::string::npos) << run.output;
    }
}

TEST(MapCheck, PassesCleanRooms) {
    ScratchDir dir;
    // Blanks and a plus sign are still plain numbers, and lines past the fifteenth are not read.
    std::vector<std::string> lines = GrassRoomLines();
    lines[0] = "+2. 3 .2" + lines[0].substr(5);
    lines.push_back("anything at all");
    for (const std::string& file :
         {dir.Write("clean.dat", JoinLines(lines)), SourceFile("assets/Room1.dat"),
          SourceFile("assets/Room2.dat")}) {
        const ToolRun run = RunMapTool({"check", file});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, file + ": ok\n");
    }
}

TEST(MapTool, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"draw", "a.dat"},
        {"check"},
        {"check", "a.dat", "b.dat"},
        {"render", "a.dat"},
        {"render", "a.dat", "a.png", "--tiles"},
        {"check", "--fast", "a.dat"},
    };
    for (const auto& args : calls) {
        const ToolRun run = RunMapTool(args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace quillmoor::maptest
