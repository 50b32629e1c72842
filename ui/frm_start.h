// The title window: the name, a credit line, the knight, the princess calling for help and the
// sea serpent. A double-click on its background starts the game.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "world.h"

namespace quillmoor {

class FixedFrame;
class SpeechBubble;
class frmMain;

class frmStart : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 405;
    static constexpr int kClientHeight = 399;

    // `programDir` is handed to the main window, which reads the rooms from it: the folder's name
    // as the system's bytes, or as text (for names that are valid in the system's encoding).
    explicit frmStart(const std::string& programDir);
    explicit frmStart(const QString& programDir);
    ~frmStart() override;

    // Shows the window centred on the screen; on the native Wayland platform in a frame of its own
    // where the desktop puts it.
    void Show();
    // How the room errors tell the player where the rooms go (the desktop's words unless set).
    void SetWorldWords(const WorldWords& words) { worldWords_ = words; }
    // Empty when every picture was read; else the sentence for the player.
    const QString& LoadError() const { return loadError_; }
    // The main window once the game has started, else null.
    frmMain* MainWindow() const { return main_.get(); }

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The main window first, with the game started; then this window goes, for good.
    void StartGame();
    // Whether closing this window (or losing it to another program) ends the program.
    bool ClosingEndsTheProgram() const;

    std::string programDir_;
    WorldWords worldWords_;
    QString loadError_;
    SpeechBubble* bubble_ = nullptr;
    // The frame the window is shown in on the native Wayland platform, else null.
    FixedFrame* frame_ = nullptr;
    std::unique_ptr<frmMain> main_;
};

}  // namespace quillmoor
