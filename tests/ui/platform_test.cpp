// The platform the game asks Qt for, from the environment it is started in, and the real program
// started where there is no desktop at all, or where the display takes the connection and then
// says nothing or nonsense.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"

namespace quillmoor::testing {
namespace {

TEST(Platform, XWhereverAnXServerAnswersAndThePlayersChoiceFirst) {
    struct Case {
        const char* requested;
        bool x;
        bool wayland;
        const char* expected;  // "": no desktop to open the windows on
    };
    const Case cases[] = {
        {nullptr, true, false, "xcb;wayland"},     // an X11 desktop
        {nullptr, true, true, "xcb;wayland"},      // a Wayland desktop with XWayland
        {"", true, true, "xcb;wayland"},           // set but empty counts as not set
        {nullptr, false, true, "wayland"},         // a Wayland desktop without XWayland
        {"wayland", true, true, "wayland"},        // the player's own choice
        {"offscreen", false, false, "offscreen"},  // ... even with no desktop
        {nullptr, false, false, ""},
        // The player's list from the first platform that answers; Qt says why none does.
        {"xcb;wayland", false, true, "wayland"},
        {"wayland-egl;xcb", true, false, "xcb"},
        {"xcb;offscreen", false, false, "offscreen"},
        {"xcb;wayland", false, false, "xcb;wayland"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.requested ? c.requested : "-") << " x=" << c.x
                                          << " wayland=" << c.wayland);
        EXPECT_EQ(PlatformFor(c.requested, c.x, c.wayland), QByteArray(c.expected));
    }
}

// Without a desktop Qt would abort the program; the player is told instead, with status 1.
TEST(Platform, NoDesktopIsToldAndEndsWithStatusOne) {
    QTemporaryDir runtime;  // a runtime folder with no compositor's socket in it
    // An X display number that nothing serves.
    int free = 500;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
        ++free;
    const QString noX = QStringLiteral(":%1").arg(free);
    struct Case {
        QString display;  // empty: not set
        QString wayland;
        QString told;
    };
    const Case cases[] = {
        {noX, {}, QStringLiteral("no X server answers on display %1").arg(noX)},
        {noX, QStringLiteral("wayland-9"), QStringLiteral("no X server answers")},
        {{}, QStringLiteral("wayland-9"), QStringLiteral("there is no desktop")},
        {{}, {}, QStringLiteral("there is no desktop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.toStdString() + " " + c.wayland.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (!c.display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), c.display);
        if (!c.wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), c.wayland);
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(QUILLMOOR_EXE), {});
        ASSERT_TRUE(run.waitForFinished(30000)) << "the program did not end";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        const QString told = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_TRUE(told.startsWith(QStringLiteral("Quillmoor cannot open its windows: ")) &&
                    told.contains(c.told))
            << told.toStdString();
    }
}

// An X server that is not there at the very moment the game starts (it is resetting as its last
// client left, or starting): the game tries again for a moment and opens its title window there.
TEST(Platform, AnXServerThatComesUpAMomentLaterIsFound) {
    int free = 640;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(free)))
        ++free;
    const QString display = QStringLiteral(":%1").arg(free);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QUILLMOOR_TEST_SCRIPT"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess game;
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(QUILLMOOR_EXE), {});
    ASSERT_TRUE(game.waitForStarted());
    QThread::msleep(300);
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {display, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted()) << "no Xvfb";
    // Still running two seconds on: it found the server and waits on its title window.
    EXPECT_FALSE(game.waitForFinished(2000))
        << QString::fromLocal8Bit(game.readAllStandardError()).toStdString();
    game.kill();
    game.waitForFinished();
    server.terminate();
    server.waitForFinished();
}

// A listener where a display should be: it takes every connection, sends `reply` (maybe nothing)
// and then stays silent, keeping the connection open, until it is destroyed.
class FalseDisplay {
  public:
    // On a free X display number of the local machine, claimed with the X servers' own lock file.
    static std::unique_ptr<FalseDisplay> UnixX(const std::string& reply) {
        // The folder of the X servers' sockets, made as they make it when it is not there yet.
        if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);
        for (int n = 700; n < 800; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            const std::string pid = std::to_string(::getpid()) + "\n";
            const bool written = ::write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
            ::close(fd);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            ::unlink(socket.c_str());
            auto made = std::unique_ptr<FalseDisplay>(new FalseDisplay(reply));
            made->files_ = {lock, socket};
            if (written && made->ListenAt(socket)) {
                made->name_ = ":" + std::to_string(n);
                return made;
            }
        }
        return nullptr;
    }
    // On a free X display number over TCP on 127.0.0.1 (port 6000 and the number).
    static std::unique_ptr<FalseDisplay> TcpX(const std::string& reply) {
        for (int n = 300; n < 400; ++n) {
            auto made = std::unique_ptr<FalseDisplay>(new FalseDisplay(reply));
            made->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(made->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
                    0 &&
                made->Listen()) {
                made->name_ = "127.0.0.1:" + std::to_string(n);
                return made;
            }
        }
        return nullptr;
    }
    // A Wayland socket at `path`.
    static std::unique_ptr<FalseDisplay> Wayland(const std::string& path) {
        auto made = std::unique_ptr<FalseDisplay>(new FalseDisplay({}));
        made->files_ = {path};
        if (!made->ListenAt(path)) return nullptr;
        made->name_ = path;
        return made;
    }

    ~FalseDisplay() {
        if (stop_[1] >= 0) {
            char bye = 0;
            (void)!::write(stop_[1], &bye, 1);
        }
        if (thread_.joinable()) thread_.join();
        for (int fd : accepted_)
            ::close(fd);
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
        for (const std::string& file : files_)
            ::unlink(file.c_str());
    }
    const std::string& name() const { return name_; }

  private:
    explicit FalseDisplay(std::string reply) : reply_(std::move(reply)) {}

    bool ListenAt(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        return ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               Listen();
    }
    bool Listen() {
        if (::listen(listener_, 16) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return false;
        thread_ = std::thread([this] {
            pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            while (::poll(waits, 2, -1) > 0 && waits[1].revents == 0) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                accepted_.push_back(fd);
                if (reply_.empty()) continue;
                // Like a real server it answers once the client has spoken: bytes that come before
                // its own request are read by xcb as events, and the reply never as a reply.
                pollfd spoken{fd, POLLIN, 0};
                char request[4096];
                if (::poll(&spoken, 1, 10000) > 0) (void)!::recv(fd, request, sizeof request, 0);
                (void)!::write(fd, reply_.data(), reply_.size());
            }
        });
        return true;
    }

    std::string reply_;
    std::string name_;
    std::vector<std::string> files_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::vector<int> accepted_;
    std::thread thread_;
};

// The opening of an X server's setup reply that promises one screen and then ends, so that the
// screen's description would lie beyond what was sent.
std::string SetupWithNoScreen() {
    std::string reply(40, '\0');
    reply[0] = 1;                    // success
    reply[2] = 11;                   // protocol 11
    reply[6] = 8;                    // 8 more units of 4 bytes after the first 8
    reply[26] = reply[27] = '\xff';  // longest request
    reply[28] = 1;                   // one screen
    return reply;
}

// A display that takes the connection and then says nothing, or what no display says, is told by
// its name within a few seconds, with status 1: the program never waits for it.
TEST(Platform, ADisplayThatDoesNotAnswerIsToldByNameAndEndsWithStatusOne) {
    QTemporaryDir runtime;
    struct Case {
        const char* what;
        std::unique_ptr<FalseDisplay> display;
        bool wayland;
        const char* told;
        const char* platform = nullptr;  // the player's own QT_QPA_PLATFORM
    };
    Case cases[] = {
        {"silent on a local socket", FalseDisplay::UnixX({}), false, "did not answer"},
        {"silent on TCP", FalseDisplay::TcpX({}), false, "did not answer"},
        {"text that is no X", FalseDisplay::TcpX("HTTP/1.0 400 Bad Request\r\n\r\n"), false,
         "did not answer"},
        {"a setup reply cut short", FalseDisplay::TcpX(SetupWithNoScreen()), false,
         "answered, but not as an X server does"},
        {"silent, with the player's own choice of X", FalseDisplay::TcpX({}), false,
         "did not answer", "xcb"},
        {"a silent Wayland desktop",
         FalseDisplay::Wayland(runtime.filePath(QStringLiteral("wayland-silent")).toStdString()),
         true, "did not answer"},
        {"a silent Wayland desktop next in the player's list, with no X server",
         FalseDisplay::Wayland(runtime.filePath(QStringLiteral("wayland-next")).toStdString()),
         true, "did not answer", "xcb;wayland"},
    };
    QProcess runs[std::size(cases)];
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(cases[i].display) << cases[i].what << ": no listener could be made";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QLatin1String(cases[i].wayland ? "WAYLAND_DISPLAY" : "DISPLAY"),
                   QString::fromStdString(cases[i].display->name()));
        if (cases[i].platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(cases[i].platform));
        runs[i].setProcessEnvironment(env);
        runs[i].start(QStringLiteral(QUILLMOOR_EXE), {});
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        QProcess& run = runs[i];
        const bool ended =
            run.waitForFinished(static_cast<int>(std::max<qint64>(0, 30000 - clock.elapsed())));
        if (!ended) {
            run.kill();
            run.waitForFinished();
            ADD_FAILURE() << "the program still waits after 30 s";
            continue;
        }
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        const QString told = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_TRUE(told.startsWith(QStringLiteral("Quillmoor cannot open its windows: ")) &&
                    told.contains(QString::fromStdString(cases[i].display->name())) &&
                    told.contains(QLatin1String(cases[i].told)))
            << told.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor::testing
