// An X server of its own for a test or a benchmark: an Xvfb on the first free display number,
// stopped again when the object goes (other programs may run their own Xvfb at the same time);
// and running X tools such as xdotool on it.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>

namespace quillmoor::testing {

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
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when no server could be started.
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

// Runs a tool such as xdotool on the display and gives what it printed.
inline QString Tool(const QString& display, const QString& program, const QStringList& args) {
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
inline std::optional<QRect> FindWindow(const QString& display, QSize size,
                                       QString* windowId = nullptr) {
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

}  // namespace quillmoor::testing
