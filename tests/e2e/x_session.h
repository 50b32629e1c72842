// What the tests that run the real program in a real X server share: an Xvfb of their own, the
// environment the program runs in there, the X tools, and finding a window by its size.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <optional>

namespace quillmoor::testing {

// An Xvfb of its own on a free display number, which Xvfb picks and reports itself (so two tests
// starting at once never take the same one), stopped when the test is done.
class XServer {
  public:
    XServer() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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
