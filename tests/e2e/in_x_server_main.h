// The main of a test program whose windows are real ones on an Xvfb of its own: the tests run in
// one QApplication on `x`, with nothing of the caller's desktop (no Wayland, no test script).
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdio>

#include "x_display.h"

namespace quillmoor::testing {

inline int RunTestsOnXServer(XServer& x, const char* program, int argc, char** argv) {
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "%s: Xvfb could not be started\n", program);
        return 1;
    }
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QUILLMOOR_TEST_SCRIPT");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}

}  // namespace quillmoor::testing
