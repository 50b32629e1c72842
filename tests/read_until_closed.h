// Waiting for a child process with a time limit: what it writes to a pipe is read until it closes
// its end, so that a child that blocks fails the test instead of hanging it.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace quillmoor::testing {

// Appends to `out` what comes from `fd` until the other end is closed; false when that has not
// happened within `seconds`.
inline bool ReadUntilClosed(int fd, int seconds, std::string& out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace quillmoor::testing
