#include "look.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "icon.h"
#include "window_manager.h"

// The art lives in the ui library; a static library's resources must be registered by hand.
static void RegisterArt() {
    Q_INIT_RESOURCE(pictures);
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

QString NoFontMessage() {
    // Fontconfig names a few families even where it finds no font at all: what counts is whether
    // the letters can be drawn.
    const QFontMetrics metrics(SansFont(8.25));
    const QString letters = QStringLiteral("Quillmoor");
    if (std::all_of(letters.begin(), letters.end(), [&](QChar c) { return metrics.inFont(c); }))
        return {};
    return QStringLiteral(
        "no font was found, so no text can be shown; install a font, such as Debian's package "
        "fonts-liberation (apt install fonts-liberation), or check FONTCONFIG_FILE");
}

void OpenCentred(QWidget* window, int clientWidth, int clientHeight) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    // On a screen smaller than the window, its top-left corner stays on the screen.
    const QPoint topLeft(free.x() + std::max(0, (free.width() - clientWidth) / 2),
                         free.y() + std::max(0, (free.height() - clientHeight) / 2));
    window->setGeometry(QRect(topLeft, QSize(clientWidth, clientHeight)));
    KeepOnScreen(window);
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
    // The program holds each picture as its pixels, read out of the bitmap when it was built, so
    // no image reader (nor its search for image plug-ins) is needed here.
    QString pixels = root + name;
    if (pixels.endsWith(QLatin1String(".bmp"))) pixels.chop(4);
    const QResource art(pixels + QStringLiteral(".rgb32"));
    constexpr qint64 kRowBytes = kPictureSize * 4;
    if (!art.isValid() || art.size() != kRowBytes * kPictureSize) {
        if (error) {
            *error = QStringLiteral(
                         "The picture %1 is missing from the quillmoor program; build "
                         "it again from the full source, assets included.")
                         .arg(name);
        }
        return {};
    }
    const QByteArray bytes = art.uncompressedData();
    QImage picture(kPictureSize, kPictureSize, QImage::Format_RGB32);
    for (int y = 0; y < kPictureSize; ++y)
        std::memcpy(picture.scanLine(y), bytes.constData() + y * kRowBytes, kRowBytes);
    return picture;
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
