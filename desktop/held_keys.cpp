#include "held_keys.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <bitset>
#include <cstdint>
#include <cstdlib>

#ifdef QUILLMOOR_HAVE_XCB
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif

namespace quillmoor {

namespace {

#ifdef QUILLMOOR_HAVE_XCB

xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// XKB's PerClientFlags request, sent by hand: its one flag is all the game needs of the
// extension's library. Qt has already taken the extension into use on its connection.
xcb_extension_t xkbExtension = {"XKEYBOARD", 0};
constexpr uint8_t kPerClientFlags = 21;
constexpr uint16_t kUseCoreKeyboard = 0x100;
constexpr uint32_t kDetectableAutoRepeat = 1;

struct PerClientFlagsRequest {
    uint8_t majorOpcode = 0;  // xcb fills in these two and the length
    uint8_t minorOpcode = 0;
    uint16_t length = 0;
    uint16_t device = kUseCoreKeyboard;
    uint16_t pad = 0;
    uint32_t change = kDetectableAutoRepeat;
    uint32_t value = kDetectableAutoRepeat;
    uint32_t ctrlsToChange = 0;
    uint32_t autoCtrls = 0;
    uint32_t autoCtrlsValues = 0;
};
static_assert(sizeof(PerClientFlagsRequest) == 28);

struct PerClientFlagsReply {
    uint8_t responseType;
    uint8_t deviceId;
    uint16_t sequence;
    uint32_t length;
    uint32_t supported;
    uint32_t value;
    uint32_t autoCtrls;
    uint32_t autoCtrlsValues;
};

bool AskForRepeatsAsPresses(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xkbExtension);
    if (!xkb || !xkb->present) return false;
    PerClientFlagsRequest request;
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol = {1, &xkbExtension, kPerClientFlags, 0};
    const unsigned int sequence =
        xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
    if (sequence == 0) return false;
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(connection, sequence, &error);
    std::free(error);
    if (!reply) return false;
    const bool granted =
        (static_cast<const PerClientFlagsReply*>(reply)->value & kDetectableAutoRepeat) != 0;
    std::free(reply);
    return granted;
}

// Drops a held key's repeats on their way to the widgets that ignore them. With repeats as presses
// alone, a press of a key that is down already is a repeat. A key let go in another program's
// window (the focus went there) is never seen going up, so a change of focus forgets which keys are
// down.
class RepeatFilter : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_KEY_PRESS: {
                const xcb_keycode_t code =
                    static_cast<const xcb_key_press_event_t*>(message)->detail;
                const bool repeat = down_.test(code);
                down_.set(code);
                return repeat && ViewHasFocus();
            }
            case XCB_KEY_RELEASE:
                down_.reset(static_cast<const xcb_key_release_event_t*>(message)->detail);
                return false;
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT:
                down_.reset();
                return false;
            default:
                return false;
        }
    }

    void Watch(QWidget* view) {
        views_.removeAll(nullptr);
        views_.append(view);
    }

  private:
    bool ViewHasFocus() const {
        QWidget* focus = QApplication::focusWidget();
        return focus && (views_.contains(focus) || views_.contains(focus->window()));
    }

    std::bitset<256> down_;
    QList<QPointer<QWidget>> views_;
};

#endif

bool repeatsAsPresses = false;

}  // namespace

void RepeatHeldKeysAsPresses(QWidget* view) {
#ifdef QUILLMOOR_HAVE_XCB
    static RepeatFilter* filter = nullptr;
    if (!filter) {
        xcb_connection_t* connection = Connection();
        if (!connection || !AskForRepeatsAsPresses(connection)) return;
        repeatsAsPresses = true;
        filter = new RepeatFilter;  // lives as long as the program
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
    filter->Watch(view);
#else
    (void)view;
#endif
}

bool HeldKeysRepeatAsPresses() {
    return repeatsAsPresses;
}

}  // namespace quillmoor
