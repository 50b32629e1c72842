#include "look.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#ifdef QUILLMOOR_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#include "icon.h"

// The art lives in the ui library; a static library's resources must be registered by hand.
static void RegisterArt() {
    Q_INIT_RESOURCE(quillmoor);
}

namespace quillmoor {

QFont SansFont(qreal points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont TitleFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    font.setPointSizeF(48);
    font.setBold(true);
    return font;
}

void OpenCentred(QWidget* window, int clientWidth, int clientHeight) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    const QPoint topLeft(free.x() + (free.width() - clientWidth) / 2,
                         free.y() + (free.height() - clientHeight) / 2);
    window->setGeometry(QRect(topLeft, QSize(clientWidth, clientHeight)));
}

#ifdef QUILLMOOR_HAVE_XCB
namespace {

// The X connection when the windows are on the X11 platform itself; offscreen has none.
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
}

}  // namespace
#endif

void KeepOffTaskBar(QWidget* window) {
#ifdef QUILLMOOR_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    if (!connection) return;
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
    // Set on the window before it is mapped; Qt keeps what it finds there when it shows it.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND,
                        static_cast<xcb_window_t>(window->winId()), state, XCB_ATOM_ATOM, 32, 1,
                        &skip);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

void AskForFixedFrame(QWidget* window) {
#ifdef QUILLMOOR_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    if (!connection) return;
    const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE) return;
    // The Motif hints: which fields count, the functions the frame offers, its decorations.
    enum : uint32_t { kFunctions = 1, kDecorations = 2 };
    enum : uint32_t { kMove = 4, kClose = 32 };
    enum : uint32_t { kBorder = 2, kTitle = 8, kMenu = 16 };
    // Qt always offers resizing here, so the hints it wrote when it made the X window are replaced
    // before the window is mapped.
    const uint32_t value[5] = {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu,
                               0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), hints, hints, 32, 5, value);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

QIcon GameIcon() {
    const QImage knight = LoadPicture(QStringLiteral("title-knight.bmp"), nullptr);
    QIcon icon;
    for (const int size : icon::kSizes)
        icon.addPixmap(QPixmap::fromImage(icon::KnightIcon(knight, size)));
    return icon;
}

QImage LoadPicture(const QString& name, QString* error, const QString& root) {
    static const bool registered = (RegisterArt(), true);
    (void)registered;
    // Every picture is a BMP, which Qt reads itself. Told so, the reader does not load and ask
    // each image plug-in first (JPEG, GIF...), which would cost the start several libraries.
    QImageReader reader(root + name, "bmp");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        if (error) {
            *error = QStringLiteral(
                         "The picture %1 is missing from the quillmoor program; build "
                         "it again from the full source, assets included.")
                         .arg(name);
        }
        return {};
    }
    if (picture.size() != QSize(kPictureSize, kPictureSize)) {
        if (error) {
            *error = QStringLiteral(
                         "The picture %1 in the quillmoor program is %2 x %3 pixels, "
                         "but every picture must be 32 x 32.")
                         .arg(name)
                         .arg(picture.width())
                         .arg(picture.height());
        }
        return {};
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

QString TilePictureName(int index) {
    return QStringLiteral("tiles/%1.bmp").arg(index, 2, 10, QLatin1Char('0'));
}

void DrawSharp(QPainter& painter, const QRect& target, const QImage& picture) {
    if (picture.isNull() || target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSizeF screen = QSizeF(target.size()) * ratio;
    const QSize whole(qRound(screen.width()), qRound(screen.height()));
    if (std::abs(screen.width() - whole.width()) < 1e-6 &&
        std::abs(screen.height() - whole.height()) < 1e-6) {
        // Stretched to the very screen pixels first, then copied one to one.
        QImage stretched = picture.scaled(whole, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        stretched.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), stretched);
    } else {
        painter.drawImage(QRectF(target), picture);
    }
}

namespace {

class FocusRing : public QObject {
  public:
    explicit FocusRing(QWidget* control) : QObject(control), control_(control) {
        control->installEventFilter(this);
        control->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            control_->parentWidget()->update(Ring().adjusted(-1, -1, 1, 1));
        } else if (watched == control_->parentWidget() && event->type() == QEvent::Paint &&
                   control_->hasFocus()) {
            QPainter painter(control_->parentWidget());
            painter.setPen(QPen(control_->palette().color(QPalette::WindowText), 0, Qt::DotLine));
            painter.drawRect(Ring());
        }
        return false;
    }

  private:
    QRect Ring() const { return control_->geometry().adjusted(-3, -3, 2, 2); }

    QWidget* control_;
};

}  // namespace

void ShowFocusAround(QWidget* control) {
    new FocusRing(control);
}

PixelPicture::PixelPicture(QWidget* parent) : QFrame(parent) {}

void PixelPicture::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PixelPicture::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    DrawSharp(painter, contentsRect(), picture_);
}

namespace {

constexpr int kCaptionLeft = 8;  // where the caption's gap in the top line begins
constexpr int kCaptionGap = 2;   // clear pixels on each side of the caption's letters

}  // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect CaptionFrame::CaptionBox() const {
    const QFontMetrics metrics(font());
    // A bold letter may reach a pixel past its advance.
    const int letters =
        std::max(metrics.horizontalAdvance(title()), metrics.boundingRect(title()).right() + 1);
    return QRect(kCaptionLeft, 0, letters + 2 * kCaptionGap, metrics.height());
}

int CaptionFrame::TopLine() const {
    return QFontMetrics(font()).height() / 2;
}

void CaptionFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    // An etched box: a shadow line with a light line beside it, two pixels in all. The lines are
    // filled, not stroked, so they grow with the screen's scale like everything else.
    auto outline = [&painter](const QRect& r, const QColor& colour) {
        painter.fillRect(r.left(), r.top(), r.width(), 1, colour);
        painter.fillRect(r.left(), r.bottom(), r.width(), 1, colour);
        painter.fillRect(r.left(), r.top(), 1, r.height(), colour);
        painter.fillRect(r.right(), r.top(), 1, r.height(), colour);
    };
    outline(QRect(QPoint(1, TopLine() + 1), QPoint(width() - 1, height() - 1)),
            colours.color(QPalette::Light));
    outline(QRect(QPoint(0, TopLine()), QPoint(width() - 2, height() - 2)),
            colours.color(QPalette::Dark));
    const QRect caption = CaptionBox();
    painter.fillRect(caption, colours.color(QPalette::Window));
    painter.setPen(colours.color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(caption.adjusted(kCaptionGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     title());
}

}  // namespace quillmoor
