/*
 * Draws one loaded picture into a multi-size icon.
 */
#include "game_icon.h"

#include <QImage>
#include <QPixmap>

#include "icon.h"
#include "pictures.h"

namespace quillmoor {

QIcon GameIcon() {
    const QImage knight = LoadPicture(QStringLiteral("title-knight.bmp"), nullptr);
    QIcon icon;
    // QPixmap needs a QGuiApplication, so one must exist before this runs.
    for (const int size : icon::kSizes)
        icon.addPixmap(QPixmap::fromImage(icon::KnightIcon(knight, size)));
    return icon;
}

}  // namespace quillmoor
