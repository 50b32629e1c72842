// What one "This door is locked" costs the text log at 1 KB, 64 KB and 1 MB of log: the append,
// the layout it needs and the repaint of the box on screen (offscreen). A plain text box that
// inserts at its end is measured beside it. The ratios 1 MB / 1 KB are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "log_view.h"

namespace {

const QString kLocked = "Narrator : This door is locked. You need a key.";

QString LogOf(int bytes) {
    QString text;
    while (text.size() < bytes)
        text += kLocked;
    return text;
}

template <typename Box>
void Show(Box& box) {
    QFont font("MS Sans Serif");
    font.setPointSizeF(8.25);
    box.setFont(font);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.resize(425, 217);
    box.show();
    QApplication::processEvents();
}

// The log grows by one message an iteration; it is put back to its size before it has grown by
// a twentieth (or 1 KB), outside the timing.
template <typename Box, typename Set, typename Append>
void Run(benchmark::State& state, Set set, Append append) {
    const int bytes = static_cast<int>(state.range(0));
    const QString start = LogOf(bytes);
    const int limit = bytes + std::max(1024, bytes / 20);
    auto box = std::make_unique<Box>();
    Show(*box);
    set(*box, start);
    QApplication::processEvents();
    int size = start.size();
    for (auto _ : state) {
        append(*box, kLocked);
        QApplication::processEvents();  // the repaint
        size += kLocked.size();
        if (size > limit) {
            state.PauseTiming();
            set(*box, start);
            QApplication::processEvents();
            size = start.size();
            state.ResumeTiming();
        }
    }
}

void BM_LogView(benchmark::State& state) {
    Run<quillmoor::LogView>(
        state, [](quillmoor::LogView& log, const QString& text) { log.SetLog(text); },
        [](quillmoor::LogView& log, const QString& text) { log.AppendLog(text); });
}

void BM_PlainTextEdit(benchmark::State& state) {
    Run<QPlainTextEdit>(
        state, [](QPlainTextEdit& box, const QString& text) { box.setPlainText(text); },
        [](QPlainTextEdit& box, const QString& text) {
            QTextCursor end(box.document());
            end.movePosition(QTextCursor::End);
            end.insertText(text);
        });
}

BENCHMARK(BM_LogView)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextEdit)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.2);

// Prints as usual and keeps each figure, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* name : {"BM_LogView", "BM_PlainTextEdit"}) {
            const std::string small = std::string(name) + "/1024";
            const std::string big = std::string(name) + "/1048576";
            if (times_.count(small) && times_.count(big) && times_[small] > 0) {
                std::printf("%s: 1 MB / 1 KB = %.2f\n", name, times_[big] / times_[small]);
            }
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
