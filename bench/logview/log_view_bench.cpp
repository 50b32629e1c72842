// What the text log costs as it grows, against a plain text box measured in the same run.
//
// Time: one "This door is locked" appended at 1 KB, 64 KB, 1 MB and 8 MB of log, with the layout
// it needs and the repaint of the box (offscreen). Each point is warmed up before it is timed and
// repeated; the ratios printed at the end are ratios of the medians over the repetitions.
//
// Memory: the growth of the resident set (after malloc_trim) per character held at 4 MB of log,
// for the log and for a plain text box that holds the same messages as lines; and the log's
// growth after 16 MB of appends with its size limit. Each figure is taken in a fresh copy of this
// program, the two boxes taking turns, and the medians are printed. --no-memory skips them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "log_view.h"

namespace {

const QString kLocked = "Narrator : This door is locked. You need a key.";
constexpr int kRepetitions = 5;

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

void Set(quillmoor::LogView& log, const QString& text) {
    log.SetLog(text);
}
void Set(QPlainTextEdit& box, const QString& text) {
    box.setPlainText(text);
}
void Append(quillmoor::LogView& log, const QString& text) {
    log.AppendLog(text);
}
void Append(QPlainTextEdit& box, const QString& text) {
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

// The log grows by one message an iteration; it is put back to its size before it has grown by
// a twentieth (or 1 KB), outside the timing. The log keeps its size limit, as in the game, so at
// 8 MB it holds the newest part and drops old lines now and then, inside the timing.
template <typename Box>
void Run(benchmark::State& state) {
    const int bytes = static_cast<int>(state.range(0));
    const QString start = LogOf(bytes);
    const int limit = bytes + std::max(1024, bytes / 20);
    auto box = std::make_unique<Box>();
    Show(*box);
    Set(*box, start);
    QApplication::processEvents();
    // Warm-up: the first appends after a new text lay out and paint more than later ones.
    for (int i = 0; i < 20; ++i) {
        Append(*box, kLocked);
        QApplication::processEvents();
    }
    int size = start.size() + 20 * kLocked.size();
    for (auto _ : state) {
        Append(*box, kLocked);
        QApplication::processEvents();  // the repaint
        size += kLocked.size();
        if (size > limit) {
            state.PauseTiming();
            Set(*box, start);
            QApplication::processEvents();
            size = start.size();
            state.ResumeTiming();
        }
    }
}

void BM_LogView(benchmark::State& state) {
    Run<quillmoor::LogView>(state);
}
void BM_PlainTextEdit(benchmark::State& state) {
    Run<QPlainTextEdit>(state);
}

BENCHMARK(BM_LogView)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
// A plain box lays its one paragraph out whole on each append: a second a time at 1 MB.
BENCHMARK(BM_PlainTextEdit)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.2)
    ->Repetitions(kRepetitions);

// Prints as usual and keeps the median of each point, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* big : {"1048576", "8388608"}) {
            Ratio("BM_LogView/" + std::string(big), "BM_LogView/1024");
        }
        Ratio("BM_PlainTextEdit/65536", "BM_PlainTextEdit/1024");
    }

  private:
    void Ratio(const std::string& big, const std::string& small) {
        if (medians_.count(big) && medians_.count(small) && medians_[small] > 0) {
            std::printf("append %s / %s (medians) = %.2f\n", big.c_str(), small.c_str(),
                        medians_[big] / medians_[small]);
        }
    }
    std::map<std::string, double> medians_;
};

// ---- Memory -------------------------------------------------------------------------------

long ResidentBytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

// In a fresh copy of the program: shows a box with 1 KB of messages, then fills it to `total`
// characters of messages the way the game does (a repaint every few messages) and prints the
// growth of the resident set and the characters it holds now, less those at 1 KB.
int MemoryChild(const std::string& kind, long total) {
    std::unique_ptr<QPlainTextEdit> box;
    quillmoor::LogView* log = nullptr;
    if (kind == "plain") {
        box = std::make_unique<QPlainTextEdit>();
    } else {
        auto made = std::make_unique<quillmoor::LogView>();
        log = made.get();
        if (kind == "log-unlimited") log->SetKeepAtLeast(qsizetype{1} << 30);
        box = std::move(made);
    }
    Show(*box);
    long written = 0;
    auto write = [&] {
        if (log) {
            log->AppendLog(kLocked);
        } else {
            box->appendPlainText(kLocked);  // a line each
        }
        written += kLocked.size();
    };
    auto held = [&] {
        return log ? static_cast<long>(log->Text().size())
                   : static_cast<long>(box->document()->characterCount() -
                                       box->document()->blockCount());
    };
    while (written < 1024)
        write();
    QApplication::processEvents();
    const long rss0 = ResidentBytes();
    const long held0 = held();
    for (int i = 0; written < total; ++i) {
        write();
        if (i % 10 == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    const long rss1 = ResidentBytes();
    std::printf("%ld %ld\n", rss1 - rss0, held() - held0);
    return 0;
}

struct Growth {
    double bytes = 0;
    double characters = 0;
};

Growth MeasureInChild(const char* kind, long total) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--memory-child", kind, QString::number(total)});
    child.waitForFinished(-1);
    Growth growth;
    std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &growth.bytes,
                &growth.characters);
    return growth;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void MeasureMemory() {
    const long fourMb = 4L << 20;
    std::vector<double> log;
    std::vector<double> plain;
    for (int i = 0; i < 3; ++i) {
        const Growth l = MeasureInChild("log-unlimited", fourMb);
        const Growth p = MeasureInChild("plain", fourMb);
        log.push_back(l.bytes / std::max(1.0, l.characters));
        plain.push_back(p.bytes / std::max(1.0, p.characters));
        std::printf("memory at 4 MB, run %d: log %.2f B a character, plain box %.2f B\n", i + 1,
                    log.back(), plain.back());
    }
    std::printf(
        "memory per character at 4 MB (medians): log %.2f B, plain box %.2f B, "
        "log / plain = %.2f\n",
        Median(log), Median(plain), Median(log) / std::max(0.01, Median(plain)));
    const Growth limited = MeasureInChild("log", 16L << 20);
    std::printf(
        "log after 16 MB of appends: holds %.0f characters more than at 1 KB, "
        "resident set %.1f MB more than at 1 KB\n",
        limited.characters, limited.bytes / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0) {
        return MemoryChild(argv[2], std::stol(argv[3]));
    }
    bool memory = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-memory") == 0) {
            memory = false;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (memory) MeasureMemory();
    return 0;
}
