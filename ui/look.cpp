#include "look.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The art lives in the ui library; a static library's resources must be registered by hand.
static void RegisterArt() {
    Q_INIT_RESOURCE(quillmoor);
}

namespace quillmoor {

QFont SansFont(qreal points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont TitleFont() {
    QFont font(QStringLiteral("Times New Roman"));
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

QImage LoadPicture(const QString& name, QString* error, const QString& root) {
    static const bool registered = (RegisterArt(), true);
    (void)registered;
    QImage picture(root + name);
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

}  // namespace quillmoor
