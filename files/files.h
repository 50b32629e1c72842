// The file system as the game and its tools meet it: opening and reading a file that must be a
// plain one, writing a file whole or not at all, telling whether two names are one file, and
// finding the folder the running program lies in. Names are bytes, as the system has them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// A file opened for reading, or why it was not.
struct OpenedFile {
    int fd = -1;             // open for reading when the other two are empty; the caller closes it
    std::string openError;   // the system's reason (or "it is a folder, not a file")
    std::string notRegular;  // what the file is instead of a regular file: "a named pipe (FIFO)"...
};

// Opens `path` for reading only if it is a regular file, also behind symbolic links. A named pipe,
// a socket or a device (/dev/zero, /dev/tty) is told apart before it is opened, so that nothing
// blocks or reads for ever.
OpenedFile OpenRegularFile(const std::string& path);

// A whole file read into memory, or why it was not.
struct ReadFile {
    std::optional<std::string> bytes;  // the file's bytes, when it was read
    std::string error;                 // else why not, as a sentence that follows the file's name
    bool tooLarge = false;             // the file is larger than the bytes asked for at most
};

// Reads the regular file `path` (opened as OpenRegularFile does) whole, if it holds at most
// `maxBytes` bytes; a larger one is told apart before anything of it is read.
ReadFile ReadWholeFile(const std::string& path, size_t maxBytes);

// Writes `bytes` to `path` whole or not at all: into a new file in the same folder, every write and
// the sync to the disk checked, then renamed over `path`, which keeps its permissions; a symbolic
// link keeps its place and the file it leads to is replaced. On any failure the old file is left
// as it was, the new one is removed, and the result is "cannot write PATH: " and the system's
// reason.
std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes);

// Why the folder that `path` would lie in cannot hold it: "the folder DIR does not exist; make it
// first", when it is missing. Nothing when it is there (or when something else is wrong, which the
// write itself then tells).
std::optional<std::string> MissingFolder(const std::string& path);

// Whether what the program printed on standard output is lost: all of it is flushed, and when a
// write failed on the way (a full disk, /dev/full) the result is the system's reason. A program
// that prints its result checks this before it exits, so that a lost result never ends in
// success.
std::optional<std::string> StandardOutputLost();

// Whether the two names lead to one file (the same device and inode), also through symbolic or
// hard links; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// The folder of the running program's executable, past any symbolic link it was started by,
// without a '/' at its end (except for the root itself); the bytes of /proc/self/exe, never
// converted. On failure nothing, and `why` says what went wrong.
std::optional<std::string> ProgramFolder(std::string& why);

}  // namespace quillmoor
