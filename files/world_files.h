// The desktop's rooms: world files read from a folder on disk, or from a path, by the game's one
// reader. The game, the room tool and the tests read rooms on disk through these.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "world.h"

namespace quillmoor {

// The world files in `folder`, named in messages by their paths there. Only a regular file is
// read: a named pipe, a socket or a device (/dev/zero, /dev/tty), also behind a symbolic link, is
// turned away before it is opened and never blocks the reader; a room is read only as far as its
// fifteenth line. An empty folder is a folder that could not be found: the game stops at its start
// rather than read the root or the working folder in its place, where a Room1.dat is not its own.
class WorldFiles final : public WorldSource {
  public:
    explicit WorldFiles(std::string folder);

    WorldSourceError Read(const std::string& name, const Take& take) override;
    std::string Where(const std::string& name) const override { return folder_ + name; }
    std::optional<std::string> Unusable() const override;

  private:
    std::string folder_;  // with a '/' at its end, unless it is unknown
};

// The rooms of the folder `folder`, as Game::Start takes them.
std::unique_ptr<WorldSource> RoomsIn(const std::string& folder);

// The world file at the path `FileName`, read as WorldFiles reads the files of a folder and named
// by that path.
WorldScan ScanWorld(const std::string& FileName);
std::optional<std::string> LoadWorld(const std::string& FileName, WorldGrid& World,
                                     const WorldWords& words = {});

}  // namespace quillmoor
