// How long the map view's composition takes (136 tiles copied, the knight's mask ANDed and sprite
// ORed into the back buffer) against a plain memcpy of the same 544 x 256 32-bit frame. The ratio
// of the two, measured side by side in one run, is the figure to read.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstring>
#include <vector>

#include "frm_pics.h"
#include "game.h"
#include "pic_main.h"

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
    void EndProgram() override {}
    void FatalError(const std::string&) override {}
};

MapFrame FirstFrame() {
    FrameHost host;
    Game game(host);
    game.Start(QUILLMOOR_BUILD_DIR);
    game.MovementTick();
    return host.frame;
}

constexpr size_t kFrameBytes = size_t{kViewColumns} * kTilePixels * kViewRows * kTilePixels * 4;

void BM_ComposeAgainstMemcpy(benchmark::State& state) {
    frmPics pics;
    picMain view;
    const MapFrame frame = FirstFrame();
    std::vector<unsigned char> from(kFrameBytes, 0x5a), to(kFrameBytes);
    using Clock = std::chrono::steady_clock;
    Clock::duration compose{}, copy{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        view.Compose(frame, pics);
        benchmark::DoNotOptimize(view.BackBuffer().constBits());
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        compose += t1 - t0;
        copy += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["compose_us"] = std::chrono::duration<double, std::micro>(compose).count() / n;
    state.counters["memcpy_us"] = std::chrono::duration<double, std::micro>(copy).count() / n;
    state.counters["ratio"] =
        static_cast<double>(compose.count()) / static_cast<double>(copy.count());
}
BENCHMARK(BM_ComposeAgainstMemcpy)->MinTime(2.0);

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
