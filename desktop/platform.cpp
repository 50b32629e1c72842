// Guards against a display that would keep the game from ever showing a window: one that takes
// the connection and then says nothing, answers in another protocol, has too few colours, or is
// not there at all. Each is probed on a thread of its own before Qt connects to it.
#include "platform.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#ifdef QUILLMOOR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quillmoor {

namespace {

// How long a display may take to answer the game's first call. A working one, local or over a
// network, answers in a fraction of that; one that accepts the connection and then says nothing
// would otherwise keep the game waiting for ever, with no window and no message.
constexpr int kAnswerSeconds = 5;

// The colour depth the pictures need: below it a screen has a palette, and the windows stay black.
constexpr int kLeastDepth = 15;

bool Set(const char* value) {
    return value && *value;
}

// A call to a display that runs on a thread of its own, so that the caller waits for it no longer
// than kAnswerSeconds. A call still running then is left to run on; when it ends at last, its
// thread undoes what it made (`undo`), as nobody takes it any more.
template <typename Result>
class TimedCall {
  public:
    // `work` and `undo` run on the call's thread and touch nothing of the caller's.
    static std::optional<Result> Run(std::function<Result()> work,
                                     std::function<void(Result&)> undo) {
        auto call = std::make_shared<TimedCall>();
        call->work_ = std::move(work);
        call->undo_ = std::move(undo);
        // The probes need little stack; a small one also starts under a tight limit on memory.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, size_t{512} << 10);
        auto* handed = new std::shared_ptr<TimedCall>(call);
        pthread_t thread;
        const int failed = pthread_create(&thread, &attributes, &TimedCall::Main, handed);
        pthread_attr_destroy(&attributes);
        if (failed != 0) {  // no thread to be had: the call is made here, without the limit
            delete handed;
            return call->work_();
        }
        std::unique_lock lock(call->mutex_);
        if (!call->ended_.wait_for(lock, std::chrono::seconds(kAnswerSeconds),
                                   [&] { return call->result_.has_value(); })) {
            call->abandoned_ = true;
            return std::nullopt;
        }
        return std::move(call->result_);
    }

  private:
    static void* Main(void* handed) {
        const std::shared_ptr<TimedCall> call = *static_cast<std::shared_ptr<TimedCall>*>(handed);
        delete static_cast<std::shared_ptr<TimedCall>*>(handed);
        Result result = call->work_();
        std::lock_guard lock(call->mutex_);
        if (call->abandoned_) {
            call->undo_(result);
        } else {
            call->result_ = std::move(result);
            call->ended_.notify_one();
        }
        return nullptr;
    }

    std::function<Result()> work_;
    std::function<void(Result&)> undo_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<Result> result_;
    bool abandoned_ = false;
};

// What a probe found on a display.
enum class Answer {
    None,     // nothing there, or the connection was refused
    Answers,  // a server that the game can open its windows on
    Silent,   // no answer in time: the connection, or the server's first reply, never came
    Garbled,  // it answered, but not in the display's own protocol
    FewColours,
};

struct Probe {
    Answer answer = Answer::None;
    int depth = 0;  // FewColours: the screen's colour depth
};

#ifdef QUILLMOOR_HAVE_XCB
struct XConnection {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

// The screen numbered `number` of an X server's setup reply, when the reply is whole: the server's
// lengths all fit inside it. xcb takes any reply that is long enough; Qt then reads it as it is.
const xcb_screen_t* WholeSetupScreen(const xcb_setup_t* setup, int number) {
    if (setup->status != 1 || setup->protocol_major_version != 11 || number >= setup->roots_len)
        return nullptr;
    const auto* start = reinterpret_cast<const uint8_t*>(setup);
    const size_t size = 8 + size_t{setup->length} * 4;
    size_t at = sizeof(xcb_setup_t) + ((size_t{setup->vendor_len} + 3) & ~size_t{3}) +
                size_t{setup->pixmap_formats_len} * sizeof(xcb_format_t);
    const xcb_screen_t* found = nullptr;
    for (int i = 0; i < setup->roots_len; ++i) {
        if (at + sizeof(xcb_screen_t) > size) return nullptr;
        const auto* screen = reinterpret_cast<const xcb_screen_t*>(start + at);
        if (i == number) found = screen;
        at += sizeof(xcb_screen_t);
        for (int d = 0; d < screen->allowed_depths_len; ++d) {
            if (at + sizeof(xcb_depth_t) > size) return nullptr;
            const auto* depth = reinterpret_cast<const xcb_depth_t*>(start + at);
            at += sizeof(xcb_depth_t) + size_t{depth->visuals_len} * sizeof(xcb_visualtype_t);
        }
    }
    return at <= size ? found : nullptr;
}
#endif

// Whether an X server answers on `display`, and with a screen the windows can be drawn on: one try.
Probe ProbeXOnce(const char* display) {
    if (!Set(display)) return {};
#ifdef QUILLMOOR_HAVE_XCB
    std::optional<XConnection> made = TimedCall<XConnection>::Run(
        [name = std::string(display)] {
            XConnection made;
            made.connection = xcb_connect(name.c_str(), &made.screen);
            return made;
        },
        [](XConnection& late) { xcb_disconnect(late.connection); });
    if (!made) return {Answer::Silent};
    xcb_connection_t* connection = made->connection;
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return {};
    }
    const xcb_screen_t* screen = WholeSetupScreen(xcb_get_setup(connection), made->screen);
    if (screen == nullptr || screen->root_depth < kLeastDepth) {
        const Probe probe{screen == nullptr ? Answer::Garbled : Answer::FewColours,
                          screen == nullptr ? 0 : screen->root_depth};
        xcb_disconnect(connection);
        return probe;
    }
    // The connection that answered stays open until the program ends. Were the game the server's
    // only client, closing it would make the server reset (or end), and Qt's own connection a
    // moment later would find no server, or wait for the reset.
    static const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> kept(
        connection, xcb_disconnect);
    return {Answer::Answers};
#else
    return {Answer::Answers};  // Qt finds out for itself
#endif
}

// The same, tried again for a moment when the connection fails at once: an X server resets when
// its last client leaves (a tool that looked at it, say), and a connection made during the reset
// is refused or closed, though the server is there a moment later.
Probe ProbeX(const char* display) {
    Probe probe = ProbeXOnce(display);
    for (int again = 0; again < 4 && Set(display) && probe.answer == Answer::None; ++again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        probe = ProbeXOnce(display);
    }
    return probe;
}

// Whether a Wayland compositor answers on `name` (a socket path, or a socket in XDG_RUNTIME_DIR;
// "wayland-0" when not set, as for every Wayland client): it is asked for a round trip (the
// display's sync request), and its first message must come back from the display or the callback.
Probe ProbeWayland(const char* name) {
    std::string path = Set(name) ? name : "wayland-0";
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!Set(runtime)) return {};
        path = std::string(runtime) + '/' + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const std::optional<Answer> answer = TimedCall<Answer>::Run(
        [address] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return Answer::None;
            Answer found = Answer::None;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                // wl_display (object 1) sync (request 0, 12 bytes) into a new callback, object 2.
                const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
                uint32_t header[2] = {};
                size_t got = 0;
                if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) == ssize_t{sizeof sync}) {
                    ssize_t n = 0;
                    while (got < sizeof header &&
                           (n = ::recv(fd, reinterpret_cast<char*>(header) + got,
                                       sizeof header - got, 0)) > 0) {
                        got += static_cast<size_t>(n);
                    }
                }
                const uint32_t size = header[1] >> 16;
                found = got < sizeof header ? Answer::None
                        : (header[0] == 1 || header[0] == 2) && size >= 8 && size % 4 == 0
                            ? Answer::Answers
                            : Answer::Garbled;
            }
            ::close(fd);
            return found;
        },
        [](Answer&) {});
    return {answer.value_or(Answer::Silent)};
}

// The sentence for a display that did answer, but so that the windows cannot open on it; empty
// when they can, or when nothing answered at all. `place` names the display, `server` what should
// have answered there.
QString Trouble(const Probe& probe, const QString& place, const QString& server) {
    const QString lead = QStringLiteral("Quillmoor cannot open its windows: ");
    switch (probe.answer) {
        case Answer::Silent:
            return lead + QStringLiteral("%1 did not answer within %2 seconds.")
                              .arg(place)
                              .arg(kAnswerSeconds);
        case Answer::Garbled:
            return lead + QStringLiteral("%1 answered, but not as %2 does.").arg(place, server);
        case Answer::FewColours:
            return lead + QStringLiteral(
                              "%1 shows %2-bit colour; the game needs a display of %3-bit "
                              "colour or more.")
                              .arg(place)
                              .arg(probe.depth)
                              .arg(kLeastDepth);
        case Answer::None:
        case Answer::Answers:
            break;
    }
    return {};
}

QString XTrouble(const Probe& probe, const char* display) {
    return Trouble(probe, QStringLiteral("display %1").arg(QString::fromLocal8Bit(display)),
                   QStringLiteral("an X server"));
}

QString WaylandTrouble(const Probe& probe, const char* name) {
    return Trouble(probe,
                   QStringLiteral("Wayland display %1")
                       .arg(QString::fromLocal8Bit(Set(name) ? name : "wayland-0")),
                   QStringLiteral("a Wayland desktop"));
}

// The platforms Qt is to try in turn (QT_QPA_PLATFORM lists them, separated by ";"): the player's
// own, else X11 first, so that a Wayland desktop with XWayland is used through it, and then native
// Wayland.
QList<QByteArray> PlatformsToTry(const char* requested) {
    return QByteArray(Set(requested) ? requested : "xcb;wayland").split(';');
}

// Whether Qt's native Wayland platform (Debian's package qt6-wayland, only recommended by the
// game's package) lies in one of Qt's plug-in folders.
bool WaylandPlatformInstalled() {
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        if (!QDir(folder + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files)
                 .isEmpty())
            return true;
    }
    return false;
}

}  // namespace

QByteArray PlatformFor(const char* requested, bool xAnswers, bool waylandAnswers) {
    const QList<QByteArray> platforms = PlatformsToTry(requested);
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        const QByteArray& name = platforms[i];
        if ((name.startsWith("xcb") && !xAnswers) ||
            (name.startsWith("wayland") && !waylandAnswers))
            continue;
        return platforms.mid(i).join(';');
    }
    // Nothing answers: where the player named the platforms, Qt says itself that none can start.
    return Set(requested) ? QByteArray(requested) : QByteArray();
}

QString ChoosePlatform() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Each display Qt would connect to is probed in Qt's turn, up to the first that answers: one
    // that would keep Qt waiting, or show black windows, is told here; one with nothing there
    // Qt passes by. The platforms of no display (offscreen, vnc...) end the list's probing.
    bool x = false;
    bool w = false;
    for (const QByteArray& name : PlatformsToTry(requested)) {
        Probe probe{Answer::Answers};
        QString trouble;
        if (name.startsWith("xcb")) {
            probe = ProbeX(display);
            trouble = XTrouble(probe, display);
            x = probe.answer == Answer::Answers;
        } else if (name.startsWith("wayland")) {
            probe = ProbeWayland(wayland);
            trouble = WaylandTrouble(probe, wayland);
            w = probe.answer == Answer::Answers;
        }
        if (!trouble.isEmpty()) return trouble;
        if (probe.answer == Answer::Answers) break;
    }
    const QByteArray platform = PlatformFor(requested, x, w);
    // Where nothing answers, Qt would end the program with a message that suggests reinstalling
    // it, and list its plug-ins; the player is told what is missing instead.
    if (platform.isEmpty()) {
        if (Set(display)) {
            return QStringLiteral(
                       "Quillmoor cannot open its windows: no X server answers on "
                       "display %1, and no Wayland desktop is running.")
                .arg(QString::fromLocal8Bit(display));
        }
        return QStringLiteral(
            "Quillmoor cannot open its windows: there is no desktop to open them "
            "on (neither an X display nor a Wayland desktop).");
    }
    if (!Set(requested) && platform.startsWith("wayland") && !WaylandPlatformInstalled()) {
        return QStringLiteral(
            "Quillmoor cannot open its windows: this Wayland desktop has no X server, and Qt's "
            "Wayland platform is not installed; install the package qt6-wayland.");
    }
    qputenv("QT_QPA_PLATFORM", platform);
    return {};
}

}  // namespace quillmoor
