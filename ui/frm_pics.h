// The picture store: the 57 tile pictures by index. It is a window that is never shown; the map
// view copies from it and the fight window takes its monster portraits from it.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>

#include "tiles.h"

namespace quillmoor {

class frmPics : public QWidget {
    Q_OBJECT
  public:
    // Reads every tile picture from the compiled-in art under `root`. When one is missing the
    // store stays incomplete and LoadError() says which.
    explicit frmPics(const QString& root = QStringLiteral(":/"));

    // Tile picture `index`, 0..56, 32 x 32, 32-bit RGB.
    const QImage& Pic(int index) const { return pictures_.at(static_cast<size_t>(index)); }
    // Empty when all pictures were read; else the sentence for the player.
    const QString& LoadError() const { return loadError_; }

  private:
    std::array<QImage, kTileCount> pictures_;
    QString loadError_;
};

}  // namespace quillmoor
