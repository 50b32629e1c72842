// The real program on a Wayland desktop, in Weston's headless compositor. With XWayland the game
// runs on X11: the title window comes up centred with a close button only, a double-click on its
// background brings up the main window centred with the game's first frame, and Escape ends the
// program. Without XWayland the game runs on native Wayland, where the compositor places the
// windows: the title window's bar has a close button only, and the main window's has minimise and
// maximise buttons over the first frame. Each test starts a Weston of its own.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "x_display.h"

namespace quillmoor::testing {
namespace {

constexpr QSize kOutput(1024, 768);
constexpr QSize kTitleClient(405, 399);
constexpr QSize kMainClient(559, 501);

// A Weston of its own, with its own socket in its own runtime folder and its log there; ended
// when the test is done, and with the test even when the test dies.
class Compositor {
  public:
    bool up() const { return up_; }
    QString Log() const {
        QFile log(runtime_.filePath(QStringLiteral("weston.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

  protected:
    explicit Compositor(const QString& socketPrefix)
        : socket_(socketPrefix + QString::number(QCoreApplication::applicationPid())) {}
    ~Compositor() { Stop(); }
    void Stop() {
        if (compositor_.state() == QProcess::NotRunning) return;
        compositor_.terminate();
        if (!compositor_.waitForFinished(5000)) compositor_.kill();
        compositor_.waitForFinished();
    }
    // Starts weston with `args` and its socket, then waits until the socket is there and
    // `ready(log)` holds (for at most 15 seconds, or until weston ends).
    void Start(QProcessEnvironment env, QStringList args,
               const std::function<bool(const QString&)>& ready) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        compositor_.setProcessEnvironment(env);
        compositor_.setProcessChannelMode(QProcess::MergedChannels);
        compositor_.setStandardOutputFile(runtime_.filePath(QStringLiteral("weston.log")));
        // Weston, and the XWayland it starts, end with the test even when the test dies.
        compositor_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        args << QStringLiteral("--use-pixman") << QStringLiteral("--width=%1").arg(kOutput.width())
             << QStringLiteral("--height=%1").arg(kOutput.height())
             << QStringLiteral("--idle-time=0") << QStringLiteral("--socket=") + socket_;
        compositor_.start(QStringLiteral("weston"), args);
        if (!compositor_.waitForStarted()) return;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && compositor_.state() == QProcess::Running) {
            if (QFile::exists(runtime_.filePath(socket_)) && ready(Log())) {
                up_ = true;
                return;
            }
            compositor_.waitForFinished(100);
        }
    }
    // What a native client of this Weston finds, beside its own environment.
    QProcessEnvironment WaylandEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "QUILLMOOR_TEST_SCRIPT", "DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        return env;
    }

    QTemporaryDir runtime_;

  private:
    const QString socket_;
    QProcess compositor_;
    bool up_ = false;
};

// A headless Weston, optionally with XWayland on the first free X display number.
class Weston : public Compositor {
  public:
    explicit Weston(bool xwayland) : Compositor(QStringLiteral("quillmoor-")) {
        // XWayland puts its socket where every X server does; the folder may not be there yet.
        if (xwayland && !QDir(QStringLiteral("/tmp/.X11-unix")).exists()) {
            QDir().mkpath(QStringLiteral("/tmp/.X11-unix"));
            ::chmod("/tmp/.X11-unix", 01777);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        QStringList args = {QStringLiteral("--backend=headless-backend.so"),
                            QStringLiteral("--debug")};  // lets weston-screenshooter in
        if (xwayland) args << QStringLiteral("--xwayland");
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        Start(env, args, [&](const QString& log) {
            const auto match = listening.match(log);
            if (match.hasMatch()) display_ = match.captured(1);
            return !xwayland || !display_.isEmpty();
        });
    }

    // What a program started on this desktop finds: a Wayland session, and the X display if any.
    QProcessEnvironment ClientEnvironment() const {
        QProcessEnvironment env = WaylandEnvironment();
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        if (!display_.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }

    // The whole output as weston-screenshooter saves it.
    QImage Screenshot() const {
        QDir shots(runtime_.filePath(QStringLiteral("shots")));
        shots.mkpath(QStringLiteral("."));
        QProcess shooter;
        shooter.setProcessEnvironment(ClientEnvironment());
        shooter.setWorkingDirectory(shots.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(10000)) {
            shooter.kill();
            shooter.waitForFinished();
        }
        QImage shot;
        for (const QString& name : shots.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            shot = QImage(shots.filePath(name)).convertToFormat(QImage::Format_RGB32);
            shots.remove(name);
        }
        return shot;
    }

    // Screenshots until `done` holds for one, for at most ten seconds; gives the last.
    QImage ScreenshotUntil(const std::function<bool(const QImage&)>& done) const {
        QDeadlineTimer deadline(10000);
        QImage shot;
        do {
            shot = Screenshot();
            if (!shot.isNull() && done(shot)) break;
            QThread::msleep(200);
        } while (!deadline.hasExpired());
        return shot;
    }

  private:
    QString display_;
};

// Where `picture` first appears in `shot`, pixel for pixel.
std::optional<QPoint> Find(const QImage& shot, const QImage& picture) {
    const QImage corner =
        picture.copy(0, 0, std::min(picture.width(), 32), std::min(picture.height(), 32));
    const QRgb first = picture.pixel(0, 0) & 0xffffff;
    for (int y = 0; y + picture.height() <= shot.height(); ++y) {
        for (int x = 0; x + picture.width() <= shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xffffff) != first) continue;
            if (DifferentPixels(shot.copy(QRect(QPoint(x, y), corner.size())), corner) != 0)
                continue;
            if (DifferentPixels(shot.copy(QRect(QPoint(x, y), picture.size())), picture) == 0)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// A window the game puts in the middle of the screen shows its client area there, or as far
// right and down of it as the frame's border and title bar when the window manager puts the
// frame's corner at the point the window asked for (as Weston's does).
bool IsCentred(const QRect& client) {
    const QPoint centred((kOutput.width() - client.width()) / 2,
                         (kOutput.height() - client.height()) / 2);
    const QPoint off = client.topLeft() - centred;
    return off.x() >= 0 && off.x() <= 8 && off.y() >= 0 && off.y() <= 32;
}

void ExpectCentred(const QRect& client, const char* what) {
    const QPoint centred((kOutput.width() - client.width()) / 2,
                         (kOutput.height() - client.height()) / 2);
    EXPECT_TRUE(IsCentred(client))
        << what << " shows its client area at " << client.x() << "," << client.y()
        << "; centred would be " << centred.x() << "," << centred.y();
}

// How many pixels of a title bar ending at `right`, from 130 to 30 pixels left of its end (past the
// caption, short of the close button, where minimise and maximise buttons would be drawn), differ
// from the bar in the same row just left of that stretch.
int MarksBeforeClose(const QImage& shot, int right, int barTop, int barBottom) {
    int marks = 0;
    for (int y = barTop; y < barBottom; ++y) {
        const QRgb bar = shot.pixel(right - 135, y);
        for (int x = right - 130; x < right - 30; ++x)
            marks += shot.pixel(x, y) != bar;
    }
    return marks;
}

// A title bar ending at `right` with a close button only: the stretch between the caption and the
// close button is bare, and the close button is drawn.
void ExpectCloseButtonOnly(const QImage& shot, int right, int barTop, int barBottom) {
    EXPECT_EQ(MarksBeforeClose(shot, right, barTop, barBottom), 0)
        << "something is drawn between the caption and the close button";
    int dark = 0;
    for (int y = barTop; y < barBottom; ++y) {
        for (int x = right - 30; x < right; ++x)
            dark += qGray(shot.pixel(x, y)) < 96;
    }
    EXPECT_GT(dark, 10) << "no close button";
}

void SaveForLooking(const QImage& shot, const char* name) {
    shot.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/%1").arg(QLatin1String(name)));
}

// The client area of the window that shows `picture` at client `at`, as the screen shows it:
// the first screenshot where it is centred, or the last one taken. The screen is what counts:
// Weston's X window manager, when busy, may leave X's idea of a window's place at a spot of its
// own while the screen shows it where it asked to be (the pointer goes by X's idea).
std::optional<QRect> ShownCentred(Weston& weston, const QImage& picture, QPoint at, QSize client,
                                  const char* saveAs, QImage* shotOut = nullptr) {
    const QImage shot = weston.ScreenshotUntil([&](const QImage& s) {
        const auto found = Find(s, picture);
        return found && IsCentred(QRect(*found - at, client));
    });
    SaveForLooking(shot, saveAs);
    if (shotOut) *shotOut = shot;
    const auto found = Find(shot, picture);
    if (!found) return std::nullopt;
    return QRect(*found - at, client);
}

TEST(Wayland, OnXWaylandCentredFramesAndTheFirstFrame) {
    const QImage expected = ExpectedFirstFrame();
    ASSERT_FALSE(expected.isNull()) << "the shipped Room1.dat or the pictures could not be read";
    Weston weston(/*xwayland=*/true);
    ASSERT_TRUE(weston.up()) << "Weston with XWayland did not start:\n"
                             << weston.Log().toStdString();
    const QProcessEnvironment env = weston.ClientEnvironment();

    QProcess game;
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(QUILLMOOR_EXE), {});
    ASSERT_TRUE(game.waitForStarted());

    QString titleId;
    const auto title = FindWindow(env, QStringLiteral("Quillmoor"), kTitleClient, &titleId);
    ASSERT_TRUE(title) << "the title window did not come up on the X display";
    // Centred on the screen, as the princess at client (112, 272) shows.
    QImage shot;
    const auto shown = ShownCentred(weston, AssetPicture(30), QPoint(112, 272), kTitleClient,
                                    "wayland-xwayland-title.png", &shot);
    ASSERT_TRUE(shown) << "the title window is not on the screen; see wayland-xwayland-title.png";
    ExpectCentred(*shown, "the title window");
    // Weston's frame: a 27-pixel title bar over the client area.
    ExpectCloseButtonOnly(shot, shown->right() + 1, shown->top() - 22, shown->top() - 4);

    const QPoint background = title->topLeft() + QPoint(16, 300);
    // The pointer is moved with xte, which sends XTest motion: xdotool warps the pointer, and
    // XWayland without a seat (Weston's headless back end has none) crashes on a warp.
    RunTool(env, QStringLiteral("xte"),
            {QStringLiteral("mousemove %1 %2").arg(background.x()).arg(background.y())});
    RunTool(env, QStringLiteral("xdotool"),
            {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    const auto main = FindWindow(env, QStringLiteral("Quillmoor"), kMainClient);
    ASSERT_TRUE(main) << "the main window did not come up";
    // The map view's first frame, at client (2, 10), shows where the main window is.
    const auto mainShown =
        ShownCentred(weston, expected, QPoint(2, 10), kMainClient, "wayland-xwayland-main.png");
    ASSERT_TRUE(mainShown)
        << "the map view does not show the first frame; see wayland-xwayland-main.png";
    ExpectCentred(*mainShown, "the main window");

    // A busy Weston does not always hand the new window the keyboard focus (seen under load: ten
    // Escapes in ten seconds went nowhere); a player then clicks the map view, as the test does
    // after the first second.
    bool ended = false;
    for (int tries = 0; tries < 10 && !ended; ++tries) {
        if (tries == 1) {
            const QPoint map = main->topLeft() + QPoint(100, 100);
            RunTool(env, QStringLiteral("xte"),
                    {QStringLiteral("mousemove %1 %2").arg(map.x()).arg(map.y())});
            RunTool(env, QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        }
        RunTool(env, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ended = game.waitForFinished(1000);
    }
    ASSERT_TRUE(ended) << "Escape did not end the program";
    EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game.exitCode(), 0);
}

// What a game that did not come up wrote on stderr, once it has had a moment to end.
std::string Said(QProcess& game) {
    game.waitForFinished(1000);
    return game.readAllStandardError().toStdString();
}

TEST(Wayland, NativeFramesOfEachKindWhereTheCompositorPutsThem) {
    const QImage expected = ExpectedFirstFrame();
    ASSERT_FALSE(expected.isNull()) << "the shipped Room1.dat or the pictures could not be read";
    Weston weston(/*xwayland=*/false);
    ASSERT_TRUE(weston.up()) << "Weston did not start:\n" << weston.Log().toStdString();
    {
        // libwayland prints what the client asks of the compositor, its app id among it.
        QProcessEnvironment env = weston.ClientEnvironment();
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        QProcess game;
        game.setProcessEnvironment(env);
        game.start(QStringLiteral(QUILLMOOR_EXE), {});
        ASSERT_TRUE(game.waitForStarted());
        // The compositor places the window; the princess at client (112, 272) shows where.
        const QImage princess = AssetPicture(30);
        const QImage shot =
            weston.ScreenshotUntil([&](const QImage& s) { return Find(s, princess).has_value(); });
        SaveForLooking(shot, "wayland-native-title.png");
        const auto found = Find(shot, princess);
        ASSERT_TRUE(found) << "the title window did not come up; see wayland-native-title.png"
                           << "; the game wrote:\n"
                           << Said(game);
        const QPoint client = *found - QPoint(112, 272);
        ExpectCloseButtonOnly(shot, client.x() + kTitleClient.width(), client.y() - 20,
                              client.y() - 4);
        game.kill();
        game.waitForFinished();
        // The app id names the menu entry, so the desktop shows its name and icon for the game.
        EXPECT_TRUE(
            game.readAllStandardError().contains(".set_app_id(\"org.quillmoor.Quillmoor\")"));
    }

    // No input reaches a client of the headless compositor, so the game's own test hook starts
    // the game. The main window keeps Qt's decoration, with minimise and maximise buttons.
    QProcessEnvironment env = weston.ClientEnvironment();
    env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start"));
    QProcess game;
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(QUILLMOOR_EXE), {});
    ASSERT_TRUE(game.waitForStarted());
    const QImage shot =
        weston.ScreenshotUntil([&](const QImage& s) { return Find(s, expected).has_value(); });
    SaveForLooking(shot, "wayland-native-main.png");
    const auto view = Find(shot, expected);
    ASSERT_TRUE(view) << "the main window with the first frame did not come up; see "
                         "wayland-native-main.png";
    // The view's drawing area starts inside its border at client (2, 10).
    const QPoint client = *view - QPoint(2, 10);
    EXPECT_GT(
        MarksBeforeClose(shot, client.x() + kMainClient.width(), client.y() - 26, client.y() - 4),
        20)
        << "no minimise or maximise button on the main window";
    game.kill();
    game.waitForFinished();
}

// Weston drawing into a window of an Xvfb of its own (its X11 back end), which gives it a seat: a
// keyboard that xdotool types on through the X server, and with it a clipboard (the headless back
// end has neither). No panel and no on-screen keyboard cover the windows.
class WestonInX : public Compositor {
  public:
    WestonInX() : Compositor(QStringLiteral("quillmoor-x-")), x_(QStringLiteral("1280x1024x24")) {
        if (x_.display().isEmpty()) return;
        const QString ini = runtime_.filePath(QStringLiteral("weston.ini"));
        QFile config(ini);
        if (!config.open(QIODevice::WriteOnly) ||
            config.write("[shell]\npanel-position=none\n[input-method]\npath=\n") < 0)
            return;
        config.close();
        Start(Environment(x_.display()),
              {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--config=") + ini},
              [](const QString&) { return true; });
    }
    ~WestonInX() { Stop(); }  // before its X server goes
    // A native Wayland client of this Weston.
    QProcessEnvironment ClientEnvironment() const {
        QProcessEnvironment env = WaylandEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        return env;
    }
    void Keys(const QStringList& args) const {
        Tool(x_.display(), QStringLiteral("xdotool"), args);
    }
    // The X screen, and on it Weston's output at (0, 0).
    QImage Screenshot() const {
        QProcess import;
        import.setProcessEnvironment(Environment(x_.display()));
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
        if (!import.waitForFinished(10000)) {
            import.kill();
            import.waitForFinished();
        }
        return QImage::fromData(import.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

  private:
    XServer x_;
};

// wl-copy keeps what it read from its standard input in a folder of its own under /tmp, always
// there, and removes it only when it ends of itself; one that is killed leaves it behind. The
// folders that came into being while this owner ran go with it.
class WlCopyBuffersRemoved {
  public:
    WlCopyBuffersRemoved() : before_(Buffers()) {}
    ~WlCopyBuffersRemoved() {
        for (const QString& name : Buffers())
            if (!before_.contains(name)) QDir(QStringLiteral("/tmp/") + name).removeRecursively();
    }

  private:
    static QStringList Buffers() {
        return QDir(QStringLiteral("/tmp"))
            .entryList({QStringLiteral("wl-copy-buffer-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    const QStringList before_;
};

// A paste on native Wayland never waits for the program that holds the clipboard: while the game
// waits for a wl-copy stopped with SIGSTOP, or for an owner that never writes, the knight still
// turns on a held arrow key; the paste gives up after its time limit with one line on stderr. A
// text longer than the log keeps is refused whole, also with one line; a short one goes into the
// log (its pixels change) with no word.
TEST(Wayland, APasteNeverStopsTheGame) {
    const QImage expected = ExpectedFirstFrame();
    ASSERT_FALSE(expected.isNull()) << "the shipped Room1.dat or the pictures could not be read";
    enum class Owner { WlCopy, StoppedWlCopy, NeverWrites, TooMuch };
    const QString late = QStringLiteral(
        "quillmoor: the program that holds the text to paste did not hand it over in time; "
        "nothing was pasted\n");
    const QString tooLong = QStringLiteral(
        "quillmoor: the text to paste is longer than the log keeps; nothing was pasted\n");
    struct Case {
        const char* what;
        Owner owner;
        QString said;
    };
    const Case cases[] = {
        {"wl-copy with a few words", Owner::WlCopy, {}},
        {"a stopped wl-copy", Owner::StoppedWlCopy, late},
        {"an owner that never writes", Owner::NeverWrites, late},
        {"wl-copy with 5 MB", Owner::TooMuch, tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WestonInX weston;
        ASSERT_TRUE(weston.up()) << "Weston in Xvfb did not start:\n" << weston.Log().toStdString();
        const QProcessEnvironment env = weston.ClientEnvironment();
        const WlCopyBuffersRemoved buffers;  // goes after the owner has ended
        QProcess owner;
        owner.setProcessEnvironment(env);
        owner.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        if (c.owner == Owner::NeverWrites) {
            owner.start(QStringLiteral(QUILLMOOR_WL_OWNER), {});
            ASSERT_TRUE(owner.waitForReadyRead(10000)) << "the owner did not take the clipboard";
        } else {
            owner.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground")});
            ASSERT_TRUE(owner.waitForStarted());
            owner.write(c.owner == Owner::TooMuch ? QByteArray(5 << 20, 'a') : "Pasted words");
            while (owner.bytesToWrite() > 0 && owner.waitForBytesWritten(10000)) {
            }
            owner.closeWriteChannel();
            // wl-copy has the clipboard once wl-paste gets its text.
            QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired()) {
                QProcess paste;
                paste.setProcessEnvironment(env);
                paste.start(QStringLiteral("wl-paste"), {QStringLiteral("-n")});
                if (!paste.waitForFinished(10000)) paste.kill();
                paste.waitForFinished();
                if (!paste.readAllStandardOutput().isEmpty()) break;
                QThread::msleep(100);
            }
            ASSERT_FALSE(deadline.hasExpired()) << "wl-copy did not take the clipboard";
            if (c.owner == Owner::StoppedWlCopy)
                ::kill(static_cast<pid_t>(owner.processId()), SIGSTOP);
        }

        QProcessEnvironment gameEnv = env;
        gameEnv.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start"));
        QProcess game;
        game.setProcessEnvironment(gameEnv);
        game.start(QStringLiteral(QUILLMOOR_EXE), {});
        ASSERT_TRUE(game.waitForStarted());
        std::optional<QPoint> view;
        for (QDeadlineTimer deadline(15000); !view && !deadline.hasExpired();)
            view = Find(weston.Screenshot(), expected);
        ASSERT_TRUE(view) << "the main window did not come up";
        // The log, at client (0, 280) as the view's drawing area is at (2, 10).
        const QRect log(*view + QPoint(-2, 270), QSize(425, 217));
        const QImage logBefore = weston.Screenshot().copy(log);

        // Tab goes from the map view to the log and back.
        weston.Keys({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("ctrl+v"),
                     QStringLiteral("Tab"), QStringLiteral("keydown"), QStringLiteral("Right")});
        QString said;
        bool turned = false;
        bool turnedFirst = false;
        bool pasted = false;
        const auto over = [&] { return turned && (c.said.isEmpty() ? pasted : !said.isEmpty()); };
        for (QDeadlineTimer deadline(40000); !deadline.hasExpired() && !over();) {
            if (!turned || !pasted) {
                const QImage shot = weston.Screenshot();
                turned = turned ||
                         DifferentPixels(shot.copy(QRect(*view, expected.size())), expected) > 0;
                pasted = DifferentPixels(shot.copy(log), logBefore) > 0;
                said += QString::fromLocal8Bit(game.readAllStandardError());
                turnedFirst = turnedFirst || (turned && said.isEmpty());
            }
            game.waitForReadyRead(turned ? 200 : 0);
            said += QString::fromLocal8Bit(game.readAllStandardError());
        }
        weston.Keys({QStringLiteral("keyup"), QStringLiteral("Right")});
        if (c.said == late) {
            EXPECT_TRUE(turnedFirst) << "the knight did not turn while the paste waited";
        }
        EXPECT_TRUE(turned) << "the knight never turned";
        EXPECT_EQ(pasted, c.said.isEmpty()) << "the log changed, or did not, against the paste";
        game.waitForReadyRead(500);  // a second line would follow at once
        said += QString::fromLocal8Bit(game.readAllStandardError());
        EXPECT_EQ(said.toStdString(), c.said.toStdString());

        weston.Keys({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(game.waitForFinished(10000)) << "Escape did not end the game";
        EXPECT_EQ(game.exitCode(), 0);
        if (game.state() != QProcess::NotRunning) {
            game.kill();
            game.waitForFinished();
        }
        ::kill(static_cast<pid_t>(owner.processId()), SIGCONT);
        owner.kill();
        owner.waitForFinished();
    }
}

}  // namespace
}  // namespace quillmoor::testing
