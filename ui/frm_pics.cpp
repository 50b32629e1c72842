#include "frm_pics.h"

#include "pictures.h"

namespace quillmoor {

frmPics::frmPics(const QString& root) {
    setObjectName(QStringLiteral("frmPics"));
    setWindowTitle(QStringLiteral("The Various Pictures"));
    for (int k = 0; k < kTileCount && loadError_.isEmpty(); ++k) {
        pictures_[static_cast<size_t>(k)] = LoadPicture(TilePictureName(k), &loadError_, root);
    }
}

}  // namespace quillmoor
