// Helpers of the room tool's tests: the tool's exit status and output, scratch folders, fixtures.
#include "map_tool_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace quillmoor::maptest {

ToolRun RunMapTool(const std::vector<std::string>& args, const RunLimits& limits) {
    return RunProgram(QUILLMOOR_MAP_TOOL, args, limits);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunLimits& limits) {
    ToolRun run;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe between fork and exec.
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (!limits.standardOutput.empty()) {
            const int file = open(limits.standardOutput.c_str(), O_WRONLY | O_CLOEXEC);
            if (file < 0 || dup2(file, 1) < 0) _exit(126);
        }
        close(out[0]);
        close(out[1]);
        if (limits.fileBytes >= 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
            const rlimit most{static_cast<rlim_t>(limits.fileBytes),
                              static_cast<rlim_t>(limits.fileBytes)};
            setrlimit(RLIMIT_FSIZE, &most);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return run;
    }
    std::array<char, 4096> buf{};
    for (;;) {
        const ssize_t n = read(out[0], buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buf.data(), static_cast<size_t>(n));
    }
    close(out[0]);
    int raw = 0;
    rusage usage{};
    while (wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.peakMemoryKiB = usage.ru_maxrss;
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

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
