// The map view as it must look after a frame, built pixel by pixel: the tiles copied, the knight's
// mask ANDed and his sprite ORed, channel by channel, over the background, clipped to the area.
#pragma once

#include <QImage>
#include <functional>

#include "host.h"

namespace quillmoor::testing {

inline QImage ComposeByHand(const MapFrame& frame, const std::function<QImage(int)>& pic,
                            QRgb background, QSize area = QSize(549, 261)) {
    QImage view(area, QImage::Format_RGB32);
    view.fill(background);
    auto rgb = [](QRgb p) { return p & 0xffffffu; };
    for (int i = 0; i < kViewRows; ++i) {
        for (int j = 0; j < kViewColumns; ++j) {
            const QImage tile = pic(frame.tiles[i][j]);
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x)
                    view.setPixel(32 * j + x, 32 * i + y, tile.pixel(x, y));
            }
        }
    }
    const QImage mask = pic(frame.mask);
    const QImage sprite = pic(frame.sprite);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QPoint at(frame.knightX + x, frame.knightY + y);
            if (!view.valid(at)) continue;
            const QRgb masked = rgb(view.pixel(at)) & rgb(mask.pixel(x, y));
            view.setPixel(at, 0xff000000u | masked | rgb(sprite.pixel(x, y)));
        }
    }
    return view;
}

}  // namespace quillmoor::testing
