#include "platform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifdef QUILLMOOR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quillmoor {

namespace {

bool Set(const char* value) {
    return value && *value;
}

// Whether an X server answers on `display`.
bool XAnswers(const char* display) {
    if (!Set(display)) return false;
#ifdef QUILLMOOR_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    if (!answers) {
        xcb_disconnect(connection);
        return false;
    }
    // The connection that answered stays open until the program ends. Were the game the server's
    // only client, closing it would make the server reset (or end), and Qt's own connection a
    // moment later would find no server, or wait for the reset.
    static const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> kept(
        connection, xcb_disconnect);
    return true;
#else
    return true;  // Qt finds out for itself
#endif
}

// Whether a Wayland compositor listens on `name` (a socket path, or a socket in XDG_RUNTIME_DIR;
// "wayland-0" when not set, as for every Wayland client).
bool WaylandAnswers(const char* name) {
    std::string path = Set(name) ? name : "wayland-0";
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!Set(runtime)) return false;
        path = std::string(runtime) + '/' + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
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
    if (Set(requested)) return requested;
    if (xAnswers) return "xcb";
    if (waylandAnswers) return "wayland";
    return {};
}

QString ChoosePlatform() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    if (Set(requested)) return {};  // Qt reads the player's choice itself
    const char* display = std::getenv("DISPLAY");
    const QByteArray platform =
        PlatformFor(requested, XAnswers(display), WaylandAnswers(std::getenv("WAYLAND_DISPLAY")));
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
    if (platform == "wayland" && !WaylandPlatformInstalled()) {
        return QStringLiteral(
            "Quillmoor cannot open its windows: this Wayland desktop has no X server, and Qt's "
            "Wayland platform is not installed; install the package qt6-wayland.");
    }
    qputenv("QT_QPA_PLATFORM", platform);
    return {};
}

}  // namespace quillmoor
