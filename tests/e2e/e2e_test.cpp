// The player's first seconds, in a real X server: the title window opens, a double-click on its
// background starts the game, the map view shows the first frame of the shipped Room1.dat, and
// Escape ends the program with status 0; the same for rooms given with --rooms, and the command
// line. And a key held while another program takes the focus.
// QUILLMOOR_E2E_PROGRAM names another program to test the same way, such as the installed
// /usr/games/quillmoor.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <vector>

#include "system_text.h"
#include "x_display.h"

namespace quillmoor::testing {
namespace {

// The program under test: the one just built, unless the environment names another.
QString Program() {
    const QString named = qEnvironmentVariable("QUILLMOOR_E2E_PROGRAM");
    return named.isEmpty() ? QStringLiteral(QUILLMOOR_EXE) : named;
}

// The value of `key` in the menu entry that the build makes (and the package installs).
QString DesktopEntry(const QString& key) {
    QFile entry(QStringLiteral(QUILLMOOR_BUILD_DIR "/data/org.quillmoor.Quillmoor.desktop"));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    }
    return {};
}

// The sizes of the icons in an _NET_WM_ICON that xprop printed as numbers ("w, h, w * h ARGB
// pixels" after one another), each only when its pixels are those of the menu icon of that size
// that the build makes; "none" for an icon that differs.
std::string MatchingIconSizes(const QString& property) {
    const QStringList values =
        property.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList sizes;
    for (qsizetype at = 0; at + 2 <= values.size();) {
        const int width = values[at].trimmed().toInt();
        const int height = values[at + 1].trimmed().toInt();
        at += 2;
        if (width <= 0 || height <= 0 || at + qsizetype(width) * height > values.size()) break;
        const QImage menu =
            QImage(QStringLiteral(QUILLMOOR_BUILD_DIR "/icons/hicolor/%1x%1/apps/quillmoor.png")
                       .arg(width))
                .convertToFormat(QImage::Format_ARGB32);
        bool same = menu.size() == QSize(width, height);
        for (int i = 0; same && i < width * height; ++i) {
            const QRgb shown = values[at + i].trimmed().toUInt();
            const QRgb made = menu.pixel(i % width, i / width);
            same = shown == made || (qAlpha(shown) == 0 && qAlpha(made) == 0);
        }
        sizes << (same ? QString::number(width) : QStringLiteral("none"));
        at += qsizetype(width) * height;
    }
    return sizes.join(QLatin1Char(' ')).toStdString();
}

// A double-click on the title window's background, whose client area is at `title`.
void DoubleClickBackground(const QString& display, const QRect& title) {
    const QPoint background = title.topLeft() + QPoint(16, 300);
    Tool(display, QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(background.x()),
          QString::number(background.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
          QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
          QStringLiteral("1")});
}

// How many pixels of the map view of the main window at `main` differ from `expected`, once the
// screen shows it or 10 seconds have passed; on a difference both are saved as NAME-seen.png and
// NAME-expected.png in the build folder.
int FirstFrameDifference(const QString& display, const QRect& main, const QImage& expected,
                         const QString& name) {
    // The view's drawing area starts inside its border at client (2, 10).
    const QRect view(main.topLeft() + QPoint(2, 10), expected.size());
    QTemporaryDir shots;
    const QString shot = shots.filePath(QStringLiteral("screen.png"));
    QImage seen;
    QDeadlineTimer deadline(10000);
    do {
        Tool(display, QStringLiteral("import"),
             {QStringLiteral("-display"), display, QStringLiteral("-window"),
              QStringLiteral("root"), shot});
        seen = QImage(shot).copy(view).convertToFormat(QImage::Format_RGB32);
    } while (DifferentPixels(seen, expected) != 0 && !deadline.hasExpired());
    const int different = DifferentPixels(seen, expected);
    if (different != 0) {
        seen.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/%1-seen.png").arg(name));
        expected.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/%1-expected.png").arg(name));
    }
    return different;
}

// An X server whose only client is the game, such as one started for it alone, resets (here:
// ends) when its last client leaves. The game's look for an X server must not be that client,
// or its windows would have no server to open on.
TEST(EndToEnd, TheTitleWindowOpensOnAnXServerThatEndsWithItsLastClient) {
    XServer x(QStringLiteral("1280x1024x24"), {QStringLiteral("-terminate")});
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    QProcess game;
    QProcessEnvironment env = Environment(x.display());
    // The game reports its title window's first paint, so no other client needs to look.
    env.insert(QStringLiteral("QUILLMOOR_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    game.setProcessEnvironment(env);
    game.start(Program(), {});
    ASSERT_TRUE(game.waitForStarted());
    QByteArray told;
    QDeadlineTimer deadline(10000);
    while (!told.contains("first paint ") && !deadline.hasExpired() &&
           game.state() == QProcess::Running) {
        game.waitForReadyRead(100);
        told += game.readAllStandardError();
    }
    told += game.readAllStandardError();
    EXPECT_TRUE(told.contains("first paint ")) << told.toStdString();
    game.kill();
    game.waitForFinished();
}

TEST(EndToEnd, TitleDoubleClickFirstFrameEscape) {
    // The rooms the program reads: those in the folder of its real executable, past any link.
    const QString rooms = QFileInfo(QFileInfo(Program()).canonicalFilePath()).path();
    const QImage expected = ExpectedFirstFrame(QFile::encodeName(rooms).toStdString());
    ASSERT_FALSE(expected.isNull()) << "the Room1.dat beside " << Program().toStdString()
                                    << " or the pictures could not be read";
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";

    // Started from a folder of its own, so it must find its rooms by its own place.
    QTemporaryDir elsewhere;
    QProcess game;
    game.setProcessEnvironment(Environment(x.display()));
    game.setWorkingDirectory(elsewhere.path());
    game.start(Program(), {});
    ASSERT_TRUE(game.waitForStarted());

    QString titleId;
    const auto title =
        FindWindow(x.display(), QStringLiteral("Quillmoor"), QSize(405, 399), &titleId);
    ASSERT_TRUE(title) << "the title window did not come up";
    // It asks the desktop to leave it out of the task bar; the main window does not.
    const auto netWmState = [&](const QString& id) {
        return Tool(x.display(), QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    };
    EXPECT_TRUE(netWmState(titleId).contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")))
        << netWmState(titleId).toStdString();
    // A fixed frame: functions move and close only (no resize, minimise or maximise), and a
    // border, a title and the window menu but no resize handles or buttons other than close.
    const QString motif = Tool(x.display(), QStringLiteral("xprop"),
                               {QStringLiteral("-id"), titleId, QStringLiteral("_MOTIF_WM_HINTS")});
    EXPECT_TRUE(motif.contains(QLatin1String("= 0x3, 0x24, 0x1a,"))) << motif.toStdString();
    // Window managers keep a window where it asked to be when its size hints say that place was
    // chosen for it; the client area's place stays (static gravity) whatever the frame.
    const auto expectPlacedItself = [&](const QString& id, const QRect& client) {
        const QString hints = Tool(x.display(), QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")});
        EXPECT_TRUE(hints.contains(
            QStringLiteral("user specified location: %1, %2").arg(client.x()).arg(client.y())))
            << hints.toStdString();
        EXPECT_TRUE(hints.contains(QLatin1String("window gravity: Static"))) << hints.toStdString();
    };
    expectPlacedItself(titleId, *title);
    // The desktop ties each window to the menu entry, and shows the entry's icon for it.
    const auto expectOfTheMenuEntry = [&](const QString& id) {
        const auto xprop = [&](const QStringList& args) {
            return Tool(x.display(), QStringLiteral("xprop"),
                        QStringList{QStringLiteral("-id"), id} + args)
                .toStdString();
        };
        EXPECT_EQ(xprop({QStringLiteral("WM_CLASS")}),
                  "WM_CLASS(STRING) = \"quillmoor\", \"" +
                      DesktopEntry(QStringLiteral("StartupWMClass")).toStdString() + "\"\n");
        EXPECT_EQ(MatchingIconSizes(QString::fromStdString(
                      xprop({QStringLiteral("-len"), QStringLiteral("1000000"),
                             QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
                             QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")}))),
                  "16 24 32 48 64 128 256");
    };
    expectOfTheMenuEntry(titleId);
    DoubleClickBackground(x.display(), *title);

    QString mainId;
    const auto main =
        FindWindow(x.display(), QStringLiteral("Quillmoor"), QSize(559, 501), &mainId);
    ASSERT_TRUE(main) << "the main window did not come up";
    EXPECT_FALSE(netWmState(mainId).contains(QLatin1String("SKIP_TASKBAR")));
    expectPlacedItself(mainId, *main);
    expectOfTheMenuEntry(mainId);
    EXPECT_EQ(FirstFrameDifference(x.display(), *main, expected, QStringLiteral("e2e")), 0)
        << "the map view differs from the first frame; see e2e-seen.png and e2e-expected.png";

    Tool(x.display(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(game.waitForFinished(10000)) << "Escape did not end the program";
    EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game.exitCode(), 0);
}

// ---- rooms from elsewhere: quillmoor --rooms DIR ----------------------------------------------

// The room tool with `args`; its output, and its status in `status`.
QString RunMapTool(const QStringList& args, int& status) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(QUILLMOOR_MAP_TOOL), args);
    tool.waitForFinished(30000);
    status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromLocal8Bit(tool.readAll());
}

// The shipped first room with square (5, 9), in the first frame's view, turned from grass to water.
QByteArray ChangedRoom1() {
    QFile shipped(QStringLiteral(QUILLMOOR_ASSETS_DIR "/Room1.dat"));
    if (!shipped.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = shipped.readAll().split('\n');
    QList<QByteArray> fields = lines[8].split('.');
    fields[4] = "18";
    lines[8] = fields.join('.');
    return lines.join('\n');
}

// Both rooms carried to Tiled and back into `dir` by the room tool, the first one `room1`; what
// the import of the first room printed.
QString ImportPair(const QString& dir, const QByteArray& room1) {
    QTemporaryDir work;
    QFile changed(work.filePath(QStringLiteral("Room1.dat")));
    if (!changed.open(QIODevice::WriteOnly) || changed.write(room1) != room1.size()) return {};
    changed.close();
    QString told;
    for (const QString& room : {QStringLiteral("Room1"), QStringLiteral("Room2")}) {
        const QString source = room == QLatin1String("Room1")
                                   ? changed.fileName()
                                   : QStringLiteral(QUILLMOOR_ASSETS_DIR "/Room2.dat");
        const QString map = work.filePath(room + QStringLiteral(".tmx"));
        int status = -1;
        RunMapTool({QStringLiteral("export"), source, map}, status);
        if (status != 0) return {};
        const QString out = RunMapTool(
            {QStringLiteral("import"), map, dir + QLatin1Char('/') + room + ".dat"}, status);
        if (status != 0) return {};
        if (told.isEmpty()) told = out;
    }
    return told;
}

TEST(EndToEnd, RoomsOptionPlaysAnImportedPairToItsFirstFrame) {
    QTemporaryDir rooms;
    const QString told = ImportPair(rooms.path(), ChangedRoom1());
    ASSERT_FALSE(told.isEmpty()) << "the room tool could not carry the rooms to Tiled and back";
    // The tool says how to play what it wrote.
    EXPECT_TRUE(told.contains(QStringLiteral("quillmoor --rooms ") + rooms.path()))
        << told.toStdString();
    const QImage expected = ExpectedFirstFrame(QFile::encodeName(rooms.path()).toStdString());
    ASSERT_FALSE(expected.isNull());
    ASSERT_NE(DifferentPixels(expected, ExpectedFirstFrame()), 0) << "the changed square is seen";

    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    QProcess game;
    game.setProcessEnvironment(Environment(x.display()));
    game.start(Program(), {QStringLiteral("--rooms"), rooms.path()});
    ASSERT_TRUE(game.waitForStarted());
    const auto title = FindWindow(x.display(), QStringLiteral("Quillmoor"), QSize(405, 399));
    ASSERT_TRUE(title) << "the title window did not come up";
    DoubleClickBackground(x.display(), *title);
    const auto main = FindWindow(x.display(), QStringLiteral("Quillmoor"), QSize(559, 501));
    ASSERT_TRUE(main) << "the main window did not come up";
    EXPECT_EQ(FirstFrameDifference(x.display(), *main, expected, QStringLiteral("e2e-rooms")), 0)
        << "the map view is not the imported room's first frame; see e2e-rooms-seen.png";
    Tool(x.display(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(game.waitForFinished(10000)) << "Escape did not end the program";
    EXPECT_EQ(game.exitCode(), 0);
}

// A bad first room in the folder given ends the game with the reader's sentence, which names the
// file where it is and sends the player back to that folder, not to the program's.
TEST(EndToEnd, RoomsOptionEndsABadPairWithTheReadersMessage) {
    const struct {
        const char* what;
        QByteArray room1;  // empty: no Room1.dat at all
        std::string reason;
    } cases[] = {
        {"three lines", "1.1.1\r\n2.2.2\r\n3.3.3\r\n", "has only 3 lines"},
        {"a number too large", "3.99999\r\n", "has the number \"99999\" at line 1, field 2"},
        {"no first room",
         {},
         "cannot be opened (" + quillmoor::testing::SystemText(ENOENT) +
             "); put it in the folder given with --rooms and start the game again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir rooms;
        QFile::copy(QStringLiteral(QUILLMOOR_ASSETS_DIR "/Room2.dat"), rooms.filePath("Room2.dat"));
        if (!c.room1.isEmpty()) {
            QFile room1(rooms.filePath(QStringLiteral("Room1.dat")));
            ASSERT_TRUE(room1.open(QIODevice::WriteOnly));
            room1.write(c.room1);
        }
        QProcess game;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start"));
        game.setProcessEnvironment(env);
        game.start(Program(), {QStringLiteral("--rooms=") + rooms.path()});
        ASSERT_TRUE(game.waitForFinished(30000));
        EXPECT_EQ(game.exitCode(), 1);
        const std::string errors = game.readAllStandardError().toStdString();
        const std::string want =
            "The world file " + rooms.filePath("Room1.dat").toStdString() + " " + c.reason;
        EXPECT_NE(errors.find(want), std::string::npos) << errors;
        EXPECT_EQ(errors.find("beside"), std::string::npos) << errors;
    }
}

// The command line as a Debian player expects it; none of these opens a window or needs a display.
TEST(EndToEnd, CommandLine) {
    const struct {
        QStringList args;
        int status;
        const char* out;  // the start of standard output
        std::string err;  // a part of standard error
    } cases[] = {
        {{"--version"}, 0, "quillmoor " QUILLMOOR_VERSION "\n", ""},
        {{"--help"}, 0, "usage: quillmoor [--rooms DIR]\n", ""},
        {{"-h"}, 0, "usage: quillmoor [--rooms DIR]\n", ""},
        {{"--bogus"}, 2, "", "quillmoor: unknown option --bogus\nusage: quillmoor [--rooms DIR]"},
        {{"-platform", "xcb"}, 2, "", "unknown option -platform\nusage:"},
        {{"Room1.dat"}, 2, "", "unexpected argument Room1.dat\nusage:"},
        {{"--rooms"}, 2, "", "--rooms needs a folder\nusage:"},
        {{"--rooms", "/", "--rooms", "/"}, 2, "", "--rooms is given more than once"},
        {{"--rooms", "/no/such/folder"},
         1,
         "",
         "the rooms folder /no/such/folder cannot be found (" +
             quillmoor::testing::SystemText(ENOENT) + ")"},
        {{"--rooms", QUILLMOOR_ASSETS_DIR "/Room1.dat"}, 1, "", "is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess game;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        game.setProcessEnvironment(env);
        game.start(Program(), c.args);
        ASSERT_TRUE(game.waitForFinished(10000));
        EXPECT_EQ(game.exitCode(), c.status);
        const std::string out = game.readAllStandardOutput().toStdString();
        const std::string err = game.readAllStandardError().toStdString();
        EXPECT_TRUE(out.starts_with(c.out)) << out;
        if (c.status == 0) {
            EXPECT_EQ(err, "");
        }
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    // An answer that never reached its file is no success.
    for (const char* option : {"--version", "--help", "-h"}) {
        SCOPED_TRACE(std::string(option) + " > /dev/full");
        QProcess game;
        game.setStandardOutputFile(QStringLiteral("/dev/full"));
        game.start(Program(), {QString::fromLatin1(option)});
        ASSERT_TRUE(game.waitForFinished(10000));
        EXPECT_EQ(game.exitCode(), 1);
        const std::string err = game.readAllStandardError().toStdString();
        EXPECT_EQ(err, "quillmoor: cannot write to standard output: " +
                           quillmoor::testing::SystemText(ENOSPC) + "\n");
    }
}

// The map view after each movement tick of a walk to the left from the start on the shipped
// rooms, up to the tick after which the knight is blocked, composed from the pictures in assets/.
std::vector<QImage> WalkLeftFrames() {
    RecordingHost host;
    Game game(host);
    if (!game.Start(RoomsIn(QUILLMOOR_BUILD_DIR))) return {};
    game.KeyDown(key::Left);
    auto pic = [](int k) {
        return QImage(QStringLiteral(QUILLMOOR_ASSETS_DIR "/tiles/%1.bmp")
                          .arg(k, 2, 10, QLatin1Char('0')))
            .convertToFormat(QImage::Format_RGB32);
    };
    std::vector<QImage> frames;
    for (int tick = 0; tick < 30; ++tick) {
        const size_t drawn = host.frames.size();
        game.MovementTick();
        if (host.frames.size() == drawn) continue;
        frames.push_back(
            ComposeByHand(host.frames.back(), pic, 0, QSize(kViewColumns * 32, kViewRows * 32)));
        if (frames.size() > 1 && DifferentPixels(frames.back(), frames[frames.size() - 2]) == 0) {
            frames.pop_back();  // blocked
            break;
        }
    }
    return frames;
}

// A key held on the map view while another program takes the keyboard focus is let go: its
// key-up goes to that program, and the knight stands still on the screen until the player is back.
TEST(EndToEnd, AKeyHeldWhileAnotherProgramTakesTheFocusIsLetGo) {
    // An Xvfb resets when its last client leaves; xmessage, unlike the game, does not try again
    // when its connection meets such a reset (xdotool's searches come and go meanwhile), and its
    // window would never come up.
    XServer x(QStringLiteral("1280x1024x24"), {QStringLiteral("-noreset")});
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";
    const QString& display = x.display();
    auto xdotool = [&](const QStringList& args) {
        return Tool(display, QStringLiteral("xdotool"), args);
    };
    QProcess other;
    other.setProcessEnvironment(Environment(display));
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-geometry"), QStringLiteral("+900+900"), QStringLiteral("other")});
    ASSERT_TRUE(other.waitForStarted()) << "xmessage could not be started";
    QString otherId;
    for (QDeadlineTimer deadline(10000); otherId.isEmpty() && !deadline.hasExpired();) {
        otherId = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^xmessage$")})
                      .section(QLatin1Char('\n'), 0, 0);
        if (otherId.isEmpty()) QThread::msleep(100);
    }
    ASSERT_FALSE(otherId.isEmpty()) << "the other program's window did not come up";

    QProcess game;
    game.setProcessEnvironment(Environment(display));
    game.start(Program(), {});
    ASSERT_TRUE(game.waitForStarted());
    const auto title = FindWindow(display, QStringLiteral("Quillmoor"), QSize(405, 399));
    ASSERT_TRUE(title) << "the title window did not come up";
    const QPoint background = title->topLeft() + QPoint(16, 300);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(background.x()),
             QString::number(background.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
             QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
             QStringLiteral("1")});
    const auto main = FindWindow(display, QStringLiteral("Quillmoor"), QSize(559, 501));
    ASSERT_TRUE(main) << "the main window did not come up";
    const QPoint onView = main->topLeft() + QPoint(276, 140);
    const QRect view(main->topLeft() + QPoint(2, 10), QSize(kViewColumns * 32, kViewRows * 32));
    const std::vector<QImage> walk = WalkLeftFrames();
    ASSERT_GE(walk.size(), 5u) << "the walk to the left from the start is too short to tell";
    QTemporaryDir shots;
    auto viewNow = [&] {
        const QString shot = shots.filePath(QStringLiteral("screen.png"));
        Tool(display, QStringLiteral("import"),
             {QStringLiteral("-display"), display, QStringLiteral("-window"),
              QStringLiteral("root"), shot});
        return QImage(shot).copy(view).convertToFormat(QImage::Format_RGB32);
    };

    // Left held on the view for a moment; the other program takes the focus and gets the key-up.
    xdotool({QStringLiteral("mousemove"), QString::number(onView.x()), QString::number(onView.y()),
             QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("keydown"),
             QStringLiteral("Left"), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherId,
             QStringLiteral("keyup"), QStringLiteral("Left")});
    // A second later the knight stands a step or two along his way, never at its end.
    QThread::msleep(1000);
    const QImage seen = viewNow();
    size_t steps = walk.size();
    for (size_t i = 0; i < walk.size(); ++i) {
        if (DifferentPixels(seen, walk[i]) == 0) steps = i;
    }
    ASSERT_LT(steps, walk.size()) << "the view shows no frame of the walk to the left";
    EXPECT_LE(steps, walk.size() - 3) << "the knight walked on to the end with no key held";
    QThread::msleep(500);
    EXPECT_EQ(DifferentPixels(viewNow(), seen), 0) << "the knight walked on with no key held";

    // Back on the view, Escape still ends the game.
    xdotool({QStringLiteral("mousemove"), QString::number(onView.x()), QString::number(onView.y()),
             QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"),
             QStringLiteral("Escape")});
    EXPECT_TRUE(game.waitForFinished(10000)) << "Escape did not end the program";
    EXPECT_EQ(game.exitCode(), 0);
    if (game.state() != QProcess::NotRunning) game.kill();
    other.kill();
    other.waitForFinished();
}

}  // namespace
}  // namespace quillmoor::testing
