#include "frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <cstdio>

#include "accessibility.h"
#include "caption_frame.h"
#include "fatal_error.h"
#include "focus_ring.h"
#include "fonts.h"
#include "frm_monster.h"
#include "frm_pics.h"
#include "log_view.h"
#include "open_centred.h"
#include "pic_main.h"
#include "selection_fetch.h"
#include "surroundings.h"
#include "window_manager.h"
#include "world_files.h"

namespace quillmoor {

namespace {

QString InventoryName(const QString& caption) {
    return QString::fromStdString(InventoryPlaceWords(caption.toStdString()));
}

}  // namespace

frmMain::frmMain(const QString& programDir, QWidget* parent)
    : frmMain(QFile::encodeName(programDir).toStdString(), parent) {}

frmMain::frmMain(const std::string& programDir, QWidget* parent)
    : QWidget(parent, Qt::Window), game_(*this), programDir_(programDir) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quillmoor"));
    setFont(SansFont(8.25));
    MakeAccessible(this, QAccessible::Window, windowTitle());

    // Every control has its fixed place in the client area; resizing the window moves none.
    picMain_ = new picMain(this);
    picMain_->setGeometry(0, 8, 553, 265);
    picMain_->onKeyDown = [this](int code) { game_.KeyDown(code); };
    picMain_->onKeyUp = [this](int code) { game_.KeyUp(code); };
    picMain_->onFocusLost = [this] { game_.FocusLost(); };
    ShowFocusAround(picMain_);  // never inside the drawing area or its strips
    // Just its name: a screen reader says it before the opening text, and the title has said how
    // to play. The knight's place comes as news (a screen reader would speak every change of the
    // focused control's description).
    MakeAccessible(picMain_, QAccessible::Canvas, QStringLiteral("Map"));

    txtMain_ = new LogView(this);
    txtMain_->setObjectName(QStringLiteral("txtMain"));
    txtMain_->setGeometry(0, 280, 425, 217);
    txtMain_->setTabChangesFocus(true);  // Tab goes back to the map view, as in any text box
    txtMain_->SetTextFetcher(NewSelectionFetcher());  // pastes never wait for another program
    txtMain_->setAccessibleName(QStringLiteral("Story log"));

    // Its caption sits in the top line, so the line stays clear of the first label.
    Frame1_ = new CaptionFrame(QStringLiteral("Inventory"), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    Frame1_->setFont(SansFont(8.25, true));
    Frame1_->setGeometry(432, 280, 121, 217);
    Frame1_->setFocusPolicy(Qt::NoFocus);
    for (int k = 0; k < kInventorySlots; ++k) {
        auto* label = new QLabel(QString::fromStdString(game_.Inv[k]), Frame1_);
        label->setObjectName(QStringLiteral("Inv(%1)").arg(k));
        label->setFont(SansFont(8.25));
        // Clear: the frame shows through round the text.
        label->setAutoFillBackground(false);
        label->setGeometry(8, 16 + 16 * k, 105, 17);
        label->setAccessibleName(InventoryName(label->text()));
        Inv_[static_cast<size_t>(k)] = label;
    }

    setTabOrder(picMain_, txtMain_);
    picMain_->setFocus();
    OpenCentred(this, kClientWidth, kClientHeight);

    Timer1_.setObjectName(QStringLiteral("Timer1"));
    Timer1_.setTimerType(Qt::PreciseTimer);
    connect(&Timer1_, &QTimer::timeout, this, [this] {
        if (!stopped_) game_.MovementTick();
    });
    Timer1_.start(100);
    Timer2_.setObjectName(QStringLiteral("Timer2"));
    Timer2_.setTimerType(Qt::PreciseTimer);
    connect(&Timer2_, &QTimer::timeout, this, [this] {
        if (!stopped_) game_.StoryTick();
    });
    Timer2_.start(200);
}

frmMain::~frmMain() {
    delete fight_.data();
}

void frmMain::Show() {
    show();
    if (loaded_) return;
    loaded_ = true;
    // Taken away by another program, it ends the game as its close does.
    WhenDestroyedFromOutside(this, [this] {
        if (!stopped_) game_.EndNow();
    });
    activateWindow();
    picMain_->setFocus();
    // The start's news waits for this window, or the screen reader would cut it off as the window
    // becomes active.
    AnnounceWhenActive(this);
    game_.Start(RoomsIn(programDir_), worldWords_);
}

const frmPics* frmMain::Pics() {
    if (!pics_) {
        pics_ = std::make_unique<frmPics>();
        if (!pics_->LoadError().isEmpty()) Fatal(pics_->LoadError());
    }
    return pics_->LoadError().isEmpty() ? pics_.get() : nullptr;
}

void frmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!stopped_) game_.EndNow();
}

void frmMain::AppendLog(const std::string& text) {
    const QString news = QString::fromStdString(text);
    txtMain_->AppendLog(news);
}

void frmMain::SetLog(const std::string& text) {
    const QString news = QString::fromStdString(text);
    txtMain_->SetLog(news);
}

void frmMain::DrawMapView(const MapFrame& frame) {
    if (stopped_) return;
    if (const frmPics* pics = Pics()) picMain_->DrawMapView(frame, *pics);
}

void frmMain::Tell(const std::string& news) {
    if (!stopped_) Announce(QString::fromStdString(news));
}

void frmMain::SetInventoryCaption(int index, const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    const QString before = Inv(index)->text();
    if (before == text) return;
    Inv(index)->setText(text);
    Inv(index)->setAccessibleName(InventoryName(text));
}

void frmMain::ShowFightWindow(const FightView& view) {
    if (stopped_) return;
    const frmPics* pics = Pics();
    if (!pics) return;
    // A window the player has just closed may still wait to be deleted; it deletes itself.
    fight_ = new FrmMonster(game_, *pics);
    fight_->ShowView(view);
    fight_->Open();
    AnnounceWhenActive(fight_);
}

void frmMain::RefreshFightWindow(const FightView& view) {
    if (!stopped_ && fight_) fight_->ShowView(view);
}

void frmMain::RaiseFightWindow() {
    if (stopped_ || !fight_) return;
    fight_->BringToFront();
    AnnounceWhenActive(fight_);
}

// The immediate end: no tick, key or click is handled any more, every window goes at once, and the
// event loop ends with status 0. Hiding runs no window's close handling.
void frmMain::EndProgram() {
    StopTimers();
    std::fflush(stdout);
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    QCoreApplication::exit(0);
}

// The timers stop before the box comes up, so no tick runs while the player reads it.
void frmMain::FatalError(const std::string& message) {
    StopTimers();
    ShowFatalError(this, message);
}

void frmMain::Fatal(const QString& message) {
    StopTimers();
    ShowFatalError(this, message);
}

void frmMain::StopTimers() {
    stopped_ = true;
    Timer1_.stop();
    Timer2_.stop();
}

}  // namespace quillmoor
