// A GameHost for tests: it keeps the log text and records every request the game makes.
#pragma once

#include <string>
#include <vector>

#include "game.h"

namespace quillmoor::testing {

class RecordingHost : public GameHost {
  public:
    std::string log;
    std::vector<std::string> appends;  // every appended text, in order
    std::vector<MapFrame> frames;
    std::array<std::string, kInventorySlots> inventory{};
    int fightWindowsShown = 0;
    int fightRefreshes = 0;
    int fightWindowRaises = 0;
    FightView fightView;
    int ends = 0;
    std::vector<std::string> fatalErrors;
    std::vector<std::string> told;  // the news for a screen reader, in order

    void AppendLog(const std::string& text) override {
        log += text;
        appends.push_back(text);
    }
    void SetLog(const std::string& text) override { log = text; }
    void DrawMapView(const MapFrame& frame) override { frames.push_back(frame); }
    void SetInventoryCaption(int index, const std::string& caption) override {
        inventory.at(static_cast<size_t>(index)) = caption;
    }
    void ShowFightWindow(const FightView& view) override {
        ++fightWindowsShown;
        fightView = view;
    }
    void RefreshFightWindow(const FightView& view) override {
        ++fightRefreshes;
        fightView = view;
    }
    void RaiseFightWindow() override { ++fightWindowRaises; }
    void EndProgram() override { ++ends; }
    void FatalError(const std::string& message) override { fatalErrors.push_back(message); }
    void Tell(const std::string& news) override { told.push_back(news); }
};

}  // namespace quillmoor::testing
