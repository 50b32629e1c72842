// What the core's tests share: a throw-away program folder, rooms written into it as world files,
// and a game started on them with a recording host, so each test builds the smallest room that
// shows its rule.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "game.h"
#include "recording_host.h"
#include "tiles.h"
#include "world.h"
#include "world_files.h"

namespace quillmoor::testing {

// A fresh folder under the system's temporary folder, removed again with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmoor-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder without a trailing separator, as a program folder is usually spelt.
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = File(name);
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        if (!out) ADD_FAILURE() << "cannot write " << file;
        return file;
    }

  private:
    std::string path_;
};

// The lines joined with `end`; the last one gets it too unless `finalEnd` is false.
inline std::string JoinLines(const std::vector<std::string>& lines, const std::string& end,
                             bool finalEnd = true) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalEnd) text += end;
    }
    return text;
}

// A room of 20 x 15 squares, all grass unless a test says otherwise.
struct Room {
    std::array<std::array<int16_t, kMapRows + 1>, kMapColumns + 1> codes{};  // [column][row]

    explicit Room(int16_t fill = tile::Grass) {
        for (int c = 1; c <= kMapColumns; ++c) {
            for (int r = 1; r <= kMapRows; ++r)
                codes[c][r] = fill;
        }
    }
    Room& Set(int column, int row, int16_t code) {
        codes[column][row] = code;
        return *this;
    }
    int16_t At(int column, int row) const { return codes[column][row]; }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int r = 1; r <= kMapRows; ++r) {
            std::string line;
            for (int c = 1; c <= kMapColumns; ++c) {
                if (c > 1) line += '.';
                line += std::to_string(codes[c][r]);
            }
            lines.push_back(line);
        }
        return lines;
    }
    std::string Text() const { return JoinLines(Lines(), "\r\n"); }
};

// Every member of the main window's state, for "nothing changed" checks.
inline auto Tie(const MainState& s) {
    return std::tie(s.HoldLeft, s.HoldUp, s.HoldRight, s.HoldDown, s.HoldSpace, s.HasKey, s.PlayerX,
                    s.PlayerY, s.World, s.ScrollX, s.ScrollY, s.Facing, s.KeyAnimFrame,
                    s.KeyAnimAscending, s.Dialogue, s.InRoom2, s.DragonPending, s.MagicFound,
                    s.Fight);
}
inline auto Tie(const MonsterState& s) {
    return std::tie(s.Win, s.MonsterHealth, s.PlayerHealth, s.MonsterKind);
}
inline auto Tie(const FightView& v) {
    return std::tie(v.portrait, v.MonsterHP, v.YouHP, v.YouWinVisible, v.YouWinCaption,
                    v.SpellVisible);
}

inline const std::string kOpeningText =
    "Hurry the princess has been captured by evil monster people.  You, our bravest knight, have "
    "been selected to rescue the princess.";
inline const std::array<std::string, 5> kDialogueLines = {
    "Guy In Robe : You must hurry the princess is in great danger.",
    "Bridge Operator : You want across the bridge? Okay, let me just pull this lever.",
    "Monster Knight : You'll never rescue the princess!",
    "Mystic : Hey, your the knight!  You will need this to rescue the princess...It's a spell "
    "that, when used, will shoot rockets at your enemy.  But it can only be used once.",
    "Princess : Thank you brave soldier for saving my life, you shall be made a General for you "
    "service to the kingdom.",
};
inline const std::string kLockedLeft = "This door is locked. You need a key.";
inline const std::string kLocked = "Narrator : This door is locked. You need a key.";

// A game on two synthetic rooms. Tests change room1 and room2 first, then call StartGame.
class GameFixture : public ::testing::Test {
  protected:
    TempDir dir;
    Room room1;
    Room room2;
    RecordingHost host;
    Game game{host};
    MainState& m = game.frmMain;
    MonsterState& fm = game.FrmMonster;

    void StartGame() {
        dir.Write("Room1.dat", room1.Text());
        dir.Write("Room2.dat", room2.Text());
        ASSERT_TRUE(game.Start(RoomsIn(dir.path())));
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            game.MovementTick();
    }
    void Story(int n = 1) {
        for (int i = 0; i < n; ++i)
            game.StoryTick();
    }
    // Holds the key for `ticks` movement ticks, then lets it go.
    void Press(int keyCode, int ticks = 1) {
        game.KeyDown(keyCode);
        Tick(ticks);
        game.KeyUp(keyCode);
    }
    void Place(int x, int y, int scrollX, int scrollY) {
        m.PlayerX = static_cast<int16_t>(x);
        m.PlayerY = static_cast<int16_t>(y);
        m.ScrollX = static_cast<int16_t>(scrollX);
        m.ScrollY = static_cast<int16_t>(scrollY);
    }
    // From the start square, through a door above him with the key: the second room, armed.
    void EnterRoom2ByStepUp() {
        room1.Set(10, 8, tile::Door);
        StartGame();
        m.HasKey = kTrue;
        Press(key::Up);
        ASSERT_EQ(m.InRoom2, kTrue);
    }
    // The monster knight's whole fight, four sword blows, ending with 76 health left.
    void WinMonsterKnightFight() {
        game.Fight(1);
        for (int i = 0; i < 4; ++i)
            game.Command1_Click();
        ASSERT_EQ(fm.Win, kTrue);
        ASSERT_EQ(fm.PlayerHealth, 76);
    }
};

}  // namespace quillmoor::testing
