// The browser's host of the game: one Game, whose requests go to the page's JavaScript (page.js),
// and the page's events (the double-click's start, keys and focus of the map view, the two
// timers, the fight window's buttons and close box, the main window's close box) come in through
// the exported functions below. The page owns the windows; the core owns every rule.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game.h"
#include "host.h"
#include "surroundings.h"

namespace {

// What the page does with each request; `Module.host` is the object page.js hands to the module.
// clang-format off
EM_JS(void, JsAppendLog, (const char* text), { Module.host.appendLog(UTF8ToString(text)); });
EM_JS(void, JsSetLog, (const char* text), { Module.host.setLog(UTF8ToString(text)); });
EM_JS(void, JsDrawMapView, (const int16_t* tiles, int knightX, int knightY, int sprite, int mask), {
    Module.host.drawMapView(HEAP16.slice(tiles >> 1, (tiles >> 1) + 136), knightX, knightY,
                            sprite, mask);
});
EM_JS(void, JsSetInventoryCaption, (int index, const char* caption), {
    Module.host.setInventoryCaption(index, UTF8ToString(caption));
});
EM_JS(void, JsFightWindow, (int create, int portrait, const char* monsterHP, const char* youHP,
                            int youWinVisible, const char* youWinCaption, int spellVisible,
                            const char* portraitWords, const char* monsterHealth,
                            const char* yourHealth), {
    Module.host.fightWindow(!!create, {
        portrait: portrait,
        MonsterHP: UTF8ToString(monsterHP),
        YouHP: UTF8ToString(youHP),
        YouWinVisible: !!youWinVisible,
        YouWinCaption: UTF8ToString(youWinCaption),
        SpellVisible: !!spellVisible,
        PortraitWords: UTF8ToString(portraitWords),
        MonsterHealthWords: UTF8ToString(monsterHealth),
        YourHealthWords: UTF8ToString(yourHealth),
    });
});
EM_JS(void, JsRaiseFightWindow, (), { Module.host.raiseFightWindow(); });
EM_JS(void, JsEndProgram, (), { Module.host.endProgram(); });
EM_JS(void, JsFatalError, (const char* message), { Module.host.fatalError(UTF8ToString(message)); });
EM_JS(void, JsTell, (const char* news), { Module.host.tell(UTF8ToString(news)); });
// clang-format on

class WebHost final : public quillmoor::GameHost {
  public:
    void AppendLog(const std::string& text) override { JsAppendLog(text.c_str()); }
    void SetLog(const std::string& text) override { JsSetLog(text.c_str()); }
    // A frame like the one on show changes no pixel (the knight stands, no key spins in view), so
    // the page is left as it is: at rest nothing is drawn or copied.
    void DrawMapView(const quillmoor::MapFrame& frame) override {
        static_assert(sizeof(frame.tiles) == 136 * sizeof(int16_t), "17 x 8 squares, row first");
        if (drawn_ && frame == shown_) return;
        drawn_ = true;
        shown_ = frame;
        JsDrawMapView(&frame.tiles[0][0], frame.knightX, frame.knightY, frame.sprite, frame.mask);
    }
    void SetInventoryCaption(int index, const std::string& caption) override {
        JsSetInventoryCaption(index, caption.c_str());
    }
    void ShowFightWindow(const quillmoor::FightView& view) override { Fight(true, view); }
    void RefreshFightWindow(const quillmoor::FightView& view) override { Fight(false, view); }
    void RaiseFightWindow() override { JsRaiseFightWindow(); }
    void EndProgram() override { JsEndProgram(); }
    void FatalError(const std::string& message) override { JsFatalError(message.c_str()); }
    void Tell(const std::string& news) override { JsTell(news.c_str()); }

  private:
    bool drawn_ = false;
    quillmoor::MapFrame shown_;

    static void Fight(bool create, const quillmoor::FightView& v) {
        JsFightWindow(create, v.portrait, v.MonsterHP.c_str(), v.YouHP.c_str(), v.YouWinVisible,
                      v.YouWinCaption.c_str(), v.SpellVisible,
                      quillmoor::PortraitWords(v.portrait).c_str(),
                      quillmoor::MonsterHealthWords(std::to_string(v.monsterHealth)).c_str(),
                      quillmoor::YourHealthWords(std::to_string(v.playerHealth)).c_str());
    }
};

// The rooms the page hands over before the start: the two files the server sent, the two the
// player chose, or the two of a link. The page has no file system; a room it has not got is
// missing, as a file the server does not have.
class PageRooms final : public quillmoor::WorldSource {
  public:
    std::array<std::optional<std::string>, 2> rooms;

    quillmoor::WorldSourceError Read(const std::string& name, const Take& take) override {
        const int index = name == "Room1.dat" ? 0 : name == "Room2.dat" ? 1 : -1;
        if (index < 0 || !rooms[static_cast<size_t>(index)])
            return {"No such file or directory", ""};
        take(*rooms[static_cast<size_t>(index)]);
        return {};
    }
};

WebHost host;
quillmoor::Game game(host);
// Handed to the game at its start, which keeps it for the door into Room2.dat.
std::unique_ptr<PageRooms> pageRooms = std::make_unique<PageRooms>();
std::string stateText;

}  // namespace

extern "C" {

// Room number `index` (0 for Room1.dat, 1 for Room2.dat) holds `size` bytes, which the page
// writes at the place returned. Nothing once the game has started, or for another room.
EMSCRIPTEN_KEEPALIVE char* qm_room_bytes(int index, int size) {
    if (!pageRooms || index < 0 || index > 1 || size < 0) return nullptr;
    auto& room = pageRooms->rooms[static_cast<size_t>(index)];
    room.emplace(static_cast<size_t>(size), '\0');
    return room->data();
}

// The main window is on the page: read Room1.dat from the rooms handed over and give the game its
// start values. Returns 0 after a fatal error. The player knows the rooms by where they came
// from: `from` is 0 for the files beside index.html on the web server, 1 for two files the player
// chose, 2 for the rooms of a link.
EMSCRIPTEN_KEEPALIVE int qm_start(int from) {
    static const quillmoor::WorldWords kWords[] = {
        {true, "put it beside index.html on the web server", "reload the page"},
        {true, "choose it again", "choose the two room files again"},
        {true, "ask for the link again", "make the link again"},
    };
    return game.Start(std::move(pageRooms), kWords[from >= 0 && from <= 2 ? from : 0]) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void qm_key_down(int code) {
    game.KeyDown(code);
}
EMSCRIPTEN_KEEPALIVE void qm_key_up(int code) {
    game.KeyUp(code);
}
EMSCRIPTEN_KEEPALIVE void qm_focus_lost() {
    game.FocusLost();
}
EMSCRIPTEN_KEEPALIVE void qm_movement_tick() {
    game.MovementTick();
}
EMSCRIPTEN_KEEPALIVE void qm_story_tick() {
    game.StoryTick();
}
EMSCRIPTEN_KEEPALIVE void qm_sword() {
    game.Command1_Click();
}
EMSCRIPTEN_KEEPALIVE void qm_spell() {
    game.Spell_Click();
}
EMSCRIPTEN_KEEPALIVE void qm_fight_window_closed() {
    game.FightWindowClosed();
}
EMSCRIPTEN_KEEPALIVE void qm_end_now() {
    game.EndNow();
}
// The caption inventory label Inv(index) has when the main window is made.
EMSCRIPTEN_KEEPALIVE const char* qm_inventory_caption(int index) {
    return index >= 0 && index < quillmoor::kInventorySlots ? game.Inv[index].c_str() : "";
}

// An inventory place as a screen reader names it, and what it is told when the place changes.
EMSCRIPTEN_KEEPALIVE const char* qm_inventory_place(const char* caption) {
    static std::string words;
    words = quillmoor::InventoryPlaceWords(caption);
    return words.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* qm_inventory_change(const char* before, const char* now) {
    static std::string words;
    words = quillmoor::InventoryChangeWords(before, now);
    return words.c_str();
}

// The knight's square, his facing and what lies around him, in words, for the page's screen
// reader description of the map view.
EMSCRIPTEN_KEEPALIVE const char* qm_surroundings() {
    static std::string words;
    words = quillmoor::DescribeSurroundings(game.frmMain);
    return words.c_str();
}

// Where the knight is and the room as it stands, as JSON, for a player's helper or a test that
// has to find its way: {"PlayerX":..,"PlayerY":..,"InRoom2":..,"DragonPending":..,
// "World":[[column 0 rows 0..15], ..., [column 20 ...]]}.
EMSCRIPTEN_KEEPALIVE const char* qm_state() {
    const quillmoor::MainState& m = game.frmMain;
    stateText = "{\"PlayerX\":" + std::to_string(m.PlayerX) +
                ",\"PlayerY\":" + std::to_string(m.PlayerY) +
                ",\"InRoom2\":" + std::to_string(m.InRoom2) +
                ",\"DragonPending\":" + std::to_string(m.DragonPending) +
                ",\"Facing\":" + std::to_string(m.Facing) + ",\"World\":[";
    for (size_t c = 0; c < m.World.size(); ++c) {
        stateText += c ? ",[" : "[";
        for (size_t r = 0; r < m.World[c].size(); ++r) {
            if (r) stateText += ',';
            stateText += std::to_string(m.World[c][r]);
        }
        stateText += ']';
    }
    stateText += "]}";
    return stateText.c_str();
}

}  // extern "C"
