// The knight's surroundings in words, from the tile table.
#include "surroundings.h"

#include "tiles.h"

namespace quillmoor {

// Turns tile codes, the knight's position and the fight's numbers into short spoken sentences. The
// functions keep no state and change nothing: each builds its text from its arguments, so the
// caller must have updated the game state first. TileWords gives the words for one square,
// SquareWords adds the map's bounds, and the position, step and walk-end texts are built on those
// two. The fight and inventory texts work from captions as shown.
std::string TileWords(int16_t code) {
    switch (code) {
        case tile::Door:
            return "a door";
        case tile::Wall:
            return "wall";
        case tile::Grass:
            return "grass";
        case tile::OpenWater:
            return "water";
        case tile::Mystic:
            return "the mystic";
        case tile::BridgeOperator:
            return "the bridge operator";
        case tile::MonsterKnight:
            return "the monster knight";
        case tile::Princess:
            return "the princess";
        case tile::Bridge:
            return "the bridge";
        case tile::GuyInRobe:
            return "the guy in the robe";
        default:
            break;
    }
    // The ranges hold neither each other's codes nor those of the switch: 18, open water, lies
    // between the two bank ranges and has already returned.
    if (code >= 3 && code <= 9) return "a path";
    if (code >= 10 && code <= 17) return "the river's earth bank";
    if (code >= 19 && code <= 26) return "the river's grass bank";
    if ((code >= 32 && code <= 36) || code == 46) return "rough ground";
    if (code >= tile::KnightLeft && code <= tile::KnightDown) return "a knight";
    if (code >= 48 && code <= tile::SerpentHead) return "the sea serpent";
    // Left over here are the key frames 41 to 45, the masks 53 to 56 and codes outside 0 to 56, so
    // the kind decides the words.
    switch (KindOf(code)) {
        case TileKind::Walkable:
            return "open ground";
        case TileKind::Key:
            return "a key";
        case TileKind::Door:
            return "a door";
        case TileKind::Figure:
            return "someone";
        case TileKind::Blocking:
            break;
    }
    return "something in the way";
}

namespace {

// Columns and rows count from 1, and World is indexed column first. The bounds test must come
// before the casts, since a negative coordinate would become a huge index.
std::string SquareWords(const MainState& state, int x, int y) {
    if (x < 1 || x > kMapColumns || y < 1 || y > kMapRows) return "the edge of the map";
    return TileWords(state.World[static_cast<size_t>(x)][static_cast<size_t>(y)]);
}

// An unknown facing, such as the initial 0, gives an empty string and not a null pointer, so
// callers may look at the first character.
const char* FacingWords(int16_t facing) {
    switch (facing) {
        case 1:
            return "up";
        case 2:
            return "left";
        case 3:
            return "down";
        case 4:
            return "right";
        default:
            return "";
    }
}

std::string Around(const MainState& state) {
    const int x = state.PlayerX;
    const int y = state.PlayerY;
    return "Above: " + SquareWords(state, x, y - 1) + ". Left: " + SquareWords(state, x - 1, y) +
           ". Right: " + SquareWords(state, x + 1, y) + ". Below: " + SquareWords(state, x, y + 1) +
           ".";
}

}  // namespace

std::string DescribeSurroundings(const MainState& state) {
    const int x = state.PlayerX;
    const int y = state.PlayerY;
    // Both coordinates are 0 until the knight has been placed.
    if (x < 1 || y < 1) return {};
    std::string text = "Knight at column " + std::to_string(x) + ", row " + std::to_string(y);
    // The first character is the terminator when the facing has no words; the phrase is then left
    // out.
    if (*FacingWords(state.Facing)) text += std::string(", facing ") + FacingWords(state.Facing);
    text += ". " + Around(state);
    if (state.InRoom2 == kTrue) text = "Second room. " + text;
    return text;
}

namespace {

// The number as shown, without the space that stands in a positive number's sign's place.
std::string Trimmed(const std::string& shown) {
    // For " 35", first is 1 and last is 2, so two characters are kept: "35". Text that is empty or
    // all spaces has no first and gives an empty string.
    const size_t first = shown.find_first_not_of(' ');
    const size_t last = shown.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : shown.substr(first, last - first + 1);
}

}  // namespace

std::string StartNews(const std::string& openingText, const MainState& state) {
    return openingText + " " + DescribeSurroundings(state);
}

std::string StepNews(const MainState& state, bool across, bool tookKey) {
    std::string text = tookKey ? "You take the key. " : "";
    text += across ? "Column " + std::to_string(state.PlayerX) + "."
                   : "Row " + std::to_string(state.PlayerY) + ".";
    // Work on copies to find the square ahead; rows grow downwards, so up is y - 1.
    int x = state.PlayerX, y = state.PlayerY;
    switch (state.Facing) {
        case 1:
            --y;
            break;
        case 2:
            --x;
            break;
        case 3:
            ++y;
            break;
        case 4:
            ++x;
            break;
        default:
            // Without a known facing no square is ahead, so the news ends with the column or row.
            return text;
    }
    // Worked out first so that the test below never indexes World outside the map. Off the map,
    // SquareWords supplies the edge's words. Walkable ground stays unmentioned.
    const bool onMap = x >= 1 && x <= kMapColumns && y >= 1 && y <= kMapRows;
    if (!onMap ||
        KindOf(state.World[static_cast<size_t>(x)][static_cast<size_t>(y)]) != TileKind::Walkable)
        text += " Ahead: " + SquareWords(state, x, y) + ".";
    return text;
}

// Needs no check for an unplaced knight: at column 0, row 0 all four neighbours fail the bounds
// test and read as the map's edge.
std::string WalkEndNews(const MainState& state, bool withSquare) {
    std::string text = Around(state);
    if (withSquare) {
        text = "At column " + std::to_string(state.PlayerX) + ", row " +
               std::to_string(state.PlayerY) + ". " + text;
    }
    return text;
}

// The sign is tested before the code is narrowed to 16 bits, so the edge marker is never looked up
// as a tile.
std::string RefusedStepNews(int code) {
    return "Blocked: " +
           (code < 0 ? std::string("the edge of the map") : TileWords(static_cast<int16_t>(code))) +
           ".";
}

std::string TooShortPressNews() {
    return "No step: the key was let go too soon.";
}

// Any portrait other than the monster knight's counts as the serpent. PortraitWords makes the same
// choice, so a new monster needs both changed.
std::string FightStartNews(int16_t portrait) {
    return portrait == tile::MonsterKnight ? "The monster knight attacks!"
                                           : "The sea serpent attacks!";
}

// With an empty result, " 35" and " 94" give "Monster health 35. Your health 94."; a result such
// as "YOU WIN" goes in front with its own full stop.
std::string BlowNews(const std::string& result, const std::string& monsterShown,
                     const std::string& yoursShown) {
    std::string text = result.empty() ? "" : result + ". ";
    return text + MonsterHealthWords(monsterShown) + ". " + YourHealthWords(yoursShown) + ".";
}

std::string PortraitWords(int16_t portrait) {
    return portrait == tile::MonsterKnight ? "Monster knight" : "Sea serpent";
}

std::string MonsterHealthWords(const std::string& shown) {
    return "Monster health " + Trimmed(shown);
}

std::string YourHealthWords(const std::string& shown) {
    return "Your health " + Trimmed(shown);
}

std::string InventoryPlaceWords(const std::string& caption) {
    return caption.empty() ? "empty inventory place" : caption;
}

// Only `now` is tested, so a replaced item is told as new without naming the old one. The two
// captions are not compared: call this only when they differ.
std::string InventoryChangeWords(const std::string& before, const std::string& now) {
    return now.empty() ? "Gone from the inventory: " + before : "New in the inventory: " + now;
}

}  // namespace quillmoor
