// The main window: the map view, the text log, the inventory and the two timers that drive the
// game. It owns the game and carries out what the game asks of its windows.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "frm_monster.h"
#include "game.h"
#include "host.h"

class QGroupBox;
class QLabel;

namespace quillmoor {

class LogView;
class frmPics;
class picMain;

class frmMain : public QWidget, private GameHost {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 559;
    static constexpr int kClientHeight = 501;

    // `programDir` is where Room1.dat and Room2.dat are read from. The timers run from here on;
    // they do nothing until the game has started.
    // The folder is the system's bytes; the text form is for names valid in its encoding.
    explicit frmMain(const std::string& programDir, QWidget* parent = nullptr);
    explicit frmMain(const QString& programDir, QWidget* parent = nullptr);
    ~frmMain() override;

    // Shows the window. The first time this is its load: the window comes up centred with the
    // focus on the map view, and then the game starts (reads the first room, sets the log).
    void Show();

    // How the room errors tell the player where the rooms go; before the first Show.
    void SetWorldWords(const WorldWords& words) { worldWords_ = words; }
    Game& game() { return game_; }
    picMain* MapView() const { return picMain_; }
    LogView* TextLog() const { return txtMain_; }
    QLabel* Inv(int index) const { return Inv_.at(static_cast<size_t>(index)); }
    QTimer& Timer1() { return Timer1_; }
    QTimer& Timer2() { return Timer2_; }
    // The fight window while it is open, else null.
    FrmMonster* FightWindow() const { return fight_; }
    // The picture store, created on the first call; null when a picture is missing (the fatal
    // error has then been shown).
    const frmPics* Pics();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void AppendLog(const std::string& text) override;
    void SetLog(const std::string& text) override;
    void DrawMapView(const MapFrame& frame) override;
    void SetInventoryCaption(int index, const std::string& caption) override;
    void ShowFightWindow(const FightView& view) override;
    void RefreshFightWindow(const FightView& view) override;
    void RaiseFightWindow() override;
    void EndProgram() override;
    void FatalError(const std::string& message) override;
    void Tell(const std::string& news) override;

    void Fatal(const QString& message);
    void StopTimers();

    Game game_;
    std::string programDir_;
    WorldWords worldWords_;
    picMain* picMain_;
    LogView* txtMain_;
    QGroupBox* Frame1_;
    std::array<QLabel*, kInventorySlots> Inv_{};
    QTimer Timer1_;
    QTimer Timer2_;
    std::unique_ptr<frmPics> pics_;
    QPointer<FrmMonster> fight_;
    bool loaded_ = false;
    bool stopped_ = false;  // ended or failed: no tick, no drawing any more
};

}  // namespace quillmoor
