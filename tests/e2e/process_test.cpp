// The real program in a real X server under a hostile process environment: limits on memory and
// on file descriptors, screen scales out of range, a screen of 8-bit colour, and a trace of every
// file-system call over a game that writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "x_display.h"

namespace quillmoor::testing {
namespace {

struct GameRun {
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QString stderrText;
};

// Starts the program with `env`, lets `drive` play it, and waits a few seconds for its end.
GameRun RunGame(const QStringList& command, const QProcessEnvironment& env,
                const std::function<void()>& childSetup, const std::function<void()>& drive) {
    QProcess game;
    game.setProcessEnvironment(env);
    if (childSetup) game.setChildProcessModifier(childSetup);
    game.start(command.first(), command.mid(1));
    GameRun run;
    if (!game.waitForStarted()) return run;
    if (drive) drive();
    run.finished = game.waitForFinished(15000);
    if (!run.finished) {
        game.kill();
        game.waitForFinished();
    }
    run.exitStatus = game.exitStatus();
    run.exitCode = game.exitCode();
    run.stderrText = QString::fromLocal8Bit(game.readAllStandardError());
    return run;
}

// Plays the game as a player would on `display` at screen scale 1: the title window is
// double-clicked, each of `keys` is held for a moment on the map view, and Escape ends the game.
// Where a window does not come up at its size, nothing more is done.
void PlayAtScaleOne(const QString& display, std::initializer_list<const char*> keys) {
    const auto title = FindWindow(display, QStringLiteral("Quillmoor"), QSize(405, 399));
    if (!title) return;
    const QPoint background = title->topLeft() + QPoint(16, 300);
    auto xdotool = [&](const QStringList& args) { Tool(display, QStringLiteral("xdotool"), args); };
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(background.x()),
             QString::number(background.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
             QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
             QStringLiteral("1")});
    if (!FindWindow(display, QStringLiteral("Quillmoor"), QSize(559, 501))) return;
    for (const char* key : keys) {
        xdotool({QStringLiteral("keydown"), QLatin1String(key), QStringLiteral("sleep"),
                 QStringLiteral("0.4"), QStringLiteral("keyup"), QLatin1String(key)});
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

// Under a limit on memory the game either plays (here it starts and Escape ends it) or ends at
// once with its message and status 1: never a hang, never an abort or a crash. With room enough it
// plays. Too few file descriptors below the limit, whether the limit is low or the descriptors are
// taken by the program that starts the game, end it at once with its message (GLib would abort
// it); with enough it plays.
TEST(Limits, EndTheGameWithAMessageOrLetItPlayButNeverHang) {
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    QProcessEnvironment env = Environment(x.display());
    env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start,escape"));
    enum class Outcome { PlaysOrEnds, Plays, Ends };
    struct Case {
        int resource;
        rlim_t limit;  // bytes for memory
        int taken;     // descriptors the starting program leaves open for the game
        Outcome outcome;
    };
    constexpr rlim_t kMB = 1 << 20;
    const Case cases[] = {
        {RLIMIT_AS, 80 * kMB, 0, Outcome::PlaysOrEnds},
        {RLIMIT_AS, 100 * kMB, 0, Outcome::PlaysOrEnds},
        {RLIMIT_AS, 120 * kMB, 0, Outcome::PlaysOrEnds},
        {RLIMIT_AS, 160 * kMB, 0, Outcome::PlaysOrEnds},
        {RLIMIT_AS, 250 * kMB, 0, Outcome::PlaysOrEnds},
        {RLIMIT_DATA, 40 * kMB, 0, Outcome::PlaysOrEnds},
        {RLIMIT_AS, 1024 * kMB, 0, Outcome::Plays},
        {RLIMIT_NOFILE, 8, 0, Outcome::Ends},
        {RLIMIT_NOFILE, 16, 0, Outcome::Ends},
        {RLIMIT_NOFILE, 48, 24, Outcome::Ends},
        {RLIMIT_NOFILE, 48, 0, Outcome::Plays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource == RLIMIT_NOFILE
                         ? "ulimit -n " + std::to_string(c.limit) + ", " + std::to_string(c.taken) +
                               " taken"
                         : (c.resource == RLIMIT_AS ? "ulimit -v " : "ulimit -d ") +
                               std::to_string(c.limit / kMB) + " MB");
        const GameRun run = RunGame(
            {QStringLiteral(QUILLMOOR_EXE)}, env,
            [c] {
                for (int i = 0; i < c.taken; ++i)  // the lowest free numbers, none replaced
                    fcntl(STDERR_FILENO, F_DUPFD, 3);
                const rlimit limit{c.limit, c.limit};
                setrlimit(c.resource, &limit);
            },
            nullptr);
        ASSERT_TRUE(run.finished) << "the program hangs";
        ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.stderrText.toStdString();
        if (c.outcome == Outcome::Plays ||
            (c.outcome == Outcome::PlaysOrEnds && run.exitCode == 0)) {
            EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        } else {
            EXPECT_EQ(run.exitCode, 1);
            // Under a limit on memory, Qt may have warned before the game's own line.
            const QString line = c.resource == RLIMIT_NOFILE
                                     ? QStringLiteral(
                                           "too few file descriptors: the limit "
                                           "(ulimit -n) of %1 ")
                                           .arg(c.limit)
                                     : QString();
            EXPECT_TRUE(run.stderrText.contains(QRegularExpression(
                QStringLiteral("^quillmoor: ") + QRegularExpression::escape(line),
                QRegularExpression::MultilineOption)))
                << run.stderrText.toStdString();
        }
    }
}

// A screen scale or font resolution that no real screen has (QT_SCALE_FACTOR or a factor of
// QT_SCREEN_SCALE_FACTORS outside 0.25 to 8, alone or multiplied, a QT_FONT_DPI outside 24 to 768,
// or a value that is no number) is dropped with one line on stderr, and the game plays at the
// screen's scale (here 1), instead of windows too small to map, too large for any screen, or none
// at all and no word.
TEST(ScaleFactor, OneOutOfRangeIsDroppedWithALineAndTheGamePlaysAtTheScreensScale) {
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    struct Case {
        QStringList set;  // NAME=VALUE
        const char* dropped;
    };
    const Case cases[] = {
        {{"QT_SCALE_FACTOR=0"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=1e9"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=1e-9"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=nan"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=inf"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=-1"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=100"}, "QT_SCALE_FACTOR"},
        {{"QT_SCALE_FACTOR=big"}, "QT_SCALE_FACTOR"},
        {{"QT_SCREEN_SCALE_FACTORS=1e9"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_SCREEN_SCALE_FACTORS=40"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_SCREEN_SCALE_FACTORS=1;0.01"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_SCREEN_SCALE_FACTORS=screen=1e9"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_SCREEN_SCALE_FACTORS=two"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_SCALE_FACTOR=4", "QT_SCREEN_SCALE_FACTORS=4"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_SCALE_FACTOR=0.5", "QT_SCREEN_SCALE_FACTORS=1;0.25"}, "QT_SCREEN_SCALE_FACTORS"},
        {{"QT_FONT_DPI=100000"}, "QT_FONT_DPI"},
        {{"QT_FONT_DPI=1"}, "QT_FONT_DPI"},
        {{"QT_FONT_DPI=-96"}, "QT_FONT_DPI"},
        {{"QT_FONT_DPI=96.5"}, "QT_FONT_DPI"},
        {{"QT_SCALE_FACTOR=2", "QT_FONT_DPI=768"}, "QT_FONT_DPI"},
        {{"QT_FONT_DPI=384", "QT_SCREEN_SCALE_FACTORS=4"}, "QT_SCREEN_SCALE_FACTORS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.join(QLatin1Char(' ')).toStdString());
        QProcessEnvironment env = Environment(x.display());
        for (const QString& set : c.set)
            env.insert(set.section(QLatin1Char('='), 0, 0), set.section(QLatin1Char('='), 1));
        const GameRun run = RunGame({QStringLiteral(QUILLMOOR_EXE)}, env, nullptr,
                                    [&] { PlayAtScaleOne(x.display(), {}); });
        ASSERT_TRUE(run.finished) << "the game did not play at scale 1 to its end on Escape";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        const QStringList lines = run.stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 1) << run.stderrText.toStdString();
        const QString value = env.value(QLatin1String(c.dropped));
        EXPECT_TRUE(run.stderrText.startsWith(
            QStringLiteral("quillmoor: %1=%2 is ignored").arg(QLatin1String(c.dropped), value)))
            << run.stderrText.toStdString();
    }
}

// Started with standard streams closed (2>&- and the like), the game opens them on /dev/null
// before it opens anything else: its messages, those before the first connection to the display
// and Qt's after it, go there, and never into a file or the X connection that would otherwise
// have taken the number. strace shows what each write to descriptor 2 went to.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullBeforeAnythingElse) {
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    QProcessEnvironment env = Environment(x.display());
    env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start,escape"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("big"));  // our own line first
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=true"));  // then Qt's
    const std::vector<int> closings[] = {{2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        std::string what = "closed:";
        for (const int fd : closed)
            what += " " + std::to_string(fd);
        SCOPED_TRACE(what);
        QTemporaryDir traces;
        ASSERT_TRUE(traces.isValid());
        const QString trace = traces.filePath(QStringLiteral("t"));
        const GameRun run = RunGame(
            {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-y"),
             QStringLiteral("-e"), QStringLiteral("trace=write"), QStringLiteral("-o"), trace,
             QStringLiteral(QUILLMOOR_EXE)},
            env,
            [closed] {
                for (const int fd : closed)
                    ::close(fd);
            },
            nullptr);
        ASSERT_TRUE(run.finished) << "the game did not end on Escape";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        QFile file(trace);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no trace";
        int toNull = 0;
        QStringList elsewhere;
        static const QRegularExpression toStderr(QStringLiteral(R"(^\d+ +write\(2(<[^>]*>)?, )"));
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLocal8Bit(raw);
            const auto m = toStderr.match(line);
            if (!m.hasMatch()) continue;
            if (m.captured(1) == QLatin1String("</dev/null>")) {
                ++toNull;
            } else {
                elsewhere << line;
            }
        }
        EXPECT_EQ(elsewhere.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_GT(toNull, 1) << "neither the game's line nor Qt's went to /dev/null";
    }
}

// With a fontconfig that finds no font at all, every text would be empty boxes and nothing would
// say why: the game says so on stderr, naming the package that brings a font, and plays on.
TEST(Fonts, NoneFoundIsSaidWithThePackageThatGivesOne) {
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile file(config.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"), 0);
    file.close();
    QProcessEnvironment env = Environment(x.display());
    env.insert(QStringLiteral("FONTCONFIG_FILE"), file.fileName());
    env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start,escape"));
    const GameRun run = RunGame({QStringLiteral(QUILLMOOR_EXE)}, env, nullptr, nullptr);
    ASSERT_TRUE(run.finished) << "the game did not end on Escape";
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stderrText.toStdString(),
              "quillmoor: no font was found, so no text can be shown; install a font, such as "
              "Debian's package fonts-liberation (apt install fonts-liberation), or check "
              "FONTCONFIG_FILE\n");
}

// On an X screen of 8-bit colour (a palette) the windows would stay black: the game says at once
// that it needs more colour, with status 1.
TEST(PoorDisplay, AnEightBitScreenIsToldAndEndsWithStatusOne) {
    XServer x(QStringLiteral("1024x768x8"));
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    const GameRun run =
        RunGame({QStringLiteral(QUILLMOOR_EXE)}, Environment(x.display()), nullptr, nullptr);
    ASSERT_TRUE(run.finished) << "the game runs on with its windows black";
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.stderrText.toStdString(),
              "Quillmoor cannot open its windows: display " + x.display().toStdString() +
                  " shows 8-bit colour; the game needs a display of 15-bit colour or more.\n");
}

// The lines of a system-call trace (strace -ff) that made, changed or removed something in the
// file system, or opened a file for writing. Devices such as /dev/null do not count.
QStringList Writes(const QString& traceDir) {
    static const QRegularExpression changing(QStringLiteral(
        R"re(^(mkdir|mkdirat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|unlink|)re"
        R"re(unlinkat|rmdir|creat|truncate|chmod|fchmodat|chown|lchown|fchownat|utime|utimes|)re"
        R"re(utimensat|mknod|mknodat|setxattr|lsetxattr|removexattr)\(.*\)\s+=\s+0$)re"));
    static const QRegularExpression opening(
        QStringLiteral(R"re(^(open|openat|openat2)\((AT_FDCWD, )?"([^"]*)".*)re"
                       R"re((O_WRONLY|O_RDWR|O_CREAT|O_TRUNC).*\)\s+=\s+\d+)re"));
    QStringList found;
    for (const QString& name : QDir(traceDir).entryList(QDir::Files)) {
        QFile file(QDir(traceDir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLocal8Bit(raw);
            if (changing.match(line).hasMatch()) found << line;
            const auto open = opening.match(line);
            if (open.hasMatch() && !open.captured(3).startsWith(QLatin1String("/dev/"))) {
                found << line;
            }
        }
    }
    return found;
}

// The lines of the traces that start a program other than the game: a session bus started for
// the game by dbus-launch, for one, writes its address into the home folder.
QStringList OtherPrograms(const QString& traceDir) {
    QStringList found;
    for (const QString& name : QDir(traceDir).entryList(QDir::Files)) {
        QFile file(QDir(traceDir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            if (raw.startsWith("execve(") && !raw.startsWith("execve(\"" QUILLMOOR_EXE "\"")) {
                found << QString::fromLocal8Bit(raw);
            }
        }
    }
    return found;
}

// A start, some walking and Escape in environments with and without a usable runtime folder and
// without a session bus: no file or folder is made or changed, none is opened for writing, no
// other program is started, the temporary folder stays empty and Qt says nothing about it.
TEST(FileSystem, APlayedGameWritesNothing) {
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    enum class Runtime { Unset, Missing, NotPrivate };
    struct Case {
        const char* what;
        Runtime runtime;
        bool privateHome;
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR unset, a private home folder", Runtime::Unset, true},
        {"XDG_RUNTIME_DIR unset, a home folder others can read", Runtime::Unset, false},
        {"XDG_RUNTIME_DIR names a missing folder", Runtime::Missing, false},
        {"XDG_RUNTIME_DIR names a folder of mode 0755", Runtime::NotPrivate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir traces;
        QTemporaryDir tmp;
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(traces.isValid() && tmp.isValid() && home.isValid() && elsewhere.isValid());
        if (!c.privateHome) {
            ASSERT_EQ(chmod(QFile::encodeName(home.path()), 0755), 0);
        }
        const QString runtime = elsewhere.filePath(QStringLiteral("runtime"));
        if (c.runtime == Runtime::NotPrivate) {
            ASSERT_EQ(mkdir(QFile::encodeName(runtime), 0755), 0);
        }
        QProcessEnvironment env = Environment(x.display());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (c.runtime != Runtime::Unset) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        const GameRun run =
            RunGame({QStringLiteral("strace"), QStringLiteral("-ff"), QStringLiteral("-e"),
                     QStringLiteral("trace=%file"), QStringLiteral("-o"),
                     traces.filePath(QStringLiteral("t")), QStringLiteral(QUILLMOOR_EXE)},
                    env, nullptr, [&] {
                        PlayAtScaleOne(x.display(), {"Left", "Down", "Right"});
                    });
        ASSERT_TRUE(run.finished) << "the game did not end on Escape";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        EXPECT_FALSE(QDir(traces.path()).entryList(QDir::Files).isEmpty()) << "no trace";
        EXPECT_EQ(Writes(traces.path()).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(OtherPrograms(traces.path()).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "something was made in the temporary folder";
        EXPECT_TRUE(QDir(home.path()).isEmpty()) << "something was made in the home folder";
        EXPECT_FALSE(run.stderrText.contains(QLatin1String("QStandardPaths")))
            << run.stderrText.toStdString();
        if (c.runtime == Runtime::Missing) {
            EXPECT_FALSE(QFileInfo::exists(runtime));
        }
        if (c.runtime == Runtime::NotPrivate) {
            struct stat st {};
            ASSERT_EQ(stat(QFile::encodeName(runtime), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0755u) << "the folder's mode was changed";
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing
