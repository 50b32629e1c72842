// What the text log costs as it grows, against a plain text box measured in the same run.
//
// Time: one "This door is locked" appended at 1 KB, 64 KB, 1 MB and 8 MB of log, with the layout
// it needs and the repaint of the box (offscreen). Each point is warmed up before it is timed and
// repeated; the ratios printed at the end are ratios of the medians over the repetitions.
//
// The door tick: one movement tick of the knight leaning on the locked door as the game runs it
// (a 544 x 256 frame drawn beside the log, the message appended, the window painted), at 1 KB and
// 1 MiB of log, without and with a screen reader listening, and with a plain text box instead.
//
// Memory: the growth of the resident set (after malloc_trim) per character held at 4 MB of log,
// for the log and for a plain text box that holds the same messages as lines; and the log's
// growth after 16 MB of appends with its size limit, without and with a screen reader. Each figure
// is taken in a fresh copy of this program, the two boxes taking turns, and the medians are
// printed. --no-memory skips them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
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
#include <type_traits>
#include <vector>

#include "log_view.h"
#include "log_view_accessible.h"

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

// ---- The door tick --------------------------------------------------------------------------

// The map view as the game has it beside the log: a 544 x 256 frame drawn whole on every tick.
class MapBlit : public QWidget {
  public:
    MapBlit() : frame_(544, 256, QImage::Format_RGB32) {
        frame_.fill(Qt::darkGreen);
        setFixedSize(frame_.size());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, frame_);
    }

  private:
    QImage frame_;
};

// What a screen reader does on each message: asks how long the text is now, reads what came,
// and where the caret is.
struct Reader {
    QAccessibleInterface* face = nullptr;
    QAccessible::Id id = 0;
    int heard = 0;
    void Listen(QAccessibleTextInterface* text) {
        const int count = text->characterCount();
        benchmark::DoNotOptimize(text->text(std::min(heard, count), count));
        benchmark::DoNotOptimize(text->cursorPosition());
        heard = count;
    }
};

// One movement tick of the knight leaning on the locked door, as the game runs it: the map view
// drawn, the door's message put in the log, the window painted. Range 0: the log's size before;
// range 1: 1 when a screen reader listens (the log's accessible interface is made and active,
// and each message is read as it comes). The log keeps its size limit, as in the game.
template <typename Box>
void DoorTick(benchmark::State& state) {
    const int bytes = static_cast<int>(state.range(0));
    const bool reader = state.range(1) != 0;
    QWidget window;
    auto* map = new MapBlit;
    map->setParent(&window);
    auto* box = new Box;
    box->setParent(&window);
    box->move(0, 280);
    Show(*box);
    window.resize(559, 501);
    window.show();
    const QString start = LogOf(bytes);
    Set(*box, start);
    QApplication::processEvents();
    Reader listener;
    QAccessibleTextInterface* text = nullptr;
    if constexpr (std::is_same_v<Box, quillmoor::LogView>) {
        if (reader) {
            listener.face = quillmoor::NewLogViewAccessible(box);
            listener.id = QAccessible::registerAccessibleInterface(listener.face);
            text = listener.face->textInterface();
            listener.heard = text->characterCount();
        }
    }
    // Offscreen there is no screen reader to turn this on; the interface hears it as from one.
    if (reader) QAccessible::setActive(true);
    for (int i = 0; i < 20; ++i) {
        map->update();
        Append(*box, kLocked);
        QApplication::processEvents();
    }
    // Put back to its size before it has grown by a twentieth (or 1 KB), outside the timing: a
    // plain box lays its one paragraph out whole on each append.
    const int limit = bytes + std::max(1024, bytes / 20);
    int size = start.size() + 20 * kLocked.size();
    for (auto _ : state) {
        map->update();
        Append(*box, kLocked);
        if (text) listener.Listen(text);
        QApplication::processEvents();
        size += kLocked.size();
        if (size > limit) {
            state.PauseTiming();
            Set(*box, start);
            QApplication::processEvents();
            if (text) listener.heard = text->characterCount();
            size = start.size();
            state.ResumeTiming();
        }
    }
    if (listener.id) QAccessible::deleteAccessibleInterface(listener.id);
    if (reader) QAccessible::setActive(false);
}

void BM_DoorTickLogView(benchmark::State& state) {
    DoorTick<quillmoor::LogView>(state);
}
void BM_DoorTickPlainTextEdit(benchmark::State& state) {
    DoorTick<QPlainTextEdit>(state);
}

BENCHMARK(BM_DoorTickLogView)
    ->Args({1 << 10, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 10, 1})
    ->Args({1 << 20, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(kRepetitions);
// The toolkit's floor for the job: a plain box that appends the same message beside the same map.
BENCHMARK(BM_DoorTickPlainTextEdit)
    ->Args({1 << 10, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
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
        Ratio("BM_DoorTickLogView/1048576/0", "BM_DoorTickLogView/1024/0");
        Ratio("BM_DoorTickLogView/1048576/1", "BM_DoorTickLogView/1024/1");
        Ratio("BM_DoorTickLogView/1024/1", "BM_DoorTickLogView/1024/0");
        Ratio("BM_DoorTickLogView/1024/0", "BM_DoorTickPlainTextEdit/1024/0");
        Ratio("BM_DoorTickLogView/1048576/0", "BM_DoorTickPlainTextEdit/1024/0");
    }

  private:
    void Ratio(const std::string& big, const std::string& small) {
        if (medians_.count(big) && medians_.count(small) && medians_[small] > 0) {
            std::printf("%s / %s (medians) = %.2f\n", big.c_str(), small.c_str(),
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
    // As the game has it with a screen reader: the accessible interface made and listening.
    Reader listener;
    QAccessibleTextInterface* text = nullptr;
    if (kind == "log-reader") {
        listener.face = quillmoor::NewLogViewAccessible(log);
        listener.id = QAccessible::registerAccessibleInterface(listener.face);
        text = listener.face->textInterface();
        QAccessible::setActive(true);
    }
    long written = 0;
    auto write = [&] {
        if (log) {
            log->AppendLog(kLocked);
            if (text) listener.Listen(text);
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
    for (const char* kind : {"log", "log-reader"}) {
        const Growth limited = MeasureInChild(kind, 16L << 20);
        std::printf(
            "%s after 16 MB of appends: holds %.0f characters more than at 1 KB, "
            "resident set %.1f MB more than at 1 KB\n",
            kind, limited.characters, limited.bytes / 1e6);
    }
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
