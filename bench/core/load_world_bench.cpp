// LoadWorld on two rooms, and beside each the plain reading of the same file's bytes, so the figure
// that counts is their ratio, measured in one run: these machines are too noisy for times. The
// rooms are the shipped Room1.dat and a padded room: 15 lines of 4 MiB each (the longest line a
// room may have), whose twentieth field is a tile code padded with zeros, 000...02.
//
// Every point is warmed up and repeated; the repetitions of all points are interleaved, and the
// ratios are those of the medians. Beside each ratio stand the lowest, middle and highest of the
// ratios of single repetitions (the n-th of one point against the n-th of the other), which show
// the noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "world_files.h"

namespace {

constexpr int kRepetitions = 11;
constexpr double kWarmUpSeconds = 0.2;
constexpr size_t kPaddedLineBytes = 4u << 20;

struct RoomFile {
    std::string path;
    std::string text;
};
RoomFile g_shipped;
RoomFile g_padded;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Nineteen grass squares, then a twentieth field of zeros that still reads as 2.
std::string PaddedRoomText() {
    std::string line;
    for (int column = 1; column < quillmoor::kMapColumns; ++column)
        line += "2.";
    line += std::string(kPaddedLineBytes - line.size() - 1, '0');
    line += '2';
    std::string text;
    text.reserve(quillmoor::kMapRows * (line.size() + 2));
    for (int row = 1; row <= quillmoor::kMapRows; ++row)
        text += line + "\r\n";
    return text;
}

void BM_LoadWorld(benchmark::State& state, const RoomFile* room) {
    quillmoor::WorldGrid world{};
    for (auto _ : state) {
        auto error = quillmoor::LoadWorld(room->path, world);
        if (error) {
            state.SkipWithError(error->c_str());
            break;
        }
        benchmark::DoNotOptimize(world);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(room->text.size()));
}

// The same reading from text already in memory: what is left when the file system is taken away.
void BM_ScanWorldInMemory(benchmark::State& state, const RoomFile* room) {
    for (auto _ : state) {
        auto scan = quillmoor::ScanWorld(room->text, "Room1.dat");
        benchmark::DoNotOptimize(scan);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(room->text.size()));
}

// The floor under any reader: open the file, take all its bytes through one buffer, close it.
size_t ReadAll(const std::string& path) {
    static char buffer[64 * 1024];
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        benchmark::DoNotOptimize(buffer);
        total += static_cast<size_t>(n);
    }
    close(fd);
    return total;
}

void BM_ReadFileBytes(benchmark::State& state, const RoomFile* room) {
    for (auto _ : state) {
        if (ReadAll(room->path) != room->text.size()) {
            state.SkipWithError("the file could not be read whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(room->text.size()));
}

void Register(const char* name, void (*fn)(benchmark::State&, const RoomFile*),
              const RoomFile* room) {
    benchmark::RegisterBenchmark(name, fn, room)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUpSeconds)
        ->Repetitions(kRepetitions);
}

// Shows each point's aggregates as usual and keeps its median time per iteration and the time of
// each repetition for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
                if (run.aggregate_name == "median") medians[name] = run.GetAdjustedRealTime();
            } else if (!run.error_occurred) {
                auto& times = repetitions[name];
                const auto at = static_cast<size_t>(std::max<int64_t>(run.repetition_index, 0));
                if (times.size() <= at) times.resize(at + 1);
                times[at] = run.GetAdjustedRealTime();
            }
        }
        if (!aggregates.empty()) ConsoleReporter::ReportRuns(aggregates);
    }
    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> repetitions;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintRatio(const MedianReporter& reporter, const std::string& what, const std::string& room,
                size_t bytes) {
    const auto& m = reporter.medians;
    const auto load = m.find(what + "/" + room);
    const auto read = m.find("ReadFileBytes/" + room);
    if (load == m.end() || read == m.end() || read->second <= 0) return;
    const std::vector<double>& a = reporter.repetitions.at(load->first);
    const std::vector<double>& b = reporter.repetitions.at(read->first);
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    }
    if (ratios.empty()) return;
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "%-22s %-8s %10zu bytes: %6.2fx the plain read (medians of %d; single repetitions low / "
        "median / high %.2f / %.2f / %.2f)\n",
        what.c_str(), room.c_str(), bytes, load->second / read->second, kRepetitions, *low,
        Median(ratios), *high);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "quillmoor-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("cannot make a temporary folder");
        return 1;
    }
    g_shipped.text = FileText(QUILLMOOR_SOURCE_DIR "/assets/Room1.dat");
    if (g_shipped.text.empty()) {
        std::fprintf(stderr, "cannot read %s\n", QUILLMOOR_SOURCE_DIR "/assets/Room1.dat");
        return 1;
    }
    g_shipped.path = folder + "/Room1.dat";
    std::ofstream(g_shipped.path, std::ios::binary) << g_shipped.text;
    g_padded.text = PaddedRoomText();
    g_padded.path = folder + "/Padded.dat";
    std::ofstream(g_padded.path, std::ios::binary) << g_padded.text;

    Register("LoadWorld/shipped", BM_LoadWorld, &g_shipped);
    Register("ScanWorldInMemory/shipped", BM_ScanWorldInMemory, &g_shipped);
    Register("ReadFileBytes/shipped", BM_ReadFileBytes, &g_shipped);
    Register("LoadWorld/padded", BM_LoadWorld, &g_padded);
    Register("ReadFileBytes/padded", BM_ReadFileBytes, &g_padded);

    // The repetitions of the points take turns, so a noisy moment spreads over all of them.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);

    PrintRatio(reporter, "LoadWorld", "shipped", g_shipped.text.size());
    PrintRatio(reporter, "ScanWorldInMemory", "shipped", g_shipped.text.size());
    PrintRatio(reporter, "LoadWorld", "padded", g_padded.text.size());
    return 0;
}
