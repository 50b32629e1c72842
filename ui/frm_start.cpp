#include "frm_start.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <array>
#include <cstdio>

#include "accessibility.h"
#include "fixed_frame.h"
#include "fonts.h"
#include "frm_main.h"
#include "open_centred.h"
#include "pictures.h"
#include "pixel_picture.h"
#include "speech_bubble.h"
#include "window_manager.h"

namespace quillmoor {

namespace {

// The sea serpent: 7 x 2 pieces edge to edge from (176, 264), each {tile picture, control index}.
struct SerpentPiece {
    int picture;
    int control;
};
constexpr std::array<std::array<SerpentPiece, 7>, 2> kSerpent = {{
    {{{52, 20}, {18, 17}, {18, 9}, {18, 3}, {18, 4}, {18, 5}, {18, 12}}},
    {{{51, 19}, {48, 16}, {18, 10}, {49, 1}, {50, 0}, {48, 2}, {18, 13}}},
}};
constexpr QPoint kSerpentTopLeft(176, 264);

const QString kStartWords = QStringLiteral("Double-click the background to start the game.");
// Said of the patch of background that has the focus; the window's own words come before it. How
// to play is said here, where the player waits anyway, and not on the map, whose words a screen
// reader says before the opening text.
const QString kStartByScreenReader = QStringLiteral(
    "To start, press the screen reader's left-click command twice quickly: in Orca, the keypad's "
    "slash key, or Orca+7 in the laptop layout. Then the arrow keys walk and Space talks.");

QLabel* NewLabel(const QString& name, const QString& text, const QRect& place, const QFont& font,
                 Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setAutoFillBackground(true);
    return label;
}

// Each picture is stretched to its control pixel for pixel, with no smoothing, so it stays sharp
// at every screen scale.
PixelPicture* NewImage(const QString& name, const QString& says, const QImage& picture,
                       const QRect& place, QWidget* parent) {
    auto* image = new PixelPicture(parent);
    MakeAccessible(image, QAccessible::Graphic, says);
    image->setObjectName(name);
    image->setGeometry(place);
    image->SetPicture(picture);
    return image;
}

}  // namespace

frmStart::frmStart(const QString& programDir)
    : frmStart(QFile::encodeName(programDir).toStdString()) {}

frmStart::frmStart(const std::string& programDir)
    // A dialog rather than a tool window: desktops place a tool window where they like, and on
    // X11 the title window asks itself to be kept out of the task bar.
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      programDir_(programDir) {
    setObjectName(QStringLiteral("frmStart"));
    setWindowTitle(QStringLiteral("Quillmoor"));
    setFont(SansFont(8.25));
    setFixedSize(kClientWidth, kClientHeight);
    MakeAccessible(this, QAccessible::Dialog, windowTitle(), kStartWords);

    auto picture = [this](const QString& name) {
        QString error;
        QImage image = LoadPicture(name, &error);
        if (loadError_.isEmpty()) loadError_ = error;
        return image;
    };

    // Without a single font every text is empty boxes, and nothing would say why: the player is
    // told on stderr, and in the title's place, in case the desktop draws text some other way.
    const QString noFont = NoFontMessage();
    if (!noFont.isEmpty())
        std::fprintf(stderr, "quillmoor: %s\n", noFont.toLocal8Bit().constData());
    QLabel* title =
        NewLabel(QStringLiteral("Label1"), noFont.isEmpty() ? QStringLiteral("Quillmoor") : noFont,
                 QRect(0, 0, 401, 81), noFont.isEmpty() ? TitleFont() : SansFont(8.25, true),
                 Qt::AlignHCenter | Qt::AlignTop, this);
    title->setWordWrap(!noFont.isEmpty());
    NewLabel(QStringLiteral("Label2"), QStringLiteral("by Quill & Co."), QRect(192, 168, 209, 33),
             SansFont(18), Qt::AlignLeft | Qt::AlignTop, this);
    NewImage(QStringLiteral("Image1"), QStringLiteral("A knight"),
             picture(QStringLiteral("title-knight.bmp")), QRect(32, 128, 73, 72), this);
    NewImage(QStringLiteral("Image2"), QStringLiteral("A princess"), picture(TilePictureName(30)),
             QRect(112, 272, 32, 32), this);
    NewLabel(QStringLiteral("Label4"), QStringLiteral("Help Me!"), QRect(144, 240, 57, 17),
             SansFont(8.25, true), Qt::AlignCenter, this);  // in the middle of its bubble
    bubble_ = new SpeechBubble(this);  // after the label, so the lines lie over it
    NewLabel(QStringLiteral("Label5"), QStringLiteral("New Years 2001"), QRect(280, 376, 121, 17),
             SansFont(8.25, true), Qt::AlignHCenter | Qt::AlignTop, this);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 7; ++c) {
            const SerpentPiece piece = kSerpent[r][c];
            const QPoint topLeft = kSerpentTopLeft + QPoint(32 * c, 32 * r);
            NewImage(QStringLiteral("Monster(%1)").arg(piece.control),
                     QStringLiteral("Sea serpent, part %1 of 14").arg(7 * r + c + 1),
                     picture(TilePictureName(piece.picture)), QRect(topLeft, QSize(32, 32)), this);
        }
    }

    // The labels and pictures take the mouse over their own areas and do nothing with it; the
    // bubble's lines let it through.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != bubble_) control->installEventFilter(this);
    }

    // A patch of bare background that has the keyboard focus, for a player who cannot see the
    // window: a screen reader's click on the focused control lands in its middle, so two quick
    // ones are a double-click on the background. It paints nothing and lets the mouse through.
    auto* place = new QWidget(this);
    place->setObjectName(QStringLiteral("StartPlace"));
    place->setGeometry(8, 320, 96, 72);
    place->setAttribute(Qt::WA_TransparentForMouseEvents);
    place->setFocusPolicy(Qt::TabFocus);
    MakeAccessible(place, QAccessible::Pane, QStringLiteral("Background"), kStartByScreenReader);
    place->setFocus();
}

frmStart::~frmStart() {
    // The frame holds this window as its child; it must not delete it a second time.
    if (frame_) {
        setParent(nullptr);
        delete frame_;
    }
}

void frmStart::Show() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Wayland desktops place a new window themselves.
        frame_ = new FixedFrame(this);
        KeepInItsOwnState(frame_);
        frame_->show();
        frame_->activateWindow();
        return;
    }
    OpenCentred(this, kClientWidth, kClientHeight);
    KeepOffTaskBar(this);
    AskForFixedFrame(this);
    // Minimised, it would have no task-bar entry to come back by.
    KeepInItsOwnState(this);
    WhenDestroyedFromOutside(this, [this] {
        if (ClosingEndsTheProgram()) QCoreApplication::exit(0);
    });
    show();
    activateWindow();
}

void frmStart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    StartGame();
}

bool frmStart::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // A line drawn over a label is still background.
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint here =
                static_cast<QWidget*>(watched)->mapToParent(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonDblClick && bubble_->OnLine(here) &&
                mouse->button() == Qt::LeftButton) {
                StartGame();
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void frmStart::StartGame() {
    if (main_) return;
    main_ = std::make_unique<frmMain>(programDir_);
    main_->SetWorldWords(worldWords_);
    main_->Show();
    // Also after a game that could not start: the program is ending then, and no window it leaves
    // on screen may be one that nothing can end.
    window()->hide();
    if (main_->game().Ended()) return;
    // The title window is never shown again: its native window and drawing buffer go now.
    if (frame_) {
        frame_->Release();
    } else {
        destroy();
    }
}

// Before the game has started this is the only window; a game that has ended is over.
bool frmStart::ClosingEndsTheProgram() const {
    return !main_ || main_->game().Ended();
}

// While the game runs this window is hidden, and a close that another program asks of it changes
// nothing.
void frmStart::closeEvent(QCloseEvent* event) {
    event->accept();
    if (ClosingEndsTheProgram()) QCoreApplication::exit(0);
}

}  // namespace quillmoor
