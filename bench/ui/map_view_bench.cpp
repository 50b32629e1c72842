// How long one new frame of the map view takes to paint (136 tiles copied, the knight's mask ANDed
// and his sprite ORed into a 549 x 261 window buffer) against a plain memcpy of the same 544 x 256
// 32-bit frame, the two measured in turn in the same loop. Each repetition warms up first; the
// figure to read is the ratio of the two medians over the repetitions, printed last.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frm_pics.h"
#include "game.h"
#include "pic_main.h"
#include "world_files.h"

namespace quillmoor {
namespace {

// The first frame of the shipped rooms, as the game asks for it.
class FrameHost : public GameHost {
  public:
    MapFrame frame;
    void AppendLog(const std::string&) override {}
    void SetLog(const std::string&) override {}
    void DrawMapView(const MapFrame& f) override { frame = f; }
    void SetInventoryCaption(int, const std::string&) override {}
    void ShowFightWindow(const FightView&) override {}
    void RefreshFightWindow(const FightView&) override {}
    void RaiseFightWindow() override {}
    void EndProgram() override {}
    void FatalError(const std::string&) override {}
};

MapFrame FirstFrame() {
    FrameHost host;
    Game game(host);
    game.Start(RoomsIn(QUILLMOOR_BUILD_DIR));
    game.MovementTick();
    return host.frame;
}

constexpr size_t kFrameBytes = size_t{kViewColumns} * kTilePixels * kViewRows * kTilePixels * 4;

void BM_ComposeAgainstMemcpy(benchmark::State& state) {
    frmPics pics;
    QImage window(picMain::kAreaWidth, picMain::kAreaHeight, QImage::Format_RGB32);
    const MapFrame frame = FirstFrame();
    std::vector<unsigned char> from(kFrameBytes, 0x5a), to(kFrameBytes);
    auto compose = [&] {
        QPainter painter(&window);  // a painter for each frame, as each paint event makes one
        picMain::Compose(painter, frame, pics);
    };
    for (int k = 0; k < 200; ++k) {  // caches, pictures and the painter's first use
        compose();
        std::memcpy(to.data(), from.data(), kFrameBytes);
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration composing{}, copying{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        compose();
        benchmark::DoNotOptimize(window.constBits());
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        composing += t1 - t0;
        copying += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["compose_us"] = std::chrono::duration<double, std::micro>(composing).count() / n;
    state.counters["memcpy_us"] = std::chrono::duration<double, std::micro>(copying).count() / n;
}
BENCHMARK(BM_ComposeAgainstMemcpy)->MinTime(1.0)->Repetitions(9)->ReportAggregatesOnly(false);

// The console report, then the ratio of the medians of the two times.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const double compose = run.counters.at("compose_us");
            const double copy = run.counters.at("memcpy_us");
            std::printf(
                "compose / memcpy, ratio of medians over %lld repetitions: %.2f "
                "(%.1f us / %.1f us)\n",
                static_cast<long long>(run.repetitions), compose / copy, compose, copy);
        }
    }
};

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    quillmoor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
