// The real game in an X server of its own (Xvfb), run by hand:
//   idle     CPU of the game while the main window stands still: the game just started, no key
//            held, the spinning key out of view (it is in the top-left corner of the first room)
//   walk     CPU while the knight walks to and fro along the open row 13 of the first room, the
//            arrow keys held through xdotool as a player holds them
//   door     CPU while the knight leans on the locked door of the first room (Up held below it, so
//            that every movement tick puts the door's message in the log), in turns with walking
//            as above, and the ratio of the two
//   start    from starting the program to the title window's first paint, against an empty window
//            of the same size and flags (build/bench/ui/empty_window) and against a plain window
//            that shows the same texts and pictures (build/bench/ui/plain_window), each started
//            the same way
//   memory   resident memory (RSS) and proportional share (PSS) of the game at its title window
//            and after the main window's first frame, against the empty window after its first
//            paint
// CPU is the time on a core of all the game's threads (and, beside it, of the X server), in
// percent of one core and in microseconds per movement tick (ten a second). Every figure is the
// median over the repetitions, after one uncounted run of each program, the programs taking
// turns, so that a ratio compares times taken side by side; beside each ratio of medians stand the
// lowest, middle and highest of the ratios of the single rounds, which show the noise.
// `--baseline OTHER` runs an other build of the game beside this one, in turn.
//
//   session_bench [--baseline PROGRAM] [--seconds 10] [--reps 3] [--starts 15]
//                 [idle|walk|door|start|memory]...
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

const QSize kTitleClient(405, 399);
const QSize kMainClient(559, 501);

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

// Resident and proportional memory of process `pid` in kB.
struct Memory {
    double rss = 0;
    double pss = 0;
};
Memory MemoryOf(qint64 pid) {
    Memory m;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2) continue;
        if (f[0] == "Rss:") m.rss = f[1].toDouble();
        if (f[0] == "Pss:") m.pss = f[1].toDouble();
    }
    return m;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "lowest / middle / highest" of the values.
QByteArray Spread(const std::vector<double>& values, const char* format = "%.2f") {
    if (values.empty()) return "none";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const QByteArray f = QByteArray(format) + " / " + format + " / " + format;
    return QString::asprintf(f.constData(), *low, Median(values), *high).toLatin1();
}

// The ratios a[i] / b[i] of the rounds in which both were measured.
std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (b[i] > 0) out.push_back(a[i] / b[i]);
    }
    return out;
}

void PrintRatio(const char* what, const QString& a, const QString& b,
                const std::map<QString, std::vector<double>>& values, const char* goal = nullptr) {
    const auto ia = values.find(a);
    const auto ib = values.find(b);
    if (ia == values.end() || ib == values.end() || Median(ib->second) <= 0) return;
    std::printf(
        "%-8s %s / %s: ratio of medians %.2f%s%s; rounds low / median / high %s (n = %zu)\n", what,
        a.toLocal8Bit().constData(), b.toLocal8Bit().constData(),
        Median(ia->second) / Median(ib->second), goal ? ", goal <= " : "", goal ? goal : "",
        Spread(Ratios(ia->second, ib->second)).constData(), Ratios(ia->second, ib->second).size());
}

struct Program {
    QString label;
    QString path;
    QStringList args;
};

enum class Activity { Idle, Walk, Door };

class Session {
  public:
    explicit Session(const XServer& x) : x_(x) {}

    // One measurement of `program` over `seconds` with the main window up: percent of a core for
    // the game and for the X server, or nothing when the game did not come up.
    std::optional<std::pair<double, double>> Cpu(const Program& program, Activity activity,
                                                 double seconds) {
        QProcess game;
        if (!StartMain(program, game)) return std::nullopt;
        QThread::msleep(2000);  // the start settles: pictures read, first frames drawn
        if (activity == Activity::Walk) {
            Hold(QStringLiteral("Down"), 450);  // from the start (10, 9) down to row 13
            Hold(QStringLiteral("Left"), 700);  // to column 3
        } else if (activity == Activity::Door) {
            GoBelowTheDoor();
            Key(QStringLiteral("keydown"), QStringLiteral("Up"));
            QThread::msleep(700);  // up the path to the square below the door
        }
        const qint64 game0 = CpuNanoseconds(game.processId());
        const qint64 x0 = CpuNanoseconds(x_.processId());
        QElapsedTimer clock;
        clock.start();
        const auto span = static_cast<qint64>(seconds * 1000);
        if (activity == Activity::Walk) {
            // Nine squares each way between columns 3 and 12 of the row that is open from 1 to 13.
            for (bool right = true; clock.elapsed() < span; right = !right)
                Hold(right ? QStringLiteral("Right") : QStringLiteral("Left"), 900);
        } else {
            QThread::msleep(static_cast<unsigned long>(span));
        }
        const double elapsed = static_cast<double>(clock.nsecsElapsed());
        const double gameCpu = static_cast<double>(CpuNanoseconds(game.processId()) - game0);
        const double xCpu = static_cast<double>(CpuNanoseconds(x_.processId()) - x0);
        if (activity == Activity::Door) Key(QStringLiteral("keyup"), QStringLiteral("Up"));
        game.kill();
        game.waitForFinished();
        return std::make_pair(100 * gameCpu / elapsed, 100 * xCpu / elapsed);
    }

    // Milliseconds from starting `program` to its report of the first paint, or a negative
    // number; with `memory`, also its memory two seconds after that paint.
    double FirstPaint(const Program& program, Memory* memory = nullptr) {
        QProcess window;
        QProcessEnvironment env = Environment(x_.display());
        env.insert(QStringLiteral("QUILLMOOR_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        window.setProcessEnvironment(env);
        window.setReadChannel(QProcess::StandardError);
        const auto started = std::chrono::steady_clock::now().time_since_epoch();
        window.start(program.path, program.args);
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
        if (memory && ms >= 0) {
            QThread::msleep(2000);
            *memory = MemoryOf(window.processId());
        }
        window.kill();
        window.waitForFinished();
        return ms;
    }

    // The game's memory two seconds after the main window's first frame.
    std::optional<Memory> MainWindowMemory(const Program& program) {
        QProcess game;
        if (!StartMain(program, game)) return std::nullopt;
        QThread::msleep(2000);
        const Memory m = MemoryOf(game.processId());
        game.kill();
        game.waitForFinished();
        return m;
    }

  private:
    // Starts the game and double-clicks its title window; true once the main window is up.
    bool StartMain(const Program& program, QProcess& game) {
        QProcessEnvironment env = Environment(x_.display());
        env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start"));
        game.setProcessEnvironment(env);
        game.setStandardOutputFile(QProcess::nullDevice());
        game.setStandardErrorFile(QProcess::nullDevice());
        game.start(program.path, program.args);
        if (!game.waitForStarted() ||
            !FindWindow(x_.display(), QStringLiteral("Quillmoor"), kMainClient)) {
            std::fprintf(stderr, "%s: the main window did not come up\n",
                         program.label.toLocal8Bit().constData());
            game.kill();
            game.waitForFinished();
            return false;
        }
        return true;
    }

    // From the start (10, 9) to (14, 6), in column 14 of the door, on a way on which every run
    // but one ends against something the knight cannot pass, so that the count of ticks a key is
    // held does not matter: down to row 13, right to column 13, up to row 9; then Right and Up
    // together onto the bridge (14, 8), whose sides are water, and Right let go while he is on
    // it.
    void GoBelowTheDoor() {
        Hold(QStringLiteral("Down"), 700);
        Hold(QStringLiteral("Right"), 600);
        Hold(QStringLiteral("Up"), 700);
        Key(QStringLiteral("keydown"), QStringLiteral("Up"));
        Hold(QStringLiteral("Right"), 150);
        Key(QStringLiteral("keyup"), QStringLiteral("Up"));
    }

    void Key(const QString& action, const QString& key) {
        Tool(x_.display(), QStringLiteral("xdotool"), {action, key});
    }

    void Hold(const QString& key, int ms) {
        Key(QStringLiteral("keydown"), key);
        QThread::msleep(static_cast<unsigned long>(ms));
        Key(QStringLiteral("keyup"), key);
    }

    const XServer& x_;
};

const char* Name(Activity activity) {
    switch (activity) {
        case Activity::Idle:
            return "idle";
        case Activity::Walk:
            return "walking";
        case Activity::Door:
            return "door";
    }
    return "";
}

// CPU of each program doing each of `activities`, all in turns.
void CpuFigures(Session& session, const std::vector<Program>& programs,
                const std::vector<Activity>& activities, int reps, double seconds) {
    std::map<QString, std::vector<double>> game, x;
    auto key = [](Activity a, const Program& p) {
        return QString::fromLatin1(Name(a)) + QLatin1Char(' ') + p.label;
    };
    for (Activity a : activities) {
        for (const Program& program : programs)
            session.Cpu(program, a, 2);  // warm-up, not counted: the files in the cache
    }
    for (int rep = 0; rep < reps; ++rep) {
        for (const Program& program : programs) {
            for (Activity a : activities) {
                if (auto cpu = session.Cpu(program, a, seconds)) {
                    game[key(a, program)].push_back(cpu->first);
                    x[key(a, program)].push_back(cpu->second);
                }
            }
        }
    }
    for (Activity a : activities) {
        const double goal = a == Activity::Idle ? 0.15 : 0.6;
        for (const Program& program : programs) {
            const std::vector<double>& runs = game[key(a, program)];
            const double percent = Median(runs);
            // Ten movement ticks a second: 1 % of a core is 10 ms a second, 1,000 us a tick.
            std::printf(
                "%-8s %-9s game %6.3f %% of a core (%6.1f us per tick%s), X server %6.3f %%   "
                "[median of %zu x %.0f s; runs low / median / high %s %%]\n",
                Name(a), program.label.toLocal8Bit().constData(), percent, percent * 1000,
                a == Activity::Door
                    ? ""
                    : QString::asprintf("; goal <= %.2f %%", goal).toLatin1().constData(),
                Median(x[key(a, program)]), runs.size(), seconds, Spread(runs, "%.3f").constData());
        }
    }
    for (const Program& program : programs) {
        if (std::find(activities.begin(), activities.end(), Activity::Door) != activities.end())
            PrintRatio("door", key(Activity::Door, program), key(Activity::Walk, program), game,
                       "1.5");
    }
    if (programs.size() > 1) {
        for (Activity a : activities)
            PrintRatio(Name(a), key(a, programs[0]), key(a, programs[1]), game);
    }
    std::fflush(stdout);
}

void StartFigures(Session& session, const std::vector<Program>& programs,
                  const std::vector<Program>& yardsticks, int starts) {
    std::vector<Program> all = programs;
    all.insert(all.end(), yardsticks.begin(), yardsticks.end());
    std::map<QString, std::vector<double>> ms;
    for (const Program& program : all)
        session.FirstPaint(program);  // warm-up, not counted
    for (int run = 0; run < starts; ++run) {
        for (const Program& program : all) {
            const double t = session.FirstPaint(program);
            if (t >= 0) ms[program.label].push_back(t);
        }
    }
    for (const Program& program : all) {
        std::printf("start    %-9s first paint %7.1f ms (median of %zu; low / median / high %s)\n",
                    program.label.toLocal8Bit().constData(), Median(ms[program.label]),
                    ms[program.label].size(), Spread(ms[program.label], "%.1f").constData());
    }
    for (const Program& program : programs) {
        PrintRatio("start", program.label, QStringLiteral("empty"), ms, "1.2");
        PrintRatio("start", program.label, QStringLiteral("plain"), ms, "1.05");
    }
    if (programs.size() > 1) PrintRatio("start", programs[0].label, programs[1].label, ms);
    std::fflush(stdout);
}

void MemoryFigures(Session& session, const std::vector<Program>& programs, const Program& empty,
                   int reps) {
    std::map<QString, std::vector<double>> rss, pss;
    auto keep = [&](const QString& label, const Memory& m) {
        rss[label].push_back(m.rss);
        pss[label].push_back(m.pss);
    };
    for (int rep = 0; rep < reps; ++rep) {
        Memory m;
        if (session.FirstPaint(empty, &m) >= 0) keep(empty.label, m);
        for (const Program& program : programs) {
            if (session.FirstPaint(program, &m) >= 0)
                keep(program.label + QStringLiteral(" title"), m);
            if (auto main = session.MainWindowMemory(program))
                keep(program.label + QStringLiteral(" main"), *main);
        }
    }
    for (const auto& [label, values] : rss) {
        std::printf("memory   %-14s RSS %7.0f kB (low / median / high %s), PSS %7.0f kB (%s)\n",
                    label.toLocal8Bit().constData(), Median(values),
                    Spread(values, "%.0f").constData(), Median(pss[label]),
                    Spread(pss[label], "%.0f").constData());
    }
    for (const Program& program : programs) {
        for (const QString& at : {QStringLiteral(" title"), QStringLiteral(" main")}) {
            PrintRatio("RSS", program.label + at, empty.label, rss);
            PrintRatio("PSS", program.label + at, empty.label, pss);
        }
    }
    std::fflush(stdout);
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    using namespace quillmoor::testing;
    QCoreApplication app(argc, argv);
    std::vector<Program> programs = {{QStringLiteral("this"), QStringLiteral(QUILLMOOR_EXE), {}}};
    const Program empty{QStringLiteral("empty"), QStringLiteral(QUILLMOOR_EMPTY_WINDOW), {}};
    const Program plain{QStringLiteral("plain"),
                        QStringLiteral(QUILLMOOR_PLAIN_WINDOW),
                        {QStringLiteral(QUILLMOOR_ASSETS_DIR)}};
    double seconds = 10;
    int reps = 3;
    int starts = 15;
    QStringList figures;
    const QStringList known = {QStringLiteral("idle"), QStringLiteral("walk"),
                               QStringLiteral("door"), QStringLiteral("start"),
                               QStringLiteral("memory")};
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--baseline") && hasValue) {
            programs.push_back({QStringLiteral("baseline"), args[++i], {}});
        } else if (a == QLatin1String("--seconds") && hasValue) {
            seconds = args[++i].toDouble();
        } else if (a == QLatin1String("--reps") && hasValue) {
            reps = args[++i].toInt();
        } else if (a == QLatin1String("--starts") && hasValue) {
            starts = args[++i].toInt();
        } else if (known.contains(a)) {
            figures << a;
        } else {
            std::fprintf(stderr,
                         "usage: session_bench [--baseline PROGRAM] [--seconds S] [--reps N] "
                         "[--starts N] [idle|walk|door|start|memory]...\n");
            return 2;
        }
    }
    if (figures.isEmpty()) figures = known;
    XServer x;
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "session_bench: Xvfb could not be started\n");
        return 1;
    }
    Session session(x);
    if (figures.contains(QLatin1String("idle")))
        CpuFigures(session, programs, {Activity::Idle}, reps, seconds);
    if (figures.contains(QLatin1String("door"))) {
        CpuFigures(session, programs, {Activity::Walk, Activity::Door}, reps, seconds);
    } else if (figures.contains(QLatin1String("walk"))) {
        CpuFigures(session, programs, {Activity::Walk}, reps, seconds);
    }
    if (figures.contains(QLatin1String("start")))
        StartFigures(session, programs, {empty, plain}, starts);
    if (figures.contains(QLatin1String("memory"))) MemoryFigures(session, programs, empty, reps);
    return 0;
}
