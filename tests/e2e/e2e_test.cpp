// The player's first seconds, in a real X server: the title window opens, a double-click on its
// background starts the game, the map view shows the first frame of the shipped Room1.dat, and
// Escape ends the program with status 0.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <optional>

#include "compose_by_hand.h"
#include "recording_host.h"

namespace quillmoor::testing {
namespace {

// An Xvfb of its own on the first free display number, stopped when the test is done.
class XServer {
  public:
    XServer() {
        for (int n = 90; n < 200; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                continue;
            }
            display_ = QStringLiteral(":%1").arg(n);
            server_.start(QStringLiteral("Xvfb"),
                          {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (!server_.waitForStarted()) break;  // no Xvfb at all
            QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && server_.state() == QProcess::Running &&
                   !QFile::exists(socket)) {
                server_.waitForFinished(100);
            }
            if (server_.state() == QProcess::Running && QFile::exists(socket)) return;
            server_.kill();
            server_.waitForFinished();
        }
        display_.clear();
    }
    ~XServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished();
    }
    const QString& display() const { return display_; }

  private:
    QProcess server_;
    QString display_;
};

QProcessEnvironment Environment(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QUILLMOOR_TEST_SCRIPT"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Runs a tool such as xdotool on the display and gives what it printed.
QString Tool(const QString& display, const QString& program, const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(Environment(display));
    tool.start(program, args);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// The client area of the visible window named "Quillmoor" that is `size` large, once it is up;
// its X window id goes to `windowId` if asked.
std::optional<QRect> FindWindow(const QString& display, QSize size, QString* windowId = nullptr) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QStringList ids = Tool(display, QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Quillmoor$")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            QMap<QString, int> g;
            const QString shell =
                Tool(display, QStringLiteral("xdotool"),
                     {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList kv = line.split(QLatin1Char('='));
                if (kv.size() == 2) g[kv[0]] = kv[1].toInt();
            }
            const QRect place(g.value(QStringLiteral("X")), g.value(QStringLiteral("Y")),
                              g.value(QStringLiteral("WIDTH")), g.value(QStringLiteral("HEIGHT")));
            if (place.size() != size) continue;
            if (windowId) *windowId = id;
            return place;
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

// The first frame of the game on the shipped rooms, composed from the pictures in assets/.
QImage ExpectedFirstFrame() {
    RecordingHost host;
    Game game(host);
    if (!game.Start(QUILLMOOR_BUILD_DIR)) return {};
    game.MovementTick();
    if (host.frames.empty()) return {};
    auto pic = [](int k) {
        return QImage(QStringLiteral(QUILLMOOR_ASSETS_DIR "/tiles/%1.bmp")
                          .arg(k, 2, 10, QLatin1Char('0')))
            .convertToFormat(QImage::Format_RGB32);
    };
    return ComposeByHand(host.frames.front(), pic, 0, QSize(kViewColumns * 32, kViewRows * 32));
}

// How many pixels of the two pictures differ; every one when the sizes differ (no screenshot).
int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return b.width() * b.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
    }
    return count;
}

TEST(EndToEnd, TitleDoubleClickFirstFrameEscape) {
    const QImage expected = ExpectedFirstFrame();
    ASSERT_FALSE(expected.isNull()) << "the shipped Room1.dat or the pictures could not be read";
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";

    QProcess game;
    game.setProcessEnvironment(Environment(x.display()));
    game.start(QStringLiteral(QUILLMOOR_EXE), {});
    ASSERT_TRUE(game.waitForStarted());

    QString titleId;
    const auto title = FindWindow(x.display(), QSize(405, 399), &titleId);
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
    const QPoint background = title->topLeft() + QPoint(16, 300);
    Tool(x.display(), QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(background.x()),
          QString::number(background.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
          QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
          QStringLiteral("1")});

    QString mainId;
    const auto main = FindWindow(x.display(), QSize(559, 501), &mainId);
    ASSERT_TRUE(main) << "the main window did not come up";
    EXPECT_FALSE(netWmState(mainId).contains(QLatin1String("SKIP_TASKBAR")));
    // The view's drawing area starts inside its border at client (2, 10).
    const QRect view(main->topLeft() + QPoint(2, 10), expected.size());
    QTemporaryDir shots;
    const QString shot = shots.filePath(QStringLiteral("screen.png"));
    QImage seen;
    QDeadlineTimer deadline(10000);
    do {
        Tool(x.display(), QStringLiteral("import"),
             {QStringLiteral("-display"), x.display(), QStringLiteral("-window"),
              QStringLiteral("root"), shot});
        seen = QImage(shot).copy(view).convertToFormat(QImage::Format_RGB32);
    } while (DifferentPixels(seen, expected) != 0 && !deadline.hasExpired());
    if (DifferentPixels(seen, expected) != 0) {
        seen.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/e2e-seen.png"));
        expected.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/e2e-expected.png"));
    }
    EXPECT_EQ(DifferentPixels(seen, expected), 0)
        << "the map view differs from the first frame; see e2e-seen.png and e2e-expected.png";

    Tool(x.display(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(game.waitForFinished(10000)) << "Escape did not end the program";
    EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game.exitCode(), 0);
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
