#include "platform.h"

#include <cstdlib>

namespace quillmoor {

namespace {

bool Set(const char* value) {
    return value && *value;
}

}  // namespace

QByteArray PlatformFor(const char* requested, const char* display, const char* waylandDisplay) {
    if (Set(requested)) return requested;
    // With "xcb;wayland" Qt still opens on Wayland when the X display named cannot be reached.
    if (Set(display)) return Set(waylandDisplay) ? "xcb;wayland" : "xcb";
    if (Set(waylandDisplay)) return "wayland";
    return {};
}

void ChoosePlatform() {
    const QByteArray platform = PlatformFor(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                            std::getenv("WAYLAND_DISPLAY"));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace quillmoor
