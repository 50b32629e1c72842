// Helpers of the room tool's tests: the tool's exit status and output, scratch folders, fixtures.
#include "map_tool_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

namespace quillmoor::maptest {

namespace {

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

}  // namespace

ToolRun RunMapTool(const std::vector<std::string>& args) {
    return RunProgram(QUILLMOOR_MAP_TOOL, args);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string command = ShellQuoted(program);
    for (const std::string& a : args)
        command += " " + ShellQuoted(a);
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        run.output.append(buf.data(), n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

ScratchDir::ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quillmoor-map-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

std::vector<std::string> GrassRoomLines() {
    std::string line = "2";
    for (int j = 2; j <= 20; ++j)
        line += ".2";
    return std::vector<std::string>(15, line);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

std::string SourceFile(const std::string& relative) {
    return std::string(QUILLMOOR_SOURCE_DIR) + "/" + relative;
}

}  // namespace quillmoor::maptest
