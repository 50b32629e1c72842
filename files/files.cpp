#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

ReadFile ReadWholeFile(const std::string& path, size_t maxBytes) {
    ReadFile read;
    const OpenedFile file = OpenRegularFile(path);
    if (!file.notRegular.empty()) {
        read.error = "it is not a regular file but " + file.notRegular;
        return read;
    }
    if (file.fd < 0) {
        read.error = "cannot be opened: " + file.openError;
        return read;
    }
    struct stat st {};
    if (fstat(file.fd, &st) != 0) st.st_size = 0;
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        read.tooLarge = true;
        close(file.fd);
        return read;
    }
    // Read to one byte past the most, in case the file has grown since the look.
    std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size > maxBytes) break;
            bytes.resize(std::min(maxBytes + 1, size * 2));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read.error = std::string("cannot be read: ") + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
    }
    close(file.fd);
    if (!read.error.empty()) return read;
    if (size > maxBytes) {
        read.tooLarge = true;
        return read;
    }
    bytes.resize(size);
    read.bytes = std::move(bytes);
    return read;
}

std::optional<std::string> MissingFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;  // the current folder
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
    return "the folder " + folder + " does not exist; make it first (mkdir -p " + folder + ")";
}

std::optional<std::string> StandardOutputLost() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return std::nullopt;
    // When an earlier write failed and this flush had nothing left to write, that write's reason
    // is gone.
    if (flushed || errno == 0) return std::string("a write to it failed");
    return std::string(std::strerror(errno));
}

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes) {
    const auto fail = [&path](const std::string& why) {
        return std::optional<std::string>("cannot write " + path + ": " + why);
    };
    const auto failErrno = [&fail](const char* step) {
        return fail(std::string(step) + std::strerror(errno));
    };
    // A symbolic link stays: the file it leads to is the one replaced.
    std::string target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                               &std::free);
        if (!real) return failErrno("it is a symbolic link that leads to no file: ");
        target = real.get();
    }
    bool exists = false;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail("it is a folder, not a file");
        if (!S_ISREG(st.st_mode)) return fail("it is not a regular file but " + Kind(st.st_mode));
        exists = true;
    } else if (errno != ENOENT) {
        return failErrno("");
    }
    if (auto missing = MissingFolder(target)) return fail(*missing);
    // The new file lies beside the old one, so that the rename stays on one file system; it is
    // hidden, and named after the file it becomes.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name =
        "." + target.substr(folder.size()).substr(0, 200) + ".new-" + std::to_string(getpid());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        temp = folder + name + "-" + std::to_string((tick + attempt) % 1000000);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failErrno("");
    const auto discard = [&](const std::string& why) {
        close(fd);
        unlink(temp.c_str());
        return fail(why);
    };
    if (exists && fchmod(fd, st.st_mode & 07777) != 0)
        return discard(std::string("its permissions cannot be kept: ") + std::strerror(errno));
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return discard(std::strerror(errno));
        if (n == 0) return discard("the system took none of the bytes");
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) return discard(std::strerror(errno));
    if (close(fd) != 0) {
        const int why = errno;
        unlink(temp.c_str());
        return fail(std::strerror(why));
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int why = errno;
        unlink(temp.c_str());
        return fail(std::strerror(why));
    }
    // The new name is made lasting too; the file is in place either way, so this only tries.
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return std::nullopt;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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
