// quillmoor-map never damages a file: each file it writes appears whole or not at all, the old one
// kept byte for byte when the disk is full or a write fails part-way; it never writes over a file
// it reads; and a tileset that a room maker may have changed is replaced only when asked to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "map_tool_run.h"
#include "system_text.h"

namespace quillmoor::maptest {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder with what it holds: a file's bytes, a link's target.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        all[entry.path().filename().string()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                               : ReadFile(entry.path().string());
    }
    return all;
}

// The room tool's outputs, each made once from Room1 in `folder`: Room.dat, room.png, room.tmx
// and the tileset beside it.
void PlaceOldFiles(const fs::path& folder) {
    fs::create_directories(folder);
    const std::string room = (folder / "Room.dat").string();
    fs::copy_file(SourceFile("assets/Room1.dat"), room);
    for (const char* command : {"render", "export"}) {
        const std::string out = (folder / (command[0] == 'r' ? "room.png" : "room.tmx")).string();
        const ToolRun run = RunMapTool({command, room, out});
        ASSERT_EQ(run.status, 0) << run.output;
    }
}

// What writes Room2 over one of those files: the command and the file it writes.
struct Overwrite {
    std::string name;
    std::vector<std::string> args;  // "@" stands for the folder of the old files
    std::string fails;              // the file whose write fails
    long long fileBytes;            // a file-size limit that makes that write fail part-way
    bool ownTileset = false;        // the tileset there has been changed by hand
};

std::vector<Overwrite> Overwrites(const fs::path& source) {
    const std::string room2 = (source / "Room2.dat").string();
    return {
        {"import", {"import", (source / "Room2.tmx").string(), "@/Room.dat"}, "Room.dat", 300},
        {"render", {"render", room2, "@/room.png"}, "room.png", 4096},
        {"export, tileset",
         {"export", room2, "@/room.tmx", "--force"},
         "quillmoor.tsx",
         4096,
         true},
        {"export, map", {"export", room2, "@/room.tmx"}, "room.tmx", 600},
    };
}

// Room2 and its map, the new text for every write.
fs::path PlaceSource(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(SourceFile("assets/Room2.dat"), folder / "Room2.dat");
    const ToolRun run =
        RunMapTool({"export", (folder / "Room2.dat").string(), (folder / "Room2.tmx").string()});
    EXPECT_EQ(run.status, 0) << run.output;
    return folder;
}

// Runs `c` over the old files in `folder`, made fresh; `fill` takes what space is left first.
// The write must fail with `reason`, named with the file, and leave the folder as it was.
void ExpectOldFilesKept(const Overwrite& c, const fs::path& folder, const RunLimits& limits,
                        const std::string& reason, void (*fill)(const fs::path&) = nullptr) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    PlaceOldFiles(folder);
    if (c.ownTileset) {
        std::string own = ReadFile((folder / "quillmoor.tsx").string());
        own.insert(own.find("<tileset"), "<!-- my own tileset -->\n");
        std::ofstream(folder / "quillmoor.tsx", std::ios::binary) << own;
    }
    if (fill != nullptr) fill(folder);
    const std::map<std::string, std::string> before = Contents(folder);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        if (a.starts_with("@")) a = folder.string() + a.substr(1);
    }
    const ToolRun run = RunMapTool(args, limits);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write " + (folder / c.fails).string() + ": " + reason),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Contents(folder) == before) << "the folder's files changed";
}

TEST(MapWrites, AWriteThatFailsPartWayLeavesTheOldFileAsItWas) {
    ScratchDir dir;
    const fs::path source = PlaceSource(dir.path() / "source");
    for (const Overwrite& c : Overwrites(source))
        ExpectOldFilesKept(c, dir.path() / "old", {c.fileBytes, {}},
                           quillmoor::testing::SystemText(EFBIG));
}

// Fills the rest of the file system that `folder` lies on.
void FillDisk(const fs::path& folder) {
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

TEST(MapWrites, AFullDiskLeavesTheOldFileAsItWas) {
    ScratchDir dir;
    const fs::path source = PlaceSource(dir.path() / "source");
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    if (geteuid() != 0) GTEST_SKIP() << "a small disk of its own is mounted only as root";
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    for (const Overwrite& c : Overwrites(source))
        ExpectOldFilesKept(c, disk / "old", {}, quillmoor::testing::SystemText(ENOSPC), FillDisk);
}

// A file asked for in a folder that is not there is refused by the folder's name, even where the
// tileset beside the map would be written first.
TEST(MapWrites, AMissingFolderIsNamed) {
    ScratchDir dir;
    const fs::path source = PlaceSource(dir.path() / "source");
    const std::string missing = (dir.path() / "rooms").string();
    const std::string room = SourceFile("assets/Room1.dat");
    const std::string map = (source / "Room2.tmx").string();
    const std::vector<std::vector<std::string>> cases = {
        {"export", room, missing + "/Room1.tmx"},
        {"render", room, missing + "/room.png"},
        {"import", map, missing + "/Room1.dat"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = RunMapTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "quillmoor-map: " + (args[0] == "export" ? room + ": " : "") +
                                  "cannot write " + args[2] + ": the folder " + missing +
                                  " does not exist; make it first (mkdir -p " + missing + ")\n");
        EXPECT_FALSE(fs::exists(missing));
    }
}

TEST(MapWrites, AFileWrittenThroughALinkKeepsTheLinkAndItsPermissions) {
    ScratchDir dir;
    const fs::path source = PlaceSource(dir.path() / "source");
    const std::string real = dir.Write("real.dat", ReadFile(SourceFile("assets/Room1.dat")));
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.dat", dir.path() / "link.dat");
    const ToolRun run =
        RunMapTool({"import", (source / "Room2.tmx").string(), (dir.path() / "link.dat").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.dat"));
    EXPECT_EQ(ReadFile(real), ReadFile(SourceFile("assets/Room2.dat")));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
}

TEST(MapWrites, NeverWritesOverAFileItReads) {
    ScratchDir dir;
    const fs::path at = dir.path();
    PlaceOldFiles(at);
    fs::create_symlink("Room.dat", at / "link.tmx");
    fs::create_hard_link(at / "Room.dat", at / "hard.png");
    fs::create_symlink("quillmoor.tsx", at / "tileset-link.tmx");
    const auto in = [&at](const char* name) { return (at / name).string(); };
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::string same = "is this same file";
    const std::string ownTileset = "would be the tileset " + in("quillmoor.tsx") + " itself";
    const std::vector<Case> cases = {
        {{"export", in("Room.dat"), in("Room.dat")}, same},
        {{"render", in("Room.dat"), in("Room.dat")}, same},
        {{"import", in("room.tmx"), in("room.tmx")}, same},
        {{"export", in("Room.dat"), in("link.tmx")}, same},
        {{"render", in("Room.dat"), in("hard.png")}, same},
        {{"import", in("link.tmx"), in("Room.dat")}, same},
        {{"export", in("quillmoor.tsx"), in("other.tmx")}, same},
        {{"export", in("Room.dat"), in("quillmoor.tsx")}, ownTileset},
        {{"export", in("Room.dat"), in("tileset-link.tmx"), "--force"}, ownTileset},
    };
    const std::map<std::string, std::string> before = Contents(at);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const ToolRun run = RunMapTool(c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_TRUE(Contents(at) == before) << "a file changed";
    }
}

TEST(MapWrites, ExportReplacesATilesetThatDiffersOnlyWhenForced) {
    ScratchDir dir;
    PlaceOldFiles(dir.path());
    const std::string tileset = (dir.path() / "quillmoor.tsx").string();
    const std::string map = (dir.path() / "room.tmx").string();
    const std::string made = ReadFile(tileset);
    struct stat first {};
    ASSERT_EQ(stat(tileset.c_str(), &first), 0);

    // The same tileset again is left alone, not written anew.
    const std::string room2 = SourceFile("assets/Room2.dat");
    ToolRun run = RunMapTool({"export", room2, (dir.path() / "room2.tmx").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    struct stat again {};
    ASSERT_EQ(stat(tileset.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino);

    // A tileset changed by hand stops the export before anything is written...
    const std::string own = made + "<!-- my own -->\n";
    std::ofstream(tileset, std::ios::binary) << own;
    const std::string oldMap = ReadFile(map);
    run = RunMapTool({"export", room2, map});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(tileset + " differs"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--force"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(tileset), own);
    EXPECT_EQ(ReadFile(map), oldMap);

    // ...and --force replaces it.
    run = RunMapTool({"export", room2, map, "--force"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(tileset), made);
    EXPECT_NE(ReadFile(map), oldMap);
    EXPECT_EQ(RunMapTool({"render", room2, map, "--force"}).status, 2);
}

}  // namespace
}  // namespace quillmoor::maptest
