#include "pictures.h"

#include <QResource>
#include <cstring>

// The art lives in the ui library; a static library's resources must be registered by hand.
static void RegisterArt() {
    Q_INIT_RESOURCE(pictures);
}

namespace quillmoor {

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

}  // namespace quillmoor
