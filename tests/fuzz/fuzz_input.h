// What the fuzzers share: a rule broken ends the run with what broke it, and the input becomes a
// real file (a memory file with no place on disk), so each reader takes it through the same checks
// as a file a player names.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillmoor::fuzz {

// `reader` names whose rule broke in the message.
inline void Require(bool ok, const char* reader, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "%s broke a rule: %s %s\n", reader, what, detail.c_str());
    std::abort();
}

// The path of a memory file that holds `data`, rewritten for every input.
inline const std::string& InputFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("quillmoor-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    Require(fd >= 0, "fuzzer", "no memory file for the input", {});
    Require(ftruncate(fd, 0) == 0, "fuzzer", "cannot empty the memory file", {});
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        Require(n > 0, "fuzzer", "cannot write the memory file", {});
        done += static_cast<size_t>(n);
    }
    return path;
}

}  // namespace quillmoor::fuzz
