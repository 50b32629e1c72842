// What quillmoor-map prints is its result (a link, a report, the help): when that cannot be
// written, as on a full disk, the run fails with the reason instead of ending in silence.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "map_tool_run.h"
#include "system_text.h"

namespace quillmoor::maptest {
namespace {

TEST(MapOutput, AResultThatCannotBeWrittenFailsWithTheReason) {
    ScratchDir dir;
    const std::string room1 = SourceFile("assets/Room1.dat");
    const std::string room2 = SourceFile("assets/Room2.dat");
    dir.Write("Room1.dat", ReadFile(room1));
    dir.Write("Room2.dat", ReadFile(room2));
    const std::string bad = dir.Write("bad.dat", "2.2\r\n");
    const std::string at = dir.path().string();
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"check", room1},
        {"check", bad},  // fails anyway, and its report is lost too
        {"render", room1, at + "/room.png"},
        {"export", room1, at + "/room.tmx"},
        {"import", at + "/room.tmx", at + "/Room.dat"},
        {"link", at},
        {"link", at, "--page", "https://example.org/quillmoor/"},
    };
    const std::string lost =
        "quillmoor-map: cannot write to standard output: " + testing::SystemText(ENOSPC) + "\n";
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& a : args)
            line += " " + a;
        SCOPED_TRACE(line);
        const ToolRun run = RunMapTool(args, {.standardOutput = "/dev/full"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.output.ends_with(lost)) << run.output;
    }
}

}  // namespace
}  // namespace quillmoor::maptest
