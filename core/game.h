// The whole game without a screen: the state of the main window and of the fight window, the game
// start, the keys, the movement and story ticks, and the fights. The windows forward their events
// here and show what the game asks them to through GameHost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host.h"
#include "world.h"

namespace quillmoor {

// Virtual key codes of the keys the map view listens to.
namespace key {
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
}  // namespace key

inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

// The main window's game state. Every number is 16-bit; flags hold -1 and 0. All start at 0.
struct MainState {
    int16_t HoldLeft = 0;
    int16_t HoldUp = 0;
    int16_t HoldRight = 0;
    int16_t HoldDown = 0;
    int16_t HoldSpace = 0;
    int16_t HasKey = 0;
    int16_t PlayerX = 0;
    int16_t PlayerY = 0;
    WorldGrid World{};
    int16_t ScrollX = 0;
    int16_t ScrollY = 0;
    int16_t Facing = 0;  // 1 up, 2 left, 3 down, 4 right
    int16_t KeyAnimFrame = 0;
    int16_t KeyAnimAscending = 0;
    std::array<std::string, 5> Dialogue{};
    int16_t InRoom2 = 0;
    int16_t DragonPending = 0;
    int16_t MagicFound = 0;  // read and written by the fight window too
    int16_t Fight = 0;       // a finished fight waits for its outcome
};

// The fight window's state. It outlives the window: closing the window keeps these values.
struct MonsterState {
    int16_t Win = 0;
    int16_t MonsterHealth = 0;
    int16_t PlayerHealth = 0;
    int16_t MonsterKind = 0;
};

inline constexpr int kInventorySlots = 12;

class Game {
  public:
    explicit Game(GameHost& host);

    MainState frmMain;
    MonsterState FrmMonster;
    std::array<std::string, kInventorySlots> Inv{};  // the inventory labels' captions

    // The game start, once the main window is on screen: reads Room1.dat from `rooms`, which the
    // game keeps for the doors into Room2.dat, and gives the state its start values. After a fatal
    // error (rooms that cannot be had at all are one) it returns false and the game is over.
    // `words` say how the rooms' errors name them.
    bool Start(std::unique_ptr<WorldSource> rooms, const WorldWords& words = {});

    // Key-down and key-up on the map view, with virtual key codes; the shift state does not matter.
    void KeyDown(int keyCode);
    void KeyUp(int keyCode);
    // The map view lost the keyboard focus (to the log, the fight window or another program): a key
    // released there never reaches the map view, so every held key counts as released now.
    void FocusLost();

    // The 100 ms tick: key animation, the four direction blocks, the redraw, the serpent trigger.
    void MovementTick();
    // The 200 ms tick: talking to the figure above, then the outcome of a finished fight.
    void StoryTick();

    // The fight window: a new fight, the two buttons, the counter-blow, and the player closing it.
    void Fight(int16_t Monster);
    void Command1_Click();
    void Spell_Click();
    void MonsterFightBack();
    void FightWindowClosed();

    bool FightWindowExists() const { return fightWindowOpen_; }
    const FightView& FightWindow() const { return fightView_; }

    // The redraw as it stands now, in `frame`. A visible square whose code has no picture gives
    // the sentence that tells the player so instead.
    std::optional<std::string> ComposeMapView(MapFrame& frame) const;

    // Once the game has ended (Escape, a closed main window, a lost fight, a fatal error) every
    // call above does nothing.
    bool Ended() const { return ended_; }
    // The main window was closed, or the program is otherwise asked to stop at once.
    void EndNow();

  private:
    void Fatal(const std::string& message);
    void RedrawMapView();
    void RefreshFight();
    void RunDirection(int index);
    void Step(int index, bool keyStep);
    void SerpentTrigger();
    void WinStep();
    void Blow(int16_t monsterBefore, int16_t playerBefore);
    void Log(const std::string& text);
    bool AnyArrowHeld() const;
    void TellWalkEnd();

    GameHost& host_;
    std::unique_ptr<WorldSource> rooms_;
    WorldWords worldWords_;
    FightView fightView_;
    bool fightWindowOpen_ = false;
    bool started_ = false;
    bool ended_ = false;

    // What the player was last told, so that news comes once and a walk's end is told. A key
    // pressed again makes the same log message news again: it answers that press.
    std::string lastLogTold_;
    bool pressedSinceLog_ = false;
    int walkTicks_ = 0;  // movement ticks since the walk's first arrow key went down
    int walkSteps_ = 0;  // steps taken in them
    int ticksSinceStepNews_ = 0;
    bool refusalTold_ = false;
    bool walkEndPending_ = false;  // the walk's last arrow key was let go since the last tick
    int releasedSinceTick_ = 0;    // the key let go since the last movement tick, if any
    // Set by a direction block during one movement tick: the square it could not step onto (-1 for
    // the map's edge), a step taken and its axis, the key taken, a room entered.
    std::optional<int> refusedCode_;
    bool stepped_ = false;
    bool steppedAcross_ = false;
    bool tookKey_ = false;
    bool enteredRoom_ = false;
};

}  // namespace quillmoor
