// Whole games through the core on the rooms that ship with the game, played as a player plays:
// keys held for some movement ticks, a story tick after every second one, clicks in the fight
// window between ticks. And a long random game that must keep the knight and the view in bounds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "game_fixture.h"
#include "walk_route.h"

namespace quillmoor::testing {
namespace {

std::string Shipped(const std::string& name) {
    return std::string(QUILLMOOR_SOURCE_DIR) + "/assets/" + name;
}

// A program folder holding copies of the shipped rooms.
void CopyShippedRooms(const TempDir& dir) {
    for (const char* name : {"Room1.dat", "Room2.dat"}) {
        std::filesystem::copy_file(Shipped(name), dir.File(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// Plays through the events a player causes (keys, ticks, clicks); it reads the map only to find
// its way (walk_route.h).
class Player {
  public:
    Player(Game& game, RecordingHost& host) : game_(game), host_(host), m_(game.frmMain) {}

    int movementTicks = 0;
    int storyTicks = 0;
    std::function<void()> afterEachTick = [] {};

    void Tick() {
        game_.MovementTick();
        afterEachTick();
        if (++movementTicks % 2 == 0) {
            game_.StoryTick();
            ++storyTicks;
            afterEachTick();
        }
    }
    void TickUntilStory() {
        const int seen = storyTicks;
        while (storyTicks == seen)
            Tick();
    }
    void Hold(int keyCode, int ticks) {
        game_.KeyDown(keyCode);
        for (int i = 0; i < ticks; ++i)
            Tick();
        game_.KeyUp(keyCode);
    }
    // A click, then the time a player takes before the next one.
    void Click(bool spell) {
        spell ? game_.Spell_Click() : game_.Command1_Click();
        Tick();
    }

    ::testing::AssertionResult WalkTo(int x, int y) {
        const auto keys = WalkRoute(m_, x, y);
        if (!keys) {
            return ::testing::AssertionFailure() << "no way from (" << m_.PlayerX << ", "
                                                 << m_.PlayerY << ") to (" << x << ", " << y << ")";
        }
        for (const StraightRun& run : StraightRuns(*keys))
            Hold(run.keyCode, run.squares);
        if (m_.PlayerX != x || m_.PlayerY != y) {
            return ::testing::AssertionFailure()
                   << "walked to (" << m_.PlayerX << ", " << m_.PlayerY << ") instead of (" << x
                   << ", " << y << ")";
        }
        return ::testing::AssertionSuccess();
    }

    std::optional<std::pair<int, int>> Reachable(int16_t code) const {
        return ReachableFromBelow(m_, code);
    }

    // Stands below the figure, turns up to it with one press of Up, then holds Space until a
    // story tick has let it speak.
    ::testing::AssertionResult TalkTo(int16_t figure, const std::string& line) {
        const auto at = Reachable(figure);
        if (!at) return ::testing::AssertionFailure() << "no reachable figure " << figure;
        if (auto walked = WalkTo(at->first, at->second + 1); !walked) return walked;
        Hold(key::Up, 1);
        if (m_.Facing != 1 || m_.PlayerY != at->second + 1) {
            return ::testing::AssertionFailure() << "could not turn up to figure " << figure;
        }
        game_.KeyDown(key::Space);
        TickUntilStory();
        game_.KeyUp(key::Space);
        if (host_.appends.empty() || host_.appends.back() != line) {
            return ::testing::AssertionFailure() << "figure " << figure << " did not speak";
        }
        return ::testing::AssertionSuccess();
    }

    // Through a door by a step up: the second room, with its story armed.
    ::testing::AssertionResult EnterDoorUpwards() {
        const auto door = Reachable(tile::Door);
        if (!door) return ::testing::AssertionFailure() << "no door reachable from below";
        if (auto walked = WalkTo(door->first, door->second + 1); !walked) return walked;
        Hold(key::Up, 1);
        if (m_.InRoom2 != kTrue || m_.PlayerX != 19 || m_.PlayerY != 14) {
            return ::testing::AssertionFailure() << "the door did not lead up into the second room";
        }
        return ::testing::AssertionSuccess();
    }

  private:
    Game& game_;
    RecordingHost& host_;
    const MainState& m_;
};

class ShippedRooms : public ::testing::Test {
  protected:
    void SetUp() override {
        CopyShippedRooms(dir);
        ASSERT_TRUE(game.Start(RoomsIn(dir.path()))) << host.fatalErrors.at(0);
    }

    // The first room and the monster knight: the way every game goes up to the serpent.
    void PlayToTheMonsterKnightsDefeat(bool visitMystic) {
        ASSERT_TRUE(player.TalkTo(tile::BridgeOperator, kDialogueLines[1]));
        EXPECT_EQ(m.World[2][7], tile::Bridge);
        ASSERT_TRUE(player.WalkTo(2, 4));
        EXPECT_EQ(m.HasKey, -1);
        if (visitMystic && player.Reachable(tile::Mystic)) {
            ASSERT_TRUE(player.TalkTo(tile::Mystic, kDialogueLines[3]));
        }
        ASSERT_TRUE(player.EnterDoorUpwards());

        EXPECT_EQ(m.World[2][11], tile::MonsterKnight);
        ASSERT_TRUE(player.TalkTo(tile::MonsterKnight, kDialogueLines[2]));
        ASSERT_TRUE(game.FightWindowExists());
        EXPECT_EQ(fm.MonsterKind, 1);
        std::vector<std::string> monsterHP, youHP;
        for (int i = 0; i < 4; ++i) {
            player.Click(false);
            monsterHP.push_back(game.FightWindow().MonsterHP);
            youHP.push_back(game.FightWindow().YouHP);
        }
        EXPECT_EQ(monsterHP, (std::vector<std::string>{" 35", " 20", " 5", "-10"}));
        EXPECT_EQ(youHP, (std::vector<std::string>{" 94", " 88", " 82", " 76"}));
        EXPECT_EQ(fm.Win, -1);
        player.TickUntilStory();
        EXPECT_EQ(m.World[2][11], tile::Grass);
        EXPECT_EQ(m.Fight, 0);
    }

    TempDir dir;
    RecordingHost host;
    Game game{host};
    MainState& m = game.frmMain;
    MonsterState& fm = game.FrmMonster;
    Player player{game, host};
};

TEST_F(ShippedRooms, WholeGameToThePrincess) {
    PlayToTheMonsterKnightsDefeat(true);
    if (m.MagicFound != kTrue) {
        ASSERT_TRUE(player.TalkTo(tile::Mystic, kDialogueLines[3]));
    }
    EXPECT_EQ(host.inventory[1], "Magic Rocket Spell");

    ASSERT_TRUE(player.WalkTo(5, 4));
    EXPECT_EQ(m.DragonPending, 0);
    EXPECT_EQ(fm.MonsterKind, 2);
    ASSERT_TRUE(game.FightWindow().SpellVisible);
    player.Click(true);
    for (int i = 0; i < 4; ++i)
        player.Click(false);
    EXPECT_EQ(fm.PlayerHealth, 16);
    EXPECT_EQ(fm.Win, -1);
    EXPECT_EQ(host.inventory[1], "");

    player.TickUntilStory();
    for (int row = 4; row <= 8; ++row)
        EXPECT_EQ(m.World[2][row], tile::Bridge) << "row " << row;
    for (auto [c, r] : {std::pair{8, 3}, {8, 4}, {9, 4}, {10, 4}, {12, 5}, {13, 5}, {14, 5}}) {
        EXPECT_EQ(m.World[c][r], tile::OpenWater) << c << ", " << r;
    }

    ASSERT_TRUE(player.TalkTo(tile::Princess, kDialogueLines[4]));
    const std::string& last = kDialogueLines[4];
    ASSERT_GE(host.log.size(), last.size());
    EXPECT_EQ(host.log.substr(host.log.size() - last.size()), last);
    EXPECT_EQ(host.ends, 0);
    EXPECT_TRUE(host.fatalErrors.empty());
}

TEST_F(ShippedRooms, SerpentWithoutTheSpellEndsTheGame) {
    PlayToTheMonsterKnightsDefeat(false);
    ASSERT_EQ(m.MagicFound, 0);
    ASSERT_TRUE(player.WalkTo(5, 4));
    ASSERT_EQ(fm.MonsterKind, 2);
    EXPECT_FALSE(game.FightWindow().SpellVisible);
    for (int i = 0; i < 6; ++i)
        player.Click(false);
    EXPECT_EQ(m.Fight, 0);
    game.Command1_Click();
    EXPECT_EQ(fm.Win, 0);
    EXPECT_EQ(game.FightWindow().YouWinCaption, "YOU LOSE");
    EXPECT_EQ(fm.MonsterHealth, 45);

    const int seen = player.storyTicks;
    while (player.storyTicks == seen) {
        EXPECT_EQ(host.ends, 0) << "only the story tick ends the game";
        player.Tick();
    }
    EXPECT_EQ(host.ends, 1);
    const size_t frames = host.frames.size();
    player.Hold(key::Left, 4);
    EXPECT_EQ(host.frames.size(), frames);
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(host.fatalErrors.empty());
}

// A flag that may change once in a game, and only from `from`.
struct OnceFlag {
    const char* name;
    int16_t MainState::*member;
    int16_t from;
    int16_t last = 0;
    int changes = 0;
};

// The bounds every tick must keep, and the flags that never go back; the first breach, or empty.
class BoundsWatch {
  public:
    void NewGame(const MainState& s) {
        flags_ = {{"HasKey", &MainState::HasKey, 0},
                  {"InRoom2", &MainState::InRoom2, 0},
                  {"DragonPending", &MainState::DragonPending, -1}};
        for (OnceFlag& f : flags_)
            f.last = s.*f.member;
    }
    void Check(const MainState& s, int tick) {
        if (!breach.empty()) return;
        std::ostringstream out;
        const int vx = s.PlayerX - s.ScrollX, vy = s.PlayerY - s.ScrollY;
        if (s.PlayerX < 1 || s.PlayerX > 20 || s.PlayerY < 1 || s.PlayerY > 14 || s.ScrollX < 0 ||
            s.ScrollX > 3 || s.ScrollY < 0 || s.ScrollY > 7 || vx < 1 || vx > 17 || vy < 1 ||
            vy > 7 || s.Facing < 1 || s.Facing > 4 || s.KeyAnimFrame < 1 || s.KeyAnimFrame > 5) {
            out << "knight (" << s.PlayerX << ", " << s.PlayerY << "), view (" << s.ScrollX << ", "
                << s.ScrollY << "), facing " << s.Facing << ", key frame " << s.KeyAnimFrame;
        }
        for (OnceFlag& f : flags_) {
            const int16_t now = s.*f.member;
            if (now == f.last) continue;
            if (f.last != f.from || ++f.changes > 1) {
                out << f.name << " went from " << f.last << " to " << now;
            }
            f.last = now;
        }
        if (!out.str().empty()) breach = "movement tick " + std::to_string(tick) + ": " + out.str();
    }

    std::string breach;

  private:
    std::vector<OnceFlag> flags_;
};

TEST(ShippedRoomsSoak, RandomPlayKeepsKnightAndViewInBounds) {
    TempDir dir;
    CopyShippedRooms(dir);
    std::mt19937 random(20240611);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::array<int, 4> arrows = {key::Left, key::Up, key::Right, key::Down};
    const std::array<int, 5> keys = {key::Left, key::Up, key::Right, key::Down, key::Space};

    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<Game> game;
    std::unique_ptr<Player> player;
    BoundsWatch watch;
    int games = 0, entries = 0, serpents = 0, waysOpened = 0;
    bool entered = false;
    auto newGame = [&] {
        const int ticksSoFar = player ? player->movementTicks : 0;
        const int storiesSoFar = player ? player->storyTicks : 0;
        host = std::make_unique<RecordingHost>();
        game = std::make_unique<Game>(*host);
        player = std::make_unique<Player>(*game, *host);
        player->movementTicks = ticksSoFar;
        player->storyTicks = storiesSoFar;
        ASSERT_TRUE(game->Start(RoomsIn(dir.path()))) << host->fatalErrors.at(0);
        watch.NewGame(game->frmMain);
        player->afterEachTick = [&] {
            const MainState& s = game->frmMain;
            watch.Check(s, player->movementTicks);
            if (s.InRoom2 == kTrue && !entered) {
                entered = true;
                ++entries;
            }
            host->frames.clear();
        };
        entered = false;
        ++games;
        // Every other game starts with the way into the second room, so the randomness also
        // plays there; the rest wander from the start.
        if (games % 2 == 0) {
            EXPECT_TRUE(player->TalkTo(tile::BridgeOperator, kDialogueLines[1]));
            EXPECT_TRUE(player->WalkTo(2, 4));
            EXPECT_TRUE(player->EnterDoorUpwards());
        }
    };

    newGame();
    while (player->movementTicks < 36000) {
        const int16_t pending = game->frmMain.DragonPending;
        const bool opened = game->frmMain.World[2][4] == tile::Bridge;
        const int roll = below(100);
        if (roll < 50) {  // walk a little, now and then with a second key down too
            const int second = below(5) == 0 ? arrows[below(4)] : 0;
            if (second) game->KeyDown(second);
            player->Hold(arrows[below(4)], 1 + below(6));
            if (second) game->KeyUp(second);
        } else if (roll < 62) {  // talk, often after turning up
            if (below(2)) player->Hold(key::Up, 1);
            player->Hold(key::Space, 1 + below(4));
        } else if (roll < 67) {  // a key goes down, its release is never seen
            game->KeyDown(keys[below(5)]);
            player->Tick();
        } else if (roll < 72) {
            game->KeyUp(keys[below(5)]);
            player->Tick();
        } else if (game->FightWindowExists() && roll < 92) {
            roll < 86 ? game->Command1_Click() : game->Spell_Click();
            player->Tick();
        } else if (game->FightWindowExists() && roll < 94) {
            game->FightWindowClosed();
            player->Tick();
        } else {
            player->Tick();
        }
        ASSERT_EQ(watch.breach, "");
        serpents += (pending == kTrue && game->frmMain.DragonPending == 0);
        waysOpened += (!opened && game->frmMain.World[2][4] == tile::Bridge &&
                       game->frmMain.InRoom2 == kTrue);
        if (game->Ended()) {
            ASSERT_TRUE(host->fatalErrors.empty()) << host->fatalErrors[0];
            ASSERT_EQ(host->ends, 1);
            newGame();
        }
    }
    RecordProperty("games", games);
    RecordProperty("second_room_entries", entries);
    RecordProperty("serpent_fights", serpents);
    RecordProperty("ways_opened", waysOpened);
    EXPECT_GT(entries, 0);
}

}  // namespace
}  // namespace quillmoor::testing
