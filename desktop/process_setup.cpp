// Guards against an environment the game was not started fit for: closed standard streams,
// limits on descriptors or memory too tight for Qt, screen scales no screen has, a runtime folder
// Qt would make or mend, a thread that cannot be started, memory that runs out.
#include "process_setup.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace quillmoor {

namespace {

// Longer than a thread ever takes to start, even on a machine under load.
constexpr int kThreadStartMs = 10000;

// Writes the line and ends the program at once. It allocates nothing, so it also serves when
// memory has run out.
[[noreturn]] void Die(const char* what) {
    const char prefix[] = "quillmoor: ";
    auto put = [](const char* text, size_t size) {
        while (size > 0) {
            const ssize_t done = write(STDERR_FILENO, text, size);
            if (done <= 0) return;
            text += done;
            size -= static_cast<size_t>(done);
        }
    };
    put(prefix, sizeof prefix - 1);
    put(what, std::char_traits<char>::length(what));
    put("\n", 1);
    _exit(1);
}

[[noreturn]] void OutOfMemory() {
    Die("out of memory");
}

bool IsPrivateFolder(const char* path) {
    struct stat st {};
    return path != nullptr && path[0] == '/' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Set when Qt is sent to /dev/null for its runtime folder: its warnings about that are dropped.
bool quietRuntimeFolder = false;

bool IsRuntimeFolderWarning(const QString& message) {
    return message.startsWith(QLatin1String("QStandardPaths: ")) &&
           (message.contains(QLatin1String("runtime director")) ||
            message.contains(QLatin1String("XDG_RUNTIME_DIR")));
}

// At start Qt looks into its runtime folder (for a Flatpak sandbox's flatpak-info). It makes the
// folder that XDG_RUNTIME_DIR names when it is missing, changes its mode when it is not 0700, and
// where that fails, makes and uses $TMPDIR/runtime-<user>. So the game's own environment names a
// folder that passes every check as it is: the one already named, /run/user/<uid> or the home
// folder. Without one, both variables name /dev/null: a file that is no folder, so that each of
// Qt's attempts fails without a trace, and the game has no runtime folder, which it never needs.
void UsePrivateRuntimeFolder() {
    if (!IsPrivateFolder(std::getenv("XDG_RUNTIME_DIR"))) {
        // A Wayland compositor's socket named within the old folder keeps its whole path.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (old != nullptr && old[0] != '\0' && wayland != nullptr && wayland[0] != '\0' &&
            wayland[0] != '/') {
            setenv("WAYLAND_DISPLAY", (std::string(old) + "/" + wayland).c_str(), 1);
        }
        const std::string run = "/run/user/" + std::to_string(geteuid());
        const char* home = std::getenv("HOME");
        bool found = false;
        for (const char* folder : {run.c_str(), home}) {
            if (IsPrivateFolder(folder)) {
                setenv("XDG_RUNTIME_DIR", folder, 1);
                found = true;
                break;
            }
        }
        if (!found) {
            setenv("XDG_RUNTIME_DIR", "/dev/null", 1);
            setenv("TMPDIR", "/dev/null", 1);
            quietRuntimeFolder = true;
        }
    }
    // Without a session bus D-Bus would start one through dbus-launch, which writes its address
    // into ~/.dbus. The game needs no bus, so there it gets one that is not there.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((bus == nullptr || bus[0] == '\0') &&
        !IsSocket(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
    }
}

QtMessageHandler qtOwnHandler = nullptr;

// Qt aborts after a fatal message and only warns when it cannot start a thread, then waits for it.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) Die(message.toLocal8Bit().constData());
    if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        Die(("not enough memory to start a thread (" + message.toLocal8Bit() + ")").constData());
    }
    if (quietRuntimeFolder && IsRuntimeFolderWarning(message)) return;
    if (qtOwnHandler) qtOwnHandler(type, context, message);
}

// What the game maps beyond what it has at the start of main, with room to spare: Qt's plugins,
// fonts, window buffers and its few threads. Measured at under 40 MB.
constexpr size_t kRoomToRunBytes = size_t{64} << 20;

// Qt survives not every failed allocation (a window buffer it cannot map crashes it), so a limit
// on memory that leaves too little room is refused before Qt starts. The room is only reserved,
// never touched, and given back at once.
void CheckRoomToRun() {
    rlim_t limit = RLIM_INFINITY;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit r{};
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur < limit)
            limit = r.rlim_cur;
    }
    if (limit == RLIM_INFINITY) return;
    void* room = mmap(nullptr, kRoomToRunBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room != MAP_FAILED) {
        munmap(room, kRoomToRunBytes);
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "not enough memory: the limit on memory (ulimit -v or -d) of %ld MB leaves less "
                  "than the %ld MB more that the game needs",
                  static_cast<long>(limit >> 20), static_cast<long>(kRoomToRunBytes >> 20));
    Die(line);
}

// The file descriptors the game needs free below its limit (ulimit -n), with room to spare: its
// connections to the display, the wake-up descriptors of its threads' event loops, and the files
// Qt opens for a moment while it starts. A start and a game ran with no fewer than 9.
constexpr int kFreeDescriptorsNeeded = 32;

// Below that GLib aborts the program when it cannot make an event loop's wake-up descriptor, and
// Qt loses its plugins and the display, so too few are refused before Qt starts.
void CheckDescriptors() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return;
    const long limit = static_cast<long>(std::min<rlim_t>(r.rlim_cur, INT_MAX));
    int free = 0;
    for (int fd = 0; fd < limit && free < kFreeDescriptorsNeeded; ++fd)
        free += fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (free >= kFreeDescriptorsNeeded) return;
    char line[200];
    std::snprintf(line, sizeof line,
                  "too few file descriptors: the limit (ulimit -n) of %ld leaves %d free, and the "
                  "game needs %d",
                  limit, free, kFreeDescriptorsNeeded);
    Die(line);
}

// The screen scales that Qt's own QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS may set: beyond
// them the windows would be too small to see, or too large for any screen (or for Qt's window
// sizes). The two multiply, and so does their product stay within the same range.
constexpr double kLeastScale = 0.25;
constexpr double kGreatestScale = 8;

// The font resolutions that QT_FONT_DPI may set (the messages name them): a screen's own 96 dpi at
// those scales. A hundred thousand made every label, and so every window, as large as Qt allows.
constexpr int kLeastFontDpi = 24;
constexpr int kGreatestFontDpi = 768;

bool FitScale(double scale) {
    return std::isfinite(scale) && scale >= kLeastScale && scale <= kGreatestScale;
}

void Ignore(const char* name, const QByteArray& text, const char* why) {
    std::fprintf(stderr, "quillmoor: %s=%s is ignored%s; the game plays at the screen's scale\n",
                 name, text.constData(), why);
    qunsetenv(name);
}

// A scale variable that Qt would take to a scale no screen has is dropped with a line, so that the
// game plays at the screen's own scale. Qt reads the values the same way, and ignores what it
// cannot read as a number: the game does not (a mistyped value is said, not silently lost).
void DropUnfitScales() {
    double scale = 1;
    if (const QByteArray text = qgetenv("QT_SCALE_FACTOR"); !text.isEmpty()) {
        bool ok = false;
        scale = text.toDouble(&ok);
        if (!ok || !FitScale(scale)) {
            Ignore("QT_SCALE_FACTOR", text, ": the scale must be a number from 0.25 to 8");
            scale = 1;
        }
    }
    // Qt takes a font resolution for a scale too, of dpi / 96, times the others: 768 dpi alone
    // opened windows eight times their size.
    if (const QByteArray text = qgetenv("QT_FONT_DPI"); !text.isEmpty()) {
        bool ok = false;
        const int dpi = text.trimmed().toInt(&ok);
        if (!ok || dpi < kLeastFontDpi || dpi > kGreatestFontDpi) {
            Ignore("QT_FONT_DPI", text,
                   ": the font resolution must be a whole number from 24 to 768");
        } else if (!FitScale(scale * dpi / 96)) {
            Ignore("QT_FONT_DPI", text,
                   ", and so is QT_SCALE_FACTOR: together, the resolution as a scale of dpi / 96, "
                   "they must make a scale from 0.25 to 8");
            qunsetenv("QT_SCALE_FACTOR");
            scale = 1;
        } else {
            scale *= dpi / 96.0;
        }
    }
    // One factor for each screen in turn ("1.5;2"), or by name ("HDMI-1=1.5;DP-2=2"). Where the
    // variables are fit alone but not together, all go: none is the scale that was meant.
    if (const QByteArray text = qgetenv("QT_SCREEN_SCALE_FACTORS"); !text.isEmpty()) {
        bool fit = true;
        bool fitTogether = true;
        for (const QByteArray& entry : text.split(';')) {
            if (entry.isEmpty()) continue;
            bool ok = false;
            const double factor = entry.mid(entry.lastIndexOf('=') + 1).toDouble(&ok);
            fit = fit && ok && FitScale(factor);
            fitTogether = fitTogether && FitScale(factor * scale);
        }
        if (!fit) {
            Ignore("QT_SCREEN_SCALE_FACTORS", text,
                   ": each screen's scale must be a number from 0.25 to 8");
        } else if (!fitTogether) {
            Ignore("QT_SCREEN_SCALE_FACTORS", text,
                   ", and so are QT_SCALE_FACTOR and QT_FONT_DPI: together they must make a "
                   "scale from 0.25 to 8");
            qunsetenv("QT_SCALE_FACTOR");
            qunsetenv("QT_FONT_DPI");
        }
    }
}

void StartTheOneDrawingThread() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    QSemaphore ran;
    pool->start([&ran] { ran.release(); });
    if (!ran.tryAcquire(1, kThreadStartMs)) Die("could not start a thread for drawing");
}

}  // namespace

// A program started with standard input, output or error closed would hand out those numbers to
// the first files and connections it opens: the X connection would become descriptor 2, and every
// message written to stderr would go to the X server as requests. So they are opened on /dev/null
// first, as long-running programs do.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one: those below are open by now.
        const int made = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (made != fd) {
            if (made >= 0) close(made);
            // Said where stderr is open still; without /dev/null nothing else is safe to write.
            if (fd != 2) Die("/dev/null cannot be opened for a closed standard stream");
            _exit(1);
        }
    }
}

void CheckFitToStart() {
    CheckDescriptors();
    CheckRoomToRun();
    DropUnfitScales();
}

void SetUpProcess() {
    // Every thread but this one does little; one heap serves them all, instead of a reserve of
    // address space for each.
    mallopt(M_ARENA_MAX, 1);
    std::set_new_handler(OutOfMemory);
    std::set_terminate([] {
        try {
            if (std::exception_ptr thrown = std::current_exception())
                std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        } catch (...) {
        }
        Die("ended by an unexpected error");
    });
    qtOwnHandler = qInstallMessageHandler(OnQtMessage);
    UsePrivateRuntimeFolder();
    StartTheOneDrawingThread();
}

}  // namespace quillmoor
