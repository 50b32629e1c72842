// quillmoor-art SOURCE_DIR OUT_DIR: builds the game's pictures from their text sources.
// Run as `quillmoor-art assets/art assets` to remake the committed bitmaps.
#include <QString>
#include <cstdio>

#include "art_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: quillmoor-art SOURCE_DIR OUT_DIR\n"
                     "  reads SOURCE_DIR/palette.txt and the drawn pictures NN-name.txt,\n"
                     "  writes OUT_DIR/tiles/00.bmp .. 56.bmp and OUT_DIR/title-knight.bmp\n");
        return 1;
    }
    QString error;
    const auto pictures = quillmoor::art::ReadPictures(QString::fromLocal8Bit(argv[1]), &error);
    if (!pictures ||
        !quillmoor::art::WritePictures(*pictures, QString::fromLocal8Bit(argv[2]), &error)) {
        std::fprintf(stderr, "quillmoor-art: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
