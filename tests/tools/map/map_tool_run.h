// Running the real quillmoor-map executable from a test, and writing small room files for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::maptest {

struct ToolRun {
    int status = -1;          // the exit status
    std::string output;       // standard output and standard error together
    long peakMemoryKiB = -1;  // the most resident memory the program had at once
};

// What the program may not do: write a file larger than this many bytes (a write past it fails
// with "File too large" instead of killing the program). None when negative.
struct RunLimits {
    long long fileBytes = -1;
    // Where standard output goes instead of the pipe, such as /dev/full; the pipe when empty.
    std::string standardOutput;
};

ToolRun RunMapTool(const std::vector<std::string>& args, const RunLimits& limits = {});
// Any program found on the PATH, such as Tiled's own command-line tools.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunLimits& limits = {});

// A fresh folder for one test's files, removed when the test's object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes `text` to a file in the folder and returns its full path.
    std::string Write(const std::string& name, const std::string& text) const;

  private:
    std::filesystem::path path_;
};

// The whole of a file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& file);

// 15 lines of 20 grass squares, each line ending in CR LF: the smallest clean room.
std::vector<std::string> GrassRoomLines();
std::string JoinLines(const std::vector<std::string>& lines);

std::string SourceFile(const std::string& relative);

}  // namespace quillmoor::maptest
