// The file system as the game and its tools meet it: opening a file that must be a plain one, and
// finding the folder the running program lies in. Names are bytes, as the system has them.
#pragma once

#include <optional>
#include <string>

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

// The folder of the running program's executable, past any symbolic link it was started by,
// without a '/' at its end (except for the root itself); the bytes of /proc/self/exe, never
// converted. On failure nothing, and `why` says what went wrong.
std::optional<std::string> ProgramFolder(std::string& why);

}  // namespace quillmoor
