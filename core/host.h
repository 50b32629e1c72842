// What the game asks of its windows. The core decides; the windows (or a test's recorder) carry
// out these requests and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quillmoor {

inline constexpr int kViewColumns = 17;
inline constexpr int kViewRows = 8;
inline constexpr int kTilePixels = 32;

// One redraw of the map view, worked out by the core: the tile code of each of the 17 x 8 view
// squares (row first) and where and how the knight is put over them. Every code has a picture; the
// core reports a fatal error instead of asking for a frame that would need a missing one.
struct MapFrame {
    std::array<std::array<int16_t, kViewColumns>, kViewRows> tiles{};  // tiles[row][column]
    int knightX = 0;  // top-left pixel of the knight; may lie outside the view
    int knightY = 0;
    int16_t sprite = 0;  // painted with OR after the mask
    int16_t mask = 0;    // painted with AND first

    bool operator==(const MapFrame&) const = default;
};

// What the fight window shows. It follows the fight rules; the window only copies it onto its
// controls.
struct FightView {
    int16_t portrait = 29;  // tile picture in Picture1
    std::string MonsterHP;  // the two health numbers as shown
    std::string YouHP;
    bool YouWinVisible = false;
    std::string YouWinCaption = "YOU WIN";
    bool SpellVisible = false;
    // The fight's health as it stands, for a screen reader: a new fight leaves the last fight's
    // numbers on the labels until its first blow, but a screen reader reading the window as it
    // comes up is to hear this fight's.
    int16_t monsterHealth = 0;
    int16_t playerHealth = 0;
};

class GameHost {
  public:
    virtual ~GameHost() = default;

    // The text log: the new text goes directly behind what is there, with nothing between.
    virtual void AppendLog(const std::string& text) = 0;
    // Replaces the whole log (only the game start does this).
    virtual void SetLog(const std::string& text) = 0;
    // Paints the frame into the view's back buffer and presents it at once.
    virtual void DrawMapView(const MapFrame& frame) = 0;
    // The caption of inventory label Inv(index), index 0..11.
    virtual void SetInventoryCaption(int index, const std::string& caption) = 0;
    // The fight window does not exist yet (or the player closed it): create it with its controls
    // as new, show it (not modal) and make it active with the focus on the monster's portrait.
    virtual void ShowFightWindow(const FightView& view) = 0;
    // The open fight window shows `view` from now on; it is neither shown again nor raised.
    virtual void RefreshFightWindow(const FightView& view) = 0;
    // A new fight has begun in the open fight window: bring it to the front and make it active, so
    // that a player who went back to the map view sees the fight. Nothing else about it changes.
    virtual void RaiseFightWindow() = 0;
    // The immediate end: leave at once with status 0; no other window's close handling runs.
    virtual void EndProgram() = 0;
    // Something the game cannot go on without failed: show `message`, then end with status 1.
    virtual void FatalError(const std::string& message) = 0;
    // News for a player who cannot see the windows, in the words the core chose, to be spoken by
    // the player's screen reader now. The core decides what is news and when; a host without a
    // screen reader lets it go.
    virtual void Tell(const std::string& /*news*/) {}
};

}  // namespace quillmoor
