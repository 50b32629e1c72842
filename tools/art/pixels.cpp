// quillmoor-pixels ASSETS_DIR OUT_DIR: the pixels of the game's pictures, as the program has them
// compiled in. Each picture of ASSETS_DIR (tiles/00.bmp .. tiles/56.bmp, title-knight.bmp) is read
// here, at build time, and written as OUT_DIR/<name>.rgb32: its 32 x 32 pixels, row by row, four
// bytes each as a 32-bit RGB image holds them in memory. So the game copies its pictures straight
// out of its own memory and reads no image file at all (nor looks for image plug-ins to read one).
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

constexpr int kSize = 32;
constexpr int kTileCount = 57;

bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = QStringLiteral("%1: cannot be written (%2)").arg(path, out.errorString());
        return false;
    }
    return true;
}

bool Convert(const QString& assets, const QString& name, const QString& out, QString* error) {
    QImageReader reader(QDir(assets).filePath(name + QStringLiteral(".bmp")), "bmp");
    const QImage picture = reader.read();
    if (picture.isNull()) {
        *error = QStringLiteral("%1.bmp: %2").arg(name, reader.errorString());
        return false;
    }
    if (picture.size() != QSize(kSize, kSize)) {
        *error = QStringLiteral("%1.bmp is %2 x %3 pixels, but every picture must be 32 x 32")
                     .arg(name)
                     .arg(picture.width())
                     .arg(picture.height());
        return false;
    }
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    for (int y = 0; y < kSize; ++y)
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), kSize * 4);
    return WriteWhole(QDir(out).filePath(name + QStringLiteral(".rgb32")), bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillmoor-pixels ASSETS_DIR OUT_DIR\n");
        return 1;
    }
    const QString assets = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QString error;
    if (!QDir(out).mkpath(QStringLiteral("tiles"))) {
        std::fprintf(stderr, "quillmoor-pixels: %s/tiles: cannot make the folder\n", argv[2]);
        return 1;
    }
    QStringList names = {QStringLiteral("title-knight")};
    for (int k = 0; k < kTileCount; ++k)
        names << QStringLiteral("tiles/%1").arg(k, 2, 10, QLatin1Char('0'));
    for (const QString& name : names) {
        if (!Convert(assets, name, out, &error)) {
            std::fprintf(stderr, "quillmoor-pixels: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
