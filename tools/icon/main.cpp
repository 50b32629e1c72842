// quillmoor-icon KNIGHT.bmp OUT_DIR: writes the game's icon into a hicolor theme tree,
// OUT_DIR/NxN/apps/quillmoor.png for each size the game ships.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: quillmoor-icon KNIGHT.bmp OUT_DIR\n"
                     "  writes OUT_DIR/NxN/apps/quillmoor.png at 16, 24, 32, 48, 64, 128 and "
                     "256 pixels\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QImage knight(source);
    if (knight.isNull()) {
        std::fprintf(stderr, "quillmoor-icon: cannot read the picture %s\n", argv[1]);
        return 1;
    }
    for (const int size : quillmoor::icon::kSizes) {
        const QString dir =
            QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QString file = dir + QStringLiteral("/quillmoor.png");
        const QImage icon = quillmoor::icon::KnightIcon(knight, size);
        if (icon.isNull() || !QDir().mkpath(dir) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "quillmoor-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
