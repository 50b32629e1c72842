/*
 * Reads world files from disk piece by piece, handing each piece to a callback that can stop the
 * reading early. WorldFiles puts its folder before the name, while PathFiles takes the name as the
 * whole path; both end in ReadInPieces. The path forms of ScanWorld and LoadWorld pass a PathFiles
 * to the overloads that take a source.
 */
#include "world_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.h"

namespace quillmoor {

namespace {

// The bytes of the regular file `path`, handed to `take` as they are read.
WorldSourceError ReadInPieces(const std::string& path, const WorldSource::Take& take) {
    OpenedFile file = OpenRegularFile(path);
    if (file.fd < 0) return {std::move(file.openError), std::move(file.notRegular)};
    constexpr size_t kBufferBytes = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    WorldSourceError error;
    for (;;) {
        const ssize_t n = read(file.fd, buffer.get(), kBufferBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error.openError = std::string("reading failed: ") + std::strerror(errno);
            break;
        }
        // A false from `take` ends the reading with `error` still empty, so stopping early counts
        // as success; an empty file never reaches `take`.
        if (n == 0 || !take(std::string_view(buffer.get(), static_cast<size_t>(n)))) break;
    }
    close(file.fd);
    return error;
}

// Names that are paths of their own.
class PathFiles final : public WorldSource {
  public:
    WorldSourceError Read(const std::string& name, const Take& take) override {
        return ReadInPieces(name, take);
    }
};

}  // namespace

WorldFiles::WorldFiles(std::string folder) : folder_(std::move(folder)) {
    // "rooms" becomes "rooms/", so Where only has to join the two; an empty folder stays empty,
    // since a slash would make it the root and hide it from Unusable.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

WorldSourceError WorldFiles::Read(const std::string& name, const Take& take) {
    return ReadInPieces(Where(name), take);
}

std::optional<std::string> WorldFiles::Unusable() const {
    if (!folder_.empty()) return std::nullopt;
    return "The folder of the quillmoor program is not known, so its world file Room1.dat "
           "cannot be found; start the game from the folder it is installed in.";
}

std::unique_ptr<WorldSource> RoomsIn(const std::string& folder) {
    return std::make_unique<WorldFiles>(folder);
}

WorldScan ScanWorld(const std::string& FileName) {
    PathFiles files;
    return ScanWorld(files, FileName);
}

std::optional<std::string> LoadWorld(const std::string& FileName, WorldGrid& World,
                                     const WorldWords& words) {
    PathFiles files;
    return LoadWorld(files, FileName, World, words);
}

}  // namespace quillmoor
