// Guards against window managers: task bars that list every window, frames that resize, buttons
// that minimise or maximise for good, windows destroyed from outside, screens that shrink.
#include "window_manager.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#ifdef QUILLMOOR_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace quillmoor {

#ifdef QUILLMOOR_HAVE_XCB
namespace {

// The X connection when the windows are on the X11 platform itself; offscreen has none.
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
}

// Qt's X events pass through here before Qt handles them. Each top-level window selects the
// notices of its own structure, so its DestroyNotify comes here whoever destroyed it. When Qt
// takes a window down itself, the widget is gone or has let go of that X window by the time the
// notice comes.
class DestroyWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    struct Watched {
        QPointer<QWidget> window;
        std::function<void()> gone;
    };

    explicit DestroyWatch(QObject* parent) : QObject(parent) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void Add(QWidget* window, std::function<void()> gone) {
        std::erase_if(watched_, [](const Watched& w) { return w.window.isNull(); });
        watched_.push_back({window, std::move(gone)});
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
        const xcb_window_t id = static_cast<const xcb_destroy_notify_event_t*>(message)->window;
        for (Watched& w : watched_) {
            if (w.window && w.gone && w.window->internalWinId() == id) {
                // Not from inside Qt's own event handling; once only.
                QTimer::singleShot(0, w.window, std::exchange(w.gone, nullptr));
            }
        }
        return false;  // Qt sees it too
    }

  private:
    std::vector<Watched> watched_;
};

}  // namespace
#endif

void KeepOffTaskBar(QWidget* window) {
#ifdef QUILLMOOR_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    if (!connection) return;
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
    // Set on the window before it is mapped; Qt keeps what it finds there when it shows it.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND,
                        static_cast<xcb_window_t>(window->winId()), state, XCB_ATOM_ATOM, 32, 1,
                        &skip);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

void AskForFixedFrame(QWidget* window) {
#ifdef QUILLMOOR_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    if (!connection) return;
    const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE) return;
    // The Motif hints: which fields count, the functions the frame offers, its decorations.
    enum : uint32_t { kFunctions = 1, kDecorations = 2 };
    enum : uint32_t { kMove = 4, kClose = 32 };
    enum : uint32_t { kBorder = 2, kTitle = 8, kMenu = 16 };
    // Qt always offers resizing here, so the hints it wrote when it made the X window are replaced
    // before the window is mapped.
    const uint32_t value[5] = {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu,
                               0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), hints, hints, 32, 5, value);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

void WhenDestroyedFromOutside(QWidget* window, std::function<void()> gone) {
#ifdef QUILLMOOR_HAVE_XCB
    if (!X11Connection()) return;
    window->winId();  // the X window exists from here on
    static QPointer<DestroyWatch> watch;
    if (!watch) watch = new DestroyWatch(QCoreApplication::instance());
    watch->Add(window, std::move(gone));
#else
    (void)window;
    (void)gone;
#endif
}

namespace {

constexpr Qt::WindowStates kRefused(Qt::WindowMinimized | Qt::WindowMaximized |
                                    Qt::WindowFullScreen);

class StateKeeper : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange && (window->windowState() & kRefused)) {
            // After the change has run its course in Qt: from within it, a new state is lost.
            QTimer::singleShot(0, window, [window] {
                if (!(window->windowState() & kRefused) || !window->isVisible()) return;
                window->setWindowState(window->windowState() & ~kRefused);
                window->raise();
                window->activateWindow();
            });
        }
        return false;
    }
};

}  // namespace

void KeepInItsOwnState(QWidget* window) {
    window->installEventFilter(new StateKeeper(window));
}

namespace {

class ScreenKeeper : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) {
#ifdef QUILLMOOR_HAVE_XCB
        // A window manager says how wide the frame it put round the window is after the window
        // was shown and placed; only then is the title bar's place known.
        if (xcb_connection_t* connection = X11Connection()) {
            frameExtents_ = Atom(connection, "_NET_FRAME_EXTENTS");
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
#endif
        for (QScreen* screen : QGuiApplication::screens())
            Watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            Watch(screen);
            Changed();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenKeeper::Changed);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) Later(Check::Whole);
        if (event->type() == QEvent::Move) Later(Check::Corner);
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#ifdef QUILLMOOR_HAVE_XCB
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->atom == frameExtents_ && notify->window == window_->internalWinId())
            Later(Check::Corner);
#else
        (void)type;
        (void)message;
#endif
        return false;
    }

  private:
    enum class Check { Corner, Whole };

    void Watch(QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &ScreenKeeper::Changed);
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenKeeper::Changed);
    }

    void Changed() {
        corrections_ = 0;
        Later(Check::Whole);
    }

    // After the event has run its course, when Qt knows the frame.
    void Later(Check check) {
        if (check == Check::Whole) whole_ = true;
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            Run(std::exchange(whole_, false) ? Check::Whole : Check::Corner);
        });
    }

    void Run(Check check) {
        if (!window_->isVisible() || window_->isMinimized()) return;
        QScreen* screen = window_->screen();
        if (!screen) return;
        const QRect free = screen->availableGeometry();
        const QRect frame = window_->frameGeometry();
        QPoint to = frame.topLeft();
        if (check == Check::Whole) {
            to.setX(std::min(to.x(), free.right() + 1 - frame.width()));
            to.setY(std::min(to.y(), free.bottom() + 1 - frame.height()));
        }
        to.setX(std::max(to.x(), free.left()));
        to.setY(std::max(to.y(), free.top()));
        // A window manager that puts the window back again is given up on after a few tries.
        if (to == frame.topLeft() || ++corrections_ > kMostCorrections) return;
        window_->move(window_->pos() + (to - frame.topLeft()));
    }

    static constexpr int kMostCorrections = 8;
    QWidget* window_;
    uint32_t frameExtents_ = 0;
    bool pending_ = false;
    bool whole_ = false;
    int corrections_ = 0;
};

}  // namespace

void KeepOnScreen(QWidget* window) {
    // Elsewhere the desktop places the windows, and the game never learns where.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    new ScreenKeeper(window);
}

}  // namespace quillmoor
