// The real game in an X server of its own (Xvfb), run by hand:
//   idle     CPU of the game while the main window stands still: the game just started, no key
//            held, the spinning key out of view (it is in the top-left corner of the first room)
//   walking  CPU while the knight walks to and fro along the open row 13 of the first room, the
//            arrow keys held through xdotool as a player holds them
//   start    from starting the program to the title window's first paint, against an empty window
//            of the same size and flags (build/bench/ui/empty_window) started the same way
// CPU is the time on a core of all the game's threads (and, beside it, of the X server), in
// percent of one core and in microseconds per movement tick (ten a second). Every figure is the
// median over the repetitions, after one uncounted run of each program, the programs taking
// turns, so that a ratio compares times taken side by side. `--baseline OTHER` runs an other build
// of the game beside this one, in turn.
//
//   session_bench [--baseline PROGRAM] [--seconds 10] [--reps 3] [--starts 15] [idle|walk|start]...
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "x_display.h"

namespace quillmoor::testing {
namespace {

// Nanoseconds that all threads of process `pid` have spent on a core so far.
qint64 CpuNanoseconds(qint64 pid) {
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Program {
    QString label;
    QString path;
};

class Session {
  public:
    explicit Session(const XServer& x) : x_(x) {}

    // One measurement of `program` over `seconds` with the main window up: percent of a core for
    // the game and for the X server, or nothing when the game did not come up.
    std::optional<std::pair<double, double>> Cpu(const Program& program, bool walking,
                                                 double seconds) {
        QProcess game;
        QProcessEnvironment env = Environment(x_.display());
        env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start"));
        game.setProcessEnvironment(env);
        game.setStandardOutputFile(QProcess::nullDevice());
        game.setStandardErrorFile(QProcess::nullDevice());
        game.start(program.path, {});
        if (!game.waitForStarted() ||
            !FindWindow(x_.display(), QStringLiteral("Quillmoor"), QSize(559, 501))) {
            std::fprintf(stderr, "%s: the main window did not come up\n",
                         program.label.toLocal8Bit().constData());
            return std::nullopt;
        }
        QThread::msleep(2000);  // the start settles: pictures read, first frames drawn
        if (walking) {
            Hold(QStringLiteral("Down"), 450);  // from the start (10, 9) down to row 13
            Hold(QStringLiteral("Left"), 700);  // to column 3
        }
        const qint64 game0 = CpuNanoseconds(game.processId());
        const qint64 x0 = CpuNanoseconds(x_.processId());
        QElapsedTimer clock;
        clock.start();
        const auto span = static_cast<qint64>(seconds * 1000);
        if (walking) {
            // Nine squares each way between columns 3 and 12 of the row that is open from 1 to 13.
            for (bool right = true; clock.elapsed() < span; right = !right)
                Hold(right ? QStringLiteral("Right") : QStringLiteral("Left"), 900);
        } else {
            QThread::msleep(static_cast<unsigned long>(span));
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed());
        const double gameCpu = static_cast<double>(CpuNanoseconds(game.processId()) - game0);
        const double xCpu = static_cast<double>(CpuNanoseconds(x_.processId()) - x0);
        game.kill();
        game.waitForFinished();
        return std::make_pair(100 * gameCpu / elapsed, 100 * xCpu / elapsed);
    }

    // Milliseconds from starting `path` to its report of the first paint, or a negative number.
    double FirstPaint(const QString& path) {
        QProcess window;
        QProcessEnvironment env = Environment(x_.display());
        env.insert(QStringLiteral("QUILLMOOR_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        window.setProcessEnvironment(env);
        window.setReadChannel(QProcess::StandardError);
        const auto started = std::chrono::steady_clock::now().time_since_epoch();
        window.start(path, {});
        double ms = -1;
        QDeadlineTimer deadline(10000);
        while (ms < 0 && !deadline.hasExpired() && window.waitForReadyRead(1000)) {
            while (window.canReadLine()) {
                const QByteArray line = window.readLine().trimmed();
                if (!line.startsWith("first paint ")) continue;
                const qint64 at = line.mid(12).toLongLong();
                ms = static_cast<double>(
                         at -
                         std::chrono::duration_cast<std::chrono::nanoseconds>(started).count()) /
                     1e6;
            }
        }
        window.kill();
        window.waitForFinished();
        return ms;
    }

  private:
    void Hold(const QString& key, int ms) {
        Tool(x_.display(), QStringLiteral("xdotool"), {QStringLiteral("keydown"), key});
        QThread::msleep(static_cast<unsigned long>(ms));
        Tool(x_.display(), QStringLiteral("xdotool"), {QStringLiteral("keyup"), key});
    }

    const XServer& x_;
};

void CpuFigures(Session& session, const std::vector<Program>& programs, bool walking, int reps,
                double seconds) {
    std::map<QString, std::vector<double>> game, x;
    for (const Program& program : programs)
        session.Cpu(program, walking, 2);  // warm-up, not counted: the files in the cache
    for (int rep = 0; rep < reps; ++rep) {
        for (const Program& program : programs) {
            if (auto cpu = session.Cpu(program, walking, seconds)) {
                game[program.label].push_back(cpu->first);
                x[program.label].push_back(cpu->second);
            }
        }
    }
    const char* what = walking ? "walking" : "idle";
    const double goal = walking ? 0.6 : 0.15;
    for (const Program& program : programs) {
        const double percent = Median(game[program.label]);
        // Ten movement ticks a second: 1 % of a core is 10 ms a second, 1,000 us a tick.
        std::printf(
            "%-8s %-9s game %6.3f %% of a core (%6.1f us per tick; goal <= %.2f %%), X server "
            "%6.3f %%   [median of %zu x %.0f s]\n",
            what, program.label.toLocal8Bit().constData(), percent, percent * 1000, goal,
            Median(x[program.label]), game[program.label].size(), seconds);
    }
    if (programs.size() > 1 && Median(game[programs[1].label]) > 0) {
        std::printf("%-8s ratio of medians %s / %s: %.2f\n", what,
                    programs[0].label.toLocal8Bit().constData(),
                    programs[1].label.toLocal8Bit().constData(),
                    Median(game[programs[0].label]) / Median(game[programs[1].label]));
    }
    std::fflush(stdout);
}

void StartFigures(Session& session, const std::vector<Program>& programs, int starts) {
    std::vector<Program> all = programs;
    all.push_back({QStringLiteral("empty"), QStringLiteral(QUILLMOOR_EMPTY_WINDOW)});
    std::map<QString, std::vector<double>> ms;
    for (const Program& program : all)
        session.FirstPaint(program.path);  // warm-up, not counted
    for (int run = 0; run < starts; ++run) {
        for (const Program& program : all) {
            const double t = session.FirstPaint(program.path);
            if (t >= 0) ms[program.label].push_back(t);
        }
    }
    const double empty = Median(ms[QStringLiteral("empty")]);
    for (const Program& program : all) {
        const double median = Median(ms[program.label]);
        std::printf("start    %-9s first paint %7.1f ms (median of %zu)",
                    program.label.toLocal8Bit().constData(), median, ms[program.label].size());
        if (program.label != QLatin1String("empty") && empty > 0)
            std::printf(", %.2fx the empty window (goal <= 1.35x)", median / empty);
        std::printf("\n");
    }
    if (programs.size() > 1 && Median(ms[programs[1].label]) > 0) {
        std::printf("start    ratio of medians %s / %s: %.2f\n",
                    programs[0].label.toLocal8Bit().constData(),
                    programs[1].label.toLocal8Bit().constData(),
                    Median(ms[programs[0].label]) / Median(ms[programs[1].label]));
    }
    std::fflush(stdout);
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    using namespace quillmoor::testing;
    QCoreApplication app(argc, argv);
    std::vector<Program> programs = {{QStringLiteral("this"), QStringLiteral(QUILLMOOR_EXE)}};
    double seconds = 10;
    int reps = 3;
    int starts = 15;
    QStringList figures;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--baseline") && hasValue) {
            programs.push_back({QStringLiteral("baseline"), args[++i]});
        } else if (a == QLatin1String("--seconds") && hasValue) {
            seconds = args[++i].toDouble();
        } else if (a == QLatin1String("--reps") && hasValue) {
            reps = args[++i].toInt();
        } else if (a == QLatin1String("--starts") && hasValue) {
            starts = args[++i].toInt();
        } else if (a == QLatin1String("idle") || a == QLatin1String("walk") ||
                   a == QLatin1String("start")) {
            figures << a;
        } else {
            std::fprintf(stderr,
                         "usage: session_bench [--baseline PROGRAM] [--seconds S] [--reps N] "
                         "[--starts N] [idle|walk|start]...\n");
            return 2;
        }
    }
    if (figures.isEmpty())
        figures = {QStringLiteral("idle"), QStringLiteral("walk"), QStringLiteral("start")};
    XServer x;
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "session_bench: Xvfb could not be started\n");
        return 1;
    }
    Session session(x);
    if (figures.contains(QLatin1String("idle")))
        CpuFigures(session, programs, false, reps, seconds);
    if (figures.contains(QLatin1String("walk"))) CpuFigures(session, programs, true, reps, seconds);
    if (figures.contains(QLatin1String("start"))) StartFigures(session, programs, starts);
    return 0;
}
