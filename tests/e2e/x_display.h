// What the tests of the real program on a real display share: an Xvfb of their own, the X tools
// run on it (or on any X display), finding a window by its title and size, and the first frame of
// the game on the shipped rooms.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <optional>
#include <string>

#include "compose_by_hand.h"
#include "recording_host.h"
#include "world_files.h"

namespace quillmoor::testing {

// An Xvfb of its own on a free display number, which Xvfb picks and reports itself (so that two
// tests starting at once never take the same one), stopped when the test is done; `options` go
// to Xvfb as they are.
class XServer {
  public:
    explicit XServer(const QString& screen = QStringLiteral("1280x1024x24"),
                     const QStringList& options = {}) {
        server_.start(QStringLiteral("Xvfb"),
                      QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                  QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                          options);
        if (!server_.waitForStarted()) return;  // no Xvfb at all
        QByteArray number;
        QDeadlineTimer deadline(10000);
        while (!number.endsWith('\n') && !deadline.hasExpired() &&
               server_.state() == QProcess::Running) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (number.endsWith('\n'))
            display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished();
    }
    const QString& display() const { return display_; }
    qint64 processId() const { return server_.processId(); }

  private:
    QProcess server_;
    QString display_;
};

inline QProcessEnvironment Environment(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QUILLMOOR_TEST_SCRIPT"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Runs a tool such as xdotool in `env` and gives what it printed.
inline QString RunTool(const QProcessEnvironment& env, const QString& program,
                       const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// Runs a tool such as xdotool on the display and gives what it printed.
inline QString Tool(const QString& display, const QString& program, const QStringList& args) {
    return RunTool(Environment(display), program, args);
}

// The client area, in root coordinates, of the visible X window titled `title` that is `size`
// large on the X display of `env`, once it is up and has kept its place for half a second; its
// X window id goes to `windowId` if asked.
inline std::optional<QRect> FindWindow(const QProcessEnvironment& env, const QString& title,
                                       QSize size, QString* windowId = nullptr) {
    QDeadlineTimer deadline(10000);
    QRect last;
    QDeadlineTimer settled;
    while (!deadline.hasExpired()) {
        const QStringList ids =
            RunTool(env, QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            // xwininfo, not xdotool, for the place: xdotool counts a window manager's frame twice.
            QMap<QString, int> g;
            const QString info =
                RunTool(env, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            for (const QString& line : info.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList kv = line.split(QLatin1Char(':'));
                if (kv.size() == 2) g[kv[0].trimmed()] = kv[1].trimmed().toInt();
            }
            const QRect place(g.value(QStringLiteral("Absolute upper-left X")),
                              g.value(QStringLiteral("Absolute upper-left Y")),
                              g.value(QStringLiteral("Width")), g.value(QStringLiteral("Height")));
            if (place.size() != size) continue;
            // A window manager may still move its frame into place just after mapping it.
            if (place != last) {
                last = place;
                settled = QDeadlineTimer(500);
            } else if (settled.hasExpired()) {
                if (windowId) *windowId = id;
                return place;
            }
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

inline std::optional<QRect> FindWindow(const QString& display, const QString& title, QSize size,
                                       QString* windowId = nullptr) {
    return FindWindow(Environment(display), title, size, windowId);
}

// Tile picture `k` from assets/, as the game reads it.
inline QImage AssetPicture(int k) {
    return QImage(
               QStringLiteral(QUILLMOOR_ASSETS_DIR "/tiles/%1.bmp").arg(k, 2, 10, QLatin1Char('0')))
        .convertToFormat(QImage::Format_RGB32);
}

// The first frame of the game on the rooms in `roomsDir` (the shipped ones, beside the built
// program, unless told otherwise), composed from the pictures in assets/.
inline QImage ExpectedFirstFrame(const std::string& roomsDir = QUILLMOOR_BUILD_DIR) {
    RecordingHost host;
    Game game(host);
    if (!game.Start(RoomsIn(roomsDir))) return {};
    game.MovementTick();
    if (host.frames.empty()) return {};
    return ComposeByHand(host.frames.front(), AssetPicture, 0,
                         QSize(kViewColumns * 32, kViewRows * 32));
}

// How many pixels of the two pictures differ; every one when the sizes differ (no screenshot).
inline int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return b.width() * b.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
    }
    return count;
}

// A world file: 15 lines of 20 codes, the code of the square at (column, row) given by `code`.
inline QByteArray WorldFile(const std::function<int(int, int)>& code) {
    QByteArray text;
    for (int row = 1; row <= 15; ++row) {
        for (int column = 1; column <= 20; ++column) {
            text += QByteArray::number(code(column, row));
            text += column < 20 ? "." : "\n";
        }
    }
    return text;
}

#ifdef QUILLMOOR_EXE
// The built game copied into a folder of its own, beside rooms of the test's making: the program
// reads the rooms beside its real executable. `process` runs it once Start() is called.
class GameCopy {
  public:
    GameCopy(const QByteArray& room1, const QByteArray& room2) {
        const QString program = folder_.filePath(QStringLiteral("quillmoor"));
        ok_ = folder_.isValid() && QFile::copy(QStringLiteral(QUILLMOOR_EXE), program) &&
              Write(QStringLiteral("Room1.dat"), room1) &&
              Write(QStringLiteral("Room2.dat"), room2);
    }
    ~GameCopy() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // False when the folder could not be made or the game did not start.
    bool Start(const QString& display) {
        if (!ok_) return false;
        process.setProcessEnvironment(Environment(display));
        process.start(folder_.filePath(QStringLiteral("quillmoor")), {});
        return process.waitForStarted();
    }
    // Whether the game ended with status 0 within `ms` milliseconds.
    bool EndsWithStatus0(int ms = 5000) {
        return process.waitForFinished(ms) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QProcess process;

  private:
    bool Write(const QString& name, const QByteArray& text) {
        QFile file(folder_.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    QTemporaryDir folder_;
    bool ok_ = false;
};
#endif

}  // namespace quillmoor::testing
