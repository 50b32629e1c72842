// The fight window: the two portraits, the health numbers, the result and the two buttons. It
// shows what the game's fight state says and forwards the two clicks.
#pragma once

#include <QWidget>

#include "host.h"

class QLabel;
class QPushButton;

namespace quillmoor {

class Game;
class PixelPicture;
class frmPics;

class FrmMonster : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 153;
    static constexpr int kClientHeight = 119;

    // A new window with its controls as at creation; it deletes itself when the player closes it.
    FrmMonster(Game& game, const frmPics& pics);

    // Shows it, not modal, centred, active, with the focus on the monster's portrait, so that a
    // key still held from the main window presses no button.
    void Open();
    // The controls show `view` from now on.
    void ShowView(const FightView& view);
    // Over every other window and active, out of the task bar if it was minimised; its controls
    // and their focus stay as they are.
    void BringToFront();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    Game& game_;
    const frmPics& pics_;
    QLabel* MonsterHP_;
    QLabel* YouHP_;
    QLabel* YouWin_;
    PixelPicture* Picture1_;
    PixelPicture* Picture2_;
    QPushButton* Command1_;
    QPushButton* Spell_;
};

}  // namespace quillmoor
