// Where the rooms come from, seen from the core: the game asks its world source for each room by
// name when it needs it, names the room in messages as the source does, tells the source's reasons
// in the reader's sentences, reads the same room from pieces of any size, and tells the source to
// stop once it has fifteen lines. No file is touched here: the rooms are bytes in memory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "world_field_walk.h"

namespace quillmoor::testing {
namespace {

// Rooms kept in memory and handed over `piece` bytes at a time, with a record of what was asked.
class MemoryRooms final : public WorldSource {
  public:
    std::map<std::string, std::string> rooms;
    // A room that cannot be had: the bytes handed over before it failed, and why.
    std::map<std::string, std::pair<std::string, WorldSourceError>> refused;
    size_t piece = 64;
    std::string where = "memory/";
    std::vector<std::string>* asked = nullptr;
    size_t handed = 0;  // bytes handed over by the last read

    WorldSourceError Read(const std::string& name, const Take& take) override {
        if (asked) asked->push_back(name);
        handed = 0;
        if (auto it = refused.find(name); it != refused.end()) {
            if (!it->second.first.empty()) take(it->second.first);
            return it->second.second;
        }
        const auto it = rooms.find(name);
        if (it == rooms.end()) return {"No such room", ""};
        const std::string_view bytes = it->second;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const std::string_view next = bytes.substr(at, piece);
            handed += next.size();
            if (!take(next)) break;
        }
        return {};
    }
    std::string Where(const std::string& name) const override { return where + name; }
};

class WorldSourceGame : public ::testing::Test {
  protected:
    RecordingHost host;
    Game game{host};
    MainState& m = game.frmMain;
    std::vector<std::string> asked;
    Room room1;
    Room room2{tile::Wall};

    // The two rooms in memory, as the game is started on them.
    std::unique_ptr<MemoryRooms> Rooms() {
        auto rooms = std::make_unique<MemoryRooms>();
        rooms->rooms = {{"Room1.dat", room1.Text()}, {"Room2.dat", room2.Text()}};
        rooms->asked = &asked;
        return rooms;
    }
    void ThroughTheDoor() {
        m.HasKey = kTrue;
        game.KeyDown(key::Up);
        game.MovementTick();
        game.KeyUp(key::Up);
    }
};

// Room 2 is asked for at the door, and afresh at every door: never at the start.
TEST_F(WorldSourceGame, EachRoomIsAskedForByNameWhenItIsNeeded) {
    room1.Set(10, 8, tile::Door);
    room2.Set(19, 13, tile::Door).Set(19, 14, tile::Grass);
    ASSERT_TRUE(game.Start(Rooms()));
    EXPECT_EQ(asked, std::vector<std::string>{"Room1.dat"});
    EXPECT_EQ(m.World[10][8], tile::Door);

    ThroughTheDoor();
    EXPECT_EQ(asked, (std::vector<std::string>{"Room1.dat", "Room2.dat"}));
    EXPECT_EQ(m.World[1][1], tile::Wall);
    EXPECT_EQ(m.InRoom2, kTrue);

    ThroughTheDoor();  // the door above the square he arrives on
    EXPECT_EQ(asked, (std::vector<std::string>{"Room1.dat", "Room2.dat", "Room2.dat"}));
    EXPECT_TRUE(host.fatalErrors.empty()) << host.fatalErrors.at(0);
}

// The reasons a source gives reach the player in the reader's own sentences, naming the room as
// the source names it; the grid is left as it was.
TEST_F(WorldSourceGame, ASourcesReasonsAreToldInTheReadersSentences) {
    const WorldWords words{false, "put it back", "start the game again"};
    const struct {
        const char* name;
        std::string before;  // handed over before the source gave up
        WorldSourceError error;
        std::string said;
    } cases[] = {
        {"cannot be opened",
         "",
         {"Permission denied", ""},
         "The world file memory/Room2.dat cannot be opened (Permission denied); put it back and "
         "start the game again."},
        {"is not a regular file",
         "",
         {"", "a named pipe (FIFO)"},
         "The world file memory/Room2.dat is not a regular file but a named pipe (FIFO), so it "
         "cannot be read as a room; put a plain text file of 15 lines of tile codes there."},
        {"fails part of the way",
         "2.2\r\n2.2\r\n2.",
         {"reading failed: Input/output error", ""},
         "The world file memory/Room2.dat cannot be opened (reading failed: Input/output error); "
         "put it back and start the game again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost caseHost;
        Game caseGame(caseHost);
        room1.Set(10, 8, tile::Door);
        auto rooms = Rooms();
        rooms->refused["Room2.dat"] = {c.before, c.error};
        ASSERT_TRUE(caseGame.Start(std::move(rooms), words));
        const WorldGrid before = caseGame.frmMain.World;
        caseGame.frmMain.HasKey = kTrue;
        caseGame.KeyDown(key::Up);
        caseGame.MovementTick();
        ASSERT_EQ(caseHost.fatalErrors.size(), 1u);
        EXPECT_EQ(caseHost.fatalErrors[0], c.said);
        EXPECT_EQ(caseGame.frmMain.World, before);
        EXPECT_TRUE(caseGame.Ended());
    }
}

// A source that cannot give rooms at all, or none at all, stops the game before any room is
// asked for.
TEST_F(WorldSourceGame, AnUnusableSourceStopsTheGameAtItsStart) {
    class Nowhere final : public WorldSource {
      public:
        WorldSourceError Read(const std::string&, const Take&) override {
            ADD_FAILURE() << "a room was asked of a source that has none";
            return {};
        }
        std::optional<std::string> Unusable() const override { return "There are no rooms."; }
    };
    EXPECT_FALSE(game.Start(std::make_unique<Nowhere>()));
    EXPECT_EQ(host.fatalErrors, std::vector<std::string>{"There are no rooms."});
    EXPECT_FALSE(game.Start(Rooms())) << "a game that has ended does not start";
    EXPECT_TRUE(asked.empty());

    RecordingHost noneHost;
    Game none(noneHost);
    EXPECT_FALSE(none.Start(nullptr));
    EXPECT_EQ(noneHost.fatalErrors.size(), 1u);
}

// However the bytes are cut into pieces (a line's end, a byte-order mark or a number split
// between two), the reading is the one of the whole text, and the source is told to stop once
// the fifteenth line is read.
TEST(WorldSourcePieces, AnyCutReadsAsTheWholeText) {
    const std::string room = Room().Text();
    const std::string junk(100000, 'x');
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"CR LF lines and more after them", room + junk},
        {"lone CRs, a byte-order mark", "\xef\xbb\xbf" + JoinLines(Room(7).Lines(), "\r")},
        {"long numbers, blanks, signs",
         JoinLines(std::vector<std::string>(15, " 0000000000012 . -3 .+40000.9,9"), "\n", false)},
        {"UTF-16", std::string("\xff\xfe", 2) + room},
        {"a NUL byte", "1.2\r\n3.4\r\n5.\0.6\r\n" + room},
        {"14 lines", JoinLines(std::vector<std::string>(14, "2.2"), "\r\n")},
        {"nothing", ""},
    };
    for (const auto& t : texts) {
        const WorldScan whole = ScanWorld(t.text, "memory/Room1.dat");
        for (size_t piece : {1, 2, 3, 5, 8, 31, 4096}) {
            SCOPED_TRACE(std::string(t.name) + ", pieces of " + std::to_string(piece));
            MemoryRooms rooms;
            rooms.rooms["Room1.dat"] = t.text;
            rooms.piece = piece;
            const WorldScan scan = ScanWorld(rooms, "Room1.dat");
            EXPECT_EQ(fieldwalk::Difference(scan, whole), "");
            EXPECT_EQ(FirstLoadError(scan), FirstLoadError(whole));
            if (t.text.ends_with(junk)) {
                EXPECT_LT(rooms.handed, room.size() + piece + 4);
            }
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing
