// The platform the game asks Qt for, from the environment it is started in.
#include <gtest/gtest.h>

#include "platform.h"

namespace quillmoor::testing {
namespace {

TEST(Platform, XWhereverThereIsAnXDisplayAndThePlayersChoiceFirst) {
    struct Case {
        const char* requested;
        const char* display;
        const char* wayland;
        const char* expected;  // "": Qt chooses on its own
    };
    const Case cases[] = {
        {nullptr, ":0", nullptr, "xcb"},              // an X11 desktop
        {nullptr, ":1", "wayland-0", "xcb;wayland"},  // XWayland, Wayland if X cannot be reached
        {"", ":0", "", "xcb"},                        // set but empty counts as not set
        {nullptr, nullptr, "wayland-0", "wayland"},   // Wayland without XWayland
        {nullptr, "", "wayland-0", "wayland"},
        {"wayland", ":0", "wayland-0", "wayland"},  // the player's own choice
        {"offscreen", nullptr, nullptr, "offscreen"},
        {nullptr, nullptr, nullptr, ""},  // no display of either kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.requested ? c.requested : "-") << " " << (c.display ? c.display : "-")
                     << " " << (c.wayland ? c.wayland : "-"));
        EXPECT_EQ(PlatformFor(c.requested, c.display, c.wayland), QByteArray(c.expected));
    }
}

}  // namespace
}  // namespace quillmoor::testing
