#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmoor {

namespace {

// What a file that is not a regular one is, in a player's words.
std::string Kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "a special file";
}

// False (and the reason in `file`) unless `mode` is a regular file's.
bool Regular(mode_t mode, OpenedFile& file) {
    if (S_ISREG(mode)) return true;
    if (S_ISDIR(mode)) {
        file.openError = "it is a folder, not a file";
    } else {
        file.notRegular = Kind(mode);
    }
    return false;
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile file;
    // A look first, through any symbolic link: a pipe or a device is never opened.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        file.openError = std::strerror(errno);
        return file;
    }
    if (!Regular(st.st_mode, file)) return file;
    // Opened without waiting, in case something else has taken the file's place since the look.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.openError = std::strerror(errno);
        return file;
    }
    if (fstat(fd, &st) != 0) {
        file.openError = std::strerror(errno);
    } else if (Regular(st.st_mode, file)) {
        // The flag may stay: reading a regular file takes no notice of it.
        file.fd = fd;
        return file;
    }
    close(fd);
    return file;
}

std::optional<std::string> ProgramFolder(std::string& why) {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) {
            why = std::string("/proc/self/exe cannot be read: ") + std::strerror(errno);
            return std::nullopt;
        }
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);  // the name may have been cut: try with more room
    }
    const size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos) {
        why = "/proc/self/exe names no folder (\"" + path + "\")";
        return std::nullopt;
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace quillmoor
