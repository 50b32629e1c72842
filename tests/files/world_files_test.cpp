// The desktop's rooms on disk as the core is handed them: named by their folder's path however
// the folder is spelt, read only as far as the reader asks, and an unknown folder never taken for
// the working one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "world_files.h"

namespace quillmoor {
namespace {

class RoomFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmoor-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder";
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    std::string Folder() const { return folder_.string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(folder_ / name, std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.flush()) << "cannot write " << name;
    }

  private:
    std::filesystem::path folder_;
};

const std::string kRoomLine = "2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2\r\n";

TEST_F(RoomFolder, NamesARoomByItsPathWithOrWithoutTheFolderSlash) {
    for (const std::string& spelt : {Folder(), Folder() + "/"}) {
        const WorldFiles files(spelt);
        EXPECT_EQ(files.Where("Room2.dat"), Folder() + "/Room2.dat");
        EXPECT_EQ(files.Unusable(), std::nullopt);
        WorldGrid world{};
        EXPECT_EQ(LoadWorld(*RoomsIn(spelt), "Room2.dat", world),
                  "The world file " + Folder() + "/Room2.dat cannot be opened (" +
                      std::strerror(ENOENT) +
                      "); put it beside the quillmoor program and start the game again.");
    }
    const auto unknown = WorldFiles("").Unusable();
    ASSERT_TRUE(unknown.has_value());
    EXPECT_NE(unknown->find("folder of the quillmoor program is not known"), std::string::npos);
}

// A room with many megabytes after its fifteenth line is read no further than that line.
TEST_F(RoomFolder, HandsOverNoMoreThanTheReaderAsksFor) {
    std::string room;
    for (int i = 0; i < 15; ++i)
        room += kRoomLine;
    Write("Room1.dat", room + std::string(16 << 20, '9'));
    WorldFiles files(Folder());
    size_t handed = 0;
    int pieces = 0;
    const WorldSourceError error = files.Read("Room1.dat", [&](std::string_view bytes) {
        handed += bytes.size();
        return ++pieces < 2;
    });
    EXPECT_EQ(error, WorldSourceError{});
    EXPECT_EQ(pieces, 2) << "the file went on being read after the reader had enough";
    EXPECT_LT(handed, size_t{1} << 20);

    WorldGrid world{};
    EXPECT_EQ(LoadWorld(files, "Room1.dat", world), std::nullopt);
    EXPECT_EQ(world[20][15], 2);
}

}  // namespace
}  // namespace quillmoor
