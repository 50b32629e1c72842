// LoadWorld on a room of 15 lines, and beside it the plain reading of the same file's bytes, so the
// figure that counts is their ratio, measured in one run: these machines are too noisy for times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "world.h"

namespace {

std::string g_roomFile;

// A room as a room designer writes one: 15 lines of 20 codes of one or two digits.
std::string RoomText() {
    std::string text;
    for (int row = 1; row <= quillmoor::kMapRows; ++row) {
        for (int column = 1; column <= quillmoor::kMapColumns; ++column) {
            if (column > 1) text += '.';
            text += std::to_string((row * 7 + column * 3) % 57);
        }
        text += "\r\n";
    }
    return text;
}

void BM_LoadWorld(benchmark::State& state) {
    quillmoor::WorldGrid world{};
    for (auto _ : state) {
        auto error = quillmoor::LoadWorld(g_roomFile, world);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMicrosecond);

// The same reading from text already in memory: what is left when the file system is taken away.
void BM_ScanWorldInMemory(benchmark::State& state) {
    const std::string text = RoomText();
    for (auto _ : state) {
        std::istringstream in(text);
        auto scan = quillmoor::ScanWorld(in, "Room1.dat");
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_ScanWorldInMemory)->Unit(benchmark::kMicrosecond);

// The floor under any reader: open the file, take its bytes, close it.
void BM_ReadFileBytes(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(g_roomFile, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMicrosecond);

// Shows the runs as usual and keeps each one's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "quillmoor-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("cannot make a temporary folder");
        return 1;
    }
    g_roomFile = folder + "/Room1.dat";
    std::ofstream(g_roomFile, std::ios::binary) << RoomText();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);

    const auto end = reporter.times.end();
    const auto load = reporter.times.find("BM_LoadWorld");
    const auto scan = reporter.times.find("BM_ScanWorldInMemory");
    const auto bytes = reporter.times.find("BM_ReadFileBytes");
    if (load != end && bytes != end && bytes->second > 0) {
        std::cout << "LoadWorld takes " << load->second / bytes->second
                  << " times as long as reading the file's " << RoomText().size() << " bytes";
        if (scan != end) {
            std::cout << "; reading the same text from memory takes "
                      << scan->second / bytes->second << " times as long";
        }
        std::cout << ".\n";
    }
    return 0;
}
