#include "frm_monster.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "accessibility.h"
#include "focus_ring.h"
#include "fonts.h"
#include "frm_pics.h"
#include "game.h"
#include "held_keys.h"
#include "open_centred.h"
#include "pixel_picture.h"
#include "surroundings.h"
#include "window_manager.h"

namespace quillmoor {

namespace {

QLabel* NewLabel(const char* name, const QRect& place, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    return label;
}

// A portrait box: the 32 x 32 picture inside a two-pixel sunken border. It takes the focus, so the
// window can open with nothing pressable focused.
PixelPicture* NewPictureBox(const char* name, QPoint topLeft, const QImage& picture,
                            QWidget* parent) {
    auto* box = new PixelPicture(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(2);
    box->setGeometry(QRect(topLeft, QSize(36, 36)));
    box->SetPicture(picture);
    box->setFocusPolicy(Qt::StrongFocus);
    MakeAccessible(box, QAccessible::Graphic, QString());
    ShowFocusAround(box);
    return box;
}

// Return presses the focused button, as Space does.
class ReturnPresses : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = qobject_cast<QPushButton*>(watched);
            if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPushButton* NewButton(const char* name, const QString& caption, int top, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(0, top, 153, 25);
    MakeAccessible(button, QAccessible::Button, caption);
    button->installEventFilter(new ReturnPresses(button));
    return button;
}

}  // namespace

FrmMonster::FrmMonster(Game& game, const frmPics& pics)
    : QWidget(nullptr, Qt::Window), game_(game), pics_(pics) {
    setObjectName(QStringLiteral("FrmMonster"));
    setWindowTitle(QStringLiteral("Fight"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(SansFont(8.25));
    MakeAccessible(this, QAccessible::Dialog, windowTitle());

    MonsterHP_ = NewLabel("MonsterHP", QRect(8, 0, 41, 17), Qt::AlignLeft, this);
    YouHP_ = NewLabel("YouHP", QRect(104, 0, 41, 17), Qt::AlignLeft, this);
    // Made after the health labels, so it lies over both and hides them while it is shown.
    YouWin_ = NewLabel("YouWin", QRect(0, 0, 153, 17), Qt::AlignHCenter, this);
    YouWin_->setFont(SansFont(9.75, true));
    YouWin_->setText(QStringLiteral("YOU WIN"));
    YouWin_->hide();

    Picture1_ = NewPictureBox("Picture1", QPoint(8, 16), pics.Pic(tile::MonsterKnight), this);
    Picture2_ = NewPictureBox("Picture2", QPoint(112, 16), pics.Pic(tile::KnightLeft), this);
    Picture2_->setAccessibleName(QStringLiteral("Knight"));
    Command1_ = NewButton("Command1", QStringLiteral("Use Steel Sword"), 56, this);
    Spell_ = NewButton("Spell", QStringLiteral("Use Magic Rocket Spell"), 88, this);
    Spell_->hide();
    connect(Command1_, &QPushButton::clicked, this, [this] { game_.Command1_Click(); });
    connect(Spell_, &QPushButton::clicked, this, [this] { game_.Spell_Click(); });

    setTabOrder(Picture1_, Picture2_);
    setTabOrder(Picture2_, Command1_);
    setTabOrder(Command1_, Spell_);
    RepeatHeldKeysAsPresses(this);  // a held Space or Return strikes once
    OpenCentred(this, kClientWidth, kClientHeight);
}

void FrmMonster::Open() {
    Picture1_->setFocus();
    // Taken away by another program, it is as if the player had closed it.
    WhenDestroyedFromOutside(this, [this] { close(); });
    show();
    activateWindow();
}

void FrmMonster::BringToFront() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void FrmMonster::ShowView(const FightView& view) {
    Picture1_->SetPicture(pics_.Pic(view.portrait));
    Picture1_->setAccessibleName(QString::fromStdString(PortraitWords(view.portrait)));
    MonsterHP_->setText(QString::fromStdString(view.MonsterHP));
    YouHP_->setText(QString::fromStdString(view.YouHP));
    // The numbers say whose they are to a screen reader, and they are the fight's own: a screen
    // reader reads the labels as the window comes up, before the news of who attacks, and a new
    // fight in the open window leaves the last fight's numbers on them. Each blow's news comes
    // from the game.
    MonsterHP_->setAccessibleName(
        QString::fromStdString(MonsterHealthWords(std::to_string(view.monsterHealth))));
    YouHP_->setAccessibleName(
        QString::fromStdString(YourHealthWords(std::to_string(view.playerHealth))));
    YouWin_->setText(QString::fromStdString(view.YouWinCaption));
    YouWin_->setVisible(view.YouWinVisible);
    // The spell is cast: the keyboard goes on with the sword rather than falling to a portrait.
    const bool spellHadFocus = focusWidget() == Spell_;
    Spell_->setVisible(view.SpellVisible);
    if (spellHadFocus && !view.SpellVisible) Command1_->setFocus();
}

void FrmMonster::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!game_.Ended()) game_.FightWindowClosed();
}

}  // namespace quillmoor
