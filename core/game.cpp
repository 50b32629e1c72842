// The rules of the game: start, keys, the movement tick, the story tick, the fights and the
// serpent.
#include "game.h"

#include <algorithm>

#include "surroundings.h"
#include "tiles.h"

namespace quillmoor {

namespace {

const char* const kOpeningText =
    "Hurry the princess has been captured by evil monster people.  You, our bravest knight, have "
    "been selected to rescue the princess.";

const std::array<std::string, 5> kDialogue = {
    "Guy In Robe : You must hurry the princess is in great danger.",
    "Bridge Operator : You want across the bridge? Okay, let me just pull this lever.",
    "Monster Knight : You'll never rescue the princess!",
    "Mystic : Hey, your the knight!  You will need this to rescue the princess...It's a spell "
    "that, when used, will shoot rockets at your enemy.  But it can only be used once.",
    "Princess : Thank you brave soldier for saving my life, you shall be made a General for you "
    "service to the kingdom.",
};

const char* const kSpellCaption = "Magic Rocket Spell";

// Fixed squares of the rooms, (column, row).
constexpr int kKeyColumn = 2, kKeyRow = 4;
constexpr int kBridgeOperatorsSquareColumn = 2, kBridgeOperatorsSquareRow = 7;
constexpr int kMonsterKnightColumn = 2, kMonsterKnightRow = 11;
constexpr int kSerpentTriggerColumn = 5, kSerpentTriggerRow = 4;
constexpr int kSerpentBridgeColumn = 2, kSerpentBridgeTop = 4, kSerpentBridgeBottom = 8;
constexpr std::array<std::array<int, 2>, 7> kSerpentSquares = {
    {{8, 3}, {8, 4}, {9, 4}, {10, 4}, {12, 5}, {13, 5}, {14, 5}}};

// The view can go no further than the map's edge: 20 - 17 columns and 15 - 8 rows.
constexpr int16_t kMaxScrollX = kMapColumns - kViewColumns;
constexpr int16_t kMaxScrollY = kMapRows - kViewRows;
// A step down never leaves row 14, so the knight is never in the view's bottom row.
constexpr int16_t kLowestRow = kMapRows - 1;

// One arrow key: its hold flag, the way the knight then faces, the square it aims at and what a
// locked door says. The blocks run in this order.
struct Direction {
    int16_t MainState::*hold;
    int16_t facing;
    int dx;
    int dy;
    const char* lockedMessage;
};
constexpr std::array<Direction, 4> kDirections = {{
    {&MainState::HoldLeft, 2, -1, 0, "This door is locked. You need a key."},
    {&MainState::HoldRight, 4, +1, 0, "Narrator : This door is locked. You need a key."},
    {&MainState::HoldUp, 1, 0, -1, "Narrator : This door is locked. You need a key."},
    {&MainState::HoldDown, 3, 0, +1, "Narrator : This door is locked. You need a key."},
}};
constexpr int kUpBlock = 2;

// A held walk's steps are told no oftener than once a second.
constexpr int kTicksBetweenStepNews = 10;

// Health only ever goes down; it stops at the bottom of the 16-bit range instead of wrapping.
int16_t Lower(int16_t value, int amount) {
    return static_cast<int16_t>(std::max<int>(INT16_MIN, value - amount));
}

// The fight window's numbers: a leading space stands in the sign's place for 0 and above.
std::string HealthText(int16_t value) {
    std::string text = std::to_string(value);
    if (value >= 0) text.insert(text.begin(), ' ');
    return text;
}

}  // namespace

Game::Game(GameHost& host) : host_(host) {
    Inv[0] = "Steel Sword";
}

bool Game::Start(std::unique_ptr<WorldSource> rooms, const WorldWords& words) {
    if (ended_ || started_) return !ended_;
    rooms_ = std::move(rooms);
    if (!rooms_) {
        Fatal("The game was given no world files to read.");
        return false;
    }
    if (auto unusable = rooms_->Unusable()) {
        Fatal(*unusable);
        return false;
    }
    worldWords_ = words;
    MainState& m = frmMain;
    if (auto error = LoadWorld(*rooms_, "Room1.dat", m.World, worldWords_)) {
        Fatal(*error);
        return false;
    }
    m.ScrollX = 2;
    m.ScrollY = 6;
    m.PlayerX = 10;
    m.PlayerY = 9;
    m.HoldLeft = m.HoldRight = m.HoldUp = m.HoldDown = m.HoldSpace = m.HasKey = kFalse;
    m.Facing = 3;
    m.KeyAnimAscending = kTrue;
    m.MagicFound = kFalse;
    m.KeyAnimFrame = 5;
    m.DragonPending = kTrue;
    host_.SetLog(kOpeningText);
    m.Dialogue = kDialogue;
    started_ = true;
    lastLogTold_ = kOpeningText;
    host_.Tell(StartNews(kOpeningText, m));
    return true;
}

// The hold flag a key keeps, or none for any other key.
static int16_t* HoldFlag(MainState& m, int keyCode) {
    switch (keyCode) {
        case key::Left:
            return &m.HoldLeft;
        case key::Right:
            return &m.HoldRight;
        case key::Up:
            return &m.HoldUp;
        case key::Down:
            return &m.HoldDown;
        case key::Space:
            return &m.HoldSpace;
        default:
            return nullptr;
    }
}

bool Game::AnyArrowHeld() const {
    const MainState& m = frmMain;
    return m.HoldLeft == kTrue || m.HoldUp == kTrue || m.HoldRight == kTrue || m.HoldDown == kTrue;
}

void Game::KeyDown(int keyCode) {
    if (ended_) return;
    // A key let go and pressed again before the next tick is one press: a window system may
    // deliver a held key's repeats that way.
    const bool again = keyCode == releasedSinceTick_;
    releasedSinceTick_ = 0;
    if (!again) pressedSinceLog_ = true;
    if (keyCode == key::Escape) {
        EndNow();
    } else if (int16_t* hold = HoldFlag(frmMain, keyCode)) {
        const bool arrow = keyCode != key::Space;
        if (arrow && again) walkEndPending_ = false;
        if (arrow && !again && !AnyArrowHeld()) {
            walkTicks_ = walkSteps_ = 0;
            refusalTold_ = walkEndPending_ = false;
        }
        *hold = kTrue;
    }
}

// Escape has no flag: its key-up, like any other key's, does nothing.
void Game::KeyUp(int keyCode) {
    if (ended_) return;
    int16_t* hold = HoldFlag(frmMain, keyCode);
    if (!hold) return;
    // A key the game let go itself (a fight began) ended no walk of the player's.
    const bool wasHeld = *hold == kTrue;
    *hold = kFalse;
    if (!wasHeld || !started_) return;
    releasedSinceTick_ = keyCode;
    if (keyCode != key::Space && !AnyArrowHeld()) walkEndPending_ = true;
}

// The walk's end, told at the first tick after its last arrow key was let go. The steps' own news
// was cut short by the key's repeats, so the square he stopped on is told; a press that ended
// before any move did nothing, and says so.
void Game::TellWalkEnd() {
    walkEndPending_ = false;
    if (walkTicks_ == 0) {
        host_.Tell(TooShortPressNews());
    } else if (walkSteps_ > 0) {
        host_.Tell(WalkEndNews(frmMain, walkSteps_ > 1));
    }
    walkTicks_ = walkSteps_ = 0;
}

void Game::FocusLost() {
    if (ended_) return;
    MainState& m = frmMain;
    m.HoldLeft = m.HoldUp = m.HoldRight = m.HoldDown = m.HoldSpace = kFalse;
    walkEndPending_ = false;
}

// Every log message is news, once: the same message again (a key held against a locked door, Space
// held before a figure) is news only when a key was pressed since.
void Game::Log(const std::string& text) {
    host_.AppendLog(text);
    if (ended_ || (text == lastLogTold_ && !pressedSinceLog_)) return;
    lastLogTold_ = text;
    pressedSinceLog_ = false;
    host_.Tell(text);
}

void Game::MovementTick() {
    if (ended_ || !started_) return;
    MainState& m = frmMain;

    // The key spins while it lies on the map: 45, 44, 43, 42, 41, 42, ... and back.
    if (m.HasKey == kFalse) {
        const int16_t frame = m.KeyAnimFrame;
        if (frame >= 1 && frame <= 5) {
            m.World[kKeyColumn][kKeyRow] = static_cast<int16_t>(40 + frame);
            if (frame == 5) {
                m.KeyAnimFrame = 4;
                m.KeyAnimAscending = kFalse;
            } else if (frame == 1) {
                m.KeyAnimFrame = 2;
                m.KeyAnimAscending = kTrue;
            } else {
                m.KeyAnimFrame =
                    static_cast<int16_t>(m.KeyAnimAscending == kTrue ? frame + 1 : frame - 1);
            }
        }
    }

    releasedSinceTick_ = 0;
    if (walkEndPending_ && !AnyArrowHeld()) TellWalkEnd();
    const bool walking = AnyArrowHeld();
    refusedCode_.reset();
    stepped_ = tookKey_ = enteredRoom_ = false;
    for (int d = 0; d < static_cast<int>(kDirections.size()); ++d) {
        if (m.*kDirections[d].hold != kTrue) continue;
        RunDirection(d);
        if (ended_) return;
    }
    if (walking) {
        ++walkTicks_;
        ++ticksSinceStepNews_;
        if (enteredRoom_) {
            walkSteps_ = 0;  // the new room's square is told now, not again at the key's release
            host_.Tell(DescribeSurroundings(m));
        } else if (stepped_) {
            ++walkSteps_;
            refusalTold_ = false;
            // A held key steps every tick, faster than any sentence: the first step, what stops
            // him ahead, the key and one step a second are told, so the news never falls behind
            // the knight; the walk's end follows at the key's release.
            const std::string news = StepNews(m, steppedAcross_, tookKey_);
            if (walkSteps_ == 1 || tookKey_ || ticksSinceStepNews_ >= kTicksBetweenStepNews ||
                news.find(" Ahead: ") != std::string::npos) {
                host_.Tell(news);
                ticksSinceStepNews_ = 0;
            }
        } else if (refusedCode_ && !refusalTold_) {
            refusalTold_ = true;
            host_.Tell(RefusedStepNews(*refusedCode_));
        }
    }

    RedrawMapView();
    if (ended_) return;
    SerpentTrigger();
}

void Game::RunDirection(int index) {
    const Direction& dir = kDirections[index];
    MainState& m = frmMain;
    m.Facing = dir.facing;  // he turns even when he cannot move
    const int tx = m.PlayerX + dir.dx;
    const int ty = m.PlayerY + dir.dy;
    if (tx < 1 || tx > kMapColumns || ty < 1 || ty > kMapRows) {
        refusedCode_ = -1;
        return;
    }
    switch (KindOf(m.World[tx][ty])) {
        case TileKind::Walkable:
            Step(index, false);
            stepped_ = true;
            steppedAcross_ = dir.dx != 0;
            break;
        case TileKind::Key:
            Step(index, true);
            m.HasKey = kTrue;
            m.World[m.PlayerX][m.PlayerY] = tile::Grass;
            stepped_ = tookKey_ = true;
            steppedAcross_ = dir.dx != 0;
            break;
        case TileKind::Door:
            if (m.HasKey != kTrue) {
                Log(dir.lockedMessage);
                break;
            }
            if (auto error = LoadWorld(*rooms_, "Room2.dat", m.World, worldWords_)) {
                Fatal(*error);
                return;
            }
            m.ScrollX = kMaxScrollX;
            m.ScrollY = kMaxScrollY;
            m.PlayerX = 19;
            m.PlayerY = 14;
            if (index == kUpBlock) m.InRoom2 = kTrue;
            enteredRoom_ = true;
            break;
        default:
            refusedCode_ = m.World[tx][ty];
            break;
    }
}

// One square along the block's axis. Away from the view's edge the knight moves alone; within two
// squares of it the view moves with him until it reaches the edge of the map.
void Game::Step(int index, bool keyStep) {
    const Direction& dir = kDirections[index];
    MainState& m = frmMain;
    const bool across = dir.dx != 0;
    int16_t& pos = across ? m.PlayerX : m.PlayerY;
    int16_t& scroll = across ? m.ScrollX : m.ScrollY;
    const int viewSize = across ? kViewColumns : kViewRows;
    const int16_t maxScroll = across ? kMaxScrollX : kMaxScrollY;
    const int d = across ? dir.dx : dir.dy;

    const bool alone = d < 0 ? pos - 2 > scroll : pos + 2 < scroll + viewSize;
    pos = static_cast<int16_t>(pos + d);
    if (alone) return;
    scroll = static_cast<int16_t>(scroll + d);
    if (d < 0) {
        // Taking a key by a step left keeps one column of map left of the view.
        const bool leftKeyStep = keyStep && across;
        if (leftKeyStep && scroll <= 0) scroll = 1;
        if (!leftKeyStep && scroll < 0) scroll = 0;
    } else {
        if (scroll > maxScroll) scroll = maxScroll;
        if (!across && m.PlayerY > kLowestRow) m.PlayerY = kLowestRow;
    }
}

void Game::SerpentTrigger() {
    MainState& m = frmMain;
    if (m.PlayerX == kSerpentTriggerColumn && m.InRoom2 == kTrue && m.DragonPending == kTrue &&
        m.PlayerY == kSerpentTriggerRow) {
        m.HoldLeft = m.HoldRight = m.HoldUp = m.HoldDown = m.HoldSpace = kFalse;
        Fight(2);
        m.DragonPending = kFalse;
    }
}

void Game::StoryTick() {
    if (ended_ || !started_) return;
    MainState& m = frmMain;

    if (m.HoldSpace == kTrue && m.Facing == 1) {
        switch (m.World[m.PlayerX][m.PlayerY - 1]) {
            case tile::GuyInRobe:
                Log(m.Dialogue[0]);
                break;
            case tile::BridgeOperator:
                Log(m.Dialogue[1]);
                m.World[kBridgeOperatorsSquareColumn][kBridgeOperatorsSquareRow] = tile::Bridge;
                break;
            case tile::MonsterKnight:
                Log(m.Dialogue[2]);
                Fight(1);
                m.HoldSpace = kFalse;  // one press of Space, one fight
                break;
            case tile::Mystic:
                Log(m.Dialogue[3]);
                if (Inv[1] != kSpellCaption)
                    host_.Tell(InventoryChangeWords(Inv[1], kSpellCaption));
                Inv[1] = kSpellCaption;
                host_.SetInventoryCaption(1, Inv[1]);
                m.MagicFound = kTrue;
                break;
            case tile::Princess:
                Log(m.Dialogue[4]);
                break;
            default:
                break;
        }
    }

    // A finished fight counts only once the knight has come into the second room by a step up.
    if (m.InRoom2 == kTrue && m.Fight == kTrue) {
        if (FrmMonster.Win != kTrue) {
            EndNow();
            return;
        }
        if (m.World[kMonsterKnightColumn][kMonsterKnightRow] == tile::Grass) {
            for (int row = kSerpentBridgeTop; row <= kSerpentBridgeBottom; ++row) {
                m.World[kSerpentBridgeColumn][row] = tile::Bridge;
            }
            for (const auto& sq : kSerpentSquares)
                m.World[sq[0]][sq[1]] = tile::OpenWater;
        } else {
            m.World[kMonsterKnightColumn][kMonsterKnightRow] = tile::Grass;
        }
        m.Fight = kFalse;
    }
}

void Game::Fight(int16_t Monster) {
    if (ended_) return;
    const bool reused = fightWindowOpen_;
    if (!fightWindowOpen_) {
        fightView_ = FightView{};
        fightWindowOpen_ = true;
        host_.ShowFightWindow(fightView_);
    }
    if (Monster == 1) {
        fightView_.portrait = tile::MonsterKnight;
        FrmMonster.MonsterHealth = 50;
        FrmMonster.PlayerHealth = 100;
    } else if (Monster == 2) {
        fightView_.portrait = tile::SerpentHead;
        FrmMonster.MonsterHealth = 150;
    }
    FrmMonster.MonsterKind = Monster;
    if (frmMain.MagicFound == kTrue) fightView_.SpellVisible = true;
    RefreshFight();
    // The window may lie under the main window, where the player went back to the map view.
    if (reused) host_.RaiseFightWindow();
    // The window may still show the last fight's numbers and result: who attacks is the news. The
    // new numbers are the health labels' names, which a screen reader reads as the window comes
    // up; said here too, a listener would hear them twice.
    host_.Tell(FightStartNews(fightView_.portrait));
}

// What a blow did, told at once: the fight's result first when this blow ended it (the window may
// show the last fight's result all along), then the numbers.
void Game::Blow(int16_t monsterBefore, int16_t playerBefore) {
    const bool ended = (playerBefore > 0 && FrmMonster.PlayerHealth <= 0) ||
                       (monsterBefore > 0 && FrmMonster.MonsterHealth <= 0);
    const std::string result = ended ? fightView_.YouWinCaption : std::string();
    host_.Tell(BlowNews(result, fightView_.MonsterHP, fightView_.YouHP));
}

// The win step of both blows. It runs before the counter-blow, which may still turn the exchange
// into a loss.
void Game::WinStep() {
    if (FrmMonster.MonsterHealth <= 0) {
        fightView_.SpellVisible = false;
        fightView_.YouWinVisible = true;
        FrmMonster.Win = kTrue;
        frmMain.Fight = kTrue;
    }
}

void Game::Command1_Click() {
    if (ended_ || !fightWindowOpen_) return;
    const int16_t monsterBefore = FrmMonster.MonsterHealth;
    const int16_t playerBefore = FrmMonster.PlayerHealth;
    FrmMonster.MonsterHealth = Lower(FrmMonster.MonsterHealth, 15);
    WinStep();
    fightView_.MonsterHP = HealthText(FrmMonster.MonsterHealth);
    MonsterFightBack();
    RefreshFight();
    Blow(monsterBefore, playerBefore);
}

void Game::Spell_Click() {
    if (ended_ || !fightWindowOpen_ || !fightView_.SpellVisible) return;
    const int16_t monsterBefore = FrmMonster.MonsterHealth;
    const int16_t playerBefore = FrmMonster.PlayerHealth;
    const std::string spell = Inv[1];
    Inv[1].clear();
    host_.SetInventoryCaption(1, Inv[1]);
    frmMain.MagicFound = kFalse;
    FrmMonster.MonsterHealth = Lower(FrmMonster.MonsterHealth, 90);
    WinStep();
    fightView_.MonsterHP = HealthText(FrmMonster.MonsterHealth);
    MonsterFightBack();
    fightView_.SpellVisible = false;
    RefreshFight();
    Blow(monsterBefore, playerBefore);
    if (!spell.empty()) host_.Tell(InventoryChangeWords(spell, Inv[1]));
}

void Game::MonsterFightBack() {
    if (FrmMonster.MonsterKind == 1) {
        FrmMonster.PlayerHealth = Lower(FrmMonster.PlayerHealth, 6);
    } else if (FrmMonster.MonsterKind == 2) {
        FrmMonster.PlayerHealth = Lower(FrmMonster.PlayerHealth, 12);
    }
    if (FrmMonster.PlayerHealth <= 0) {
        fightView_.YouWinVisible = true;
        frmMain.Fight = kTrue;
        fightView_.YouWinCaption = "YOU LOSE";
        FrmMonster.Win = kFalse;
    }
    fightView_.YouHP = HealthText(FrmMonster.PlayerHealth);
}

void Game::FightWindowClosed() {
    fightWindowOpen_ = false;
}

void Game::RefreshFight() {
    fightView_.monsterHealth = FrmMonster.MonsterHealth;
    fightView_.playerHealth = FrmMonster.PlayerHealth;
    if (fightWindowOpen_) host_.RefreshFightWindow(fightView_);
}

std::optional<std::string> Game::ComposeMapView(MapFrame& frame) const {
    const MainState& m = frmMain;
    for (int i = 0; i < kViewRows; ++i) {
        for (int j = 0; j < kViewColumns; ++j) {
            const int column = j + 1 + m.ScrollX;
            const int row = i + 1 + m.ScrollY;
            const int16_t code = m.World[column][row];
            if (!HasPicture(code)) {
                return "The map square at column " + std::to_string(column) + ", row " +
                       std::to_string(row) + " holds the tile code " + std::to_string(code) +
                       ", which has no picture; the world files may hold only codes 0 to 56.";
            }
            frame.tiles[i][j] = code;
        }
    }
    static constexpr std::array<std::array<int16_t, 2>, 5> kKnight = {{
        {tile::KnightDown, tile::MaskDown},  // an unknown facing shows him from the front
        {tile::KnightUp, tile::MaskUp},
        {tile::KnightLeft, tile::MaskLeft},
        {tile::KnightDown, tile::MaskDown},
        {tile::KnightRight, tile::MaskRight},
    }};
    const auto& pair = kKnight[(m.Facing >= 1 && m.Facing <= 4) ? m.Facing : 0];
    frame.sprite = pair[0];
    frame.mask = pair[1];
    frame.knightX = (m.PlayerX - m.ScrollX - 1) * kTilePixels;
    frame.knightY = (m.PlayerY - m.ScrollY - 1) * kTilePixels;
    return std::nullopt;
}

void Game::RedrawMapView() {
    MapFrame frame;
    if (auto error = ComposeMapView(frame)) {
        Fatal(*error);
        return;
    }
    host_.DrawMapView(frame);
}

void Game::EndNow() {
    if (ended_) return;
    ended_ = true;
    host_.EndProgram();
}

void Game::Fatal(const std::string& message) {
    if (ended_) return;
    ended_ = true;
    host_.FatalError(message);
}

}  // namespace quillmoor
