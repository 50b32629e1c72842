// The knight's icon at one size: clear the outer grass, scale by whole steps, centre.
#include "icon.h"

#include <QPoint>
#include <vector>

namespace quillmoor::icon {
namespace {

// The picture with every pixel of the corner colour that is joined to the edge made clear, so
// the grass around the knight goes and any of that colour inside his outline stays.
QImage ClearOuterBackground(const QImage& picture) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull()) return out;
    const QRgb grass = out.pixel(0, 0);
    std::vector<QPoint> todo;
    for (int x = 0; x < out.width(); ++x)
        todo.insert(todo.end(), {QPoint(x, 0), QPoint(x, out.height() - 1)});
    for (int y = 0; y < out.height(); ++y)
        todo.insert(todo.end(), {QPoint(0, y), QPoint(out.width() - 1, y)});
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (!out.valid(p) || out.pixel(p) != grass) continue;
        out.setPixel(p, qRgba(0, 0, 0, 0));
        todo.insert(todo.end(),
                    {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    return out;
}

}  // namespace

QImage KnightIcon(const QImage& knight, int size) {
    const QImage clear = ClearOuterBackground(knight);
    if (clear.isNull() || size <= 0) return {};
    // Below the knight's own size, take every second pixel; then grow by whole steps.
    const int step = size < clear.width() ? 2 : 1;
    const int scale = size < clear.width() ? size * 2 / clear.width() : size / clear.width();
    if (scale < 1) return {};
    const int w = clear.width() / step * scale;
    const int h = clear.height() / step * scale;
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(qRgba(0, 0, 0, 0));
    const int left = (size - w) / 2;
    const int top = (size - h) / 2;
    for (int y = 0; y < h && top + y < size; ++y) {
        for (int x = 0; x < w && left + x < size; ++x)
            icon.setPixel(left + x, top + y, clear.pixel(x / scale * step, y / scale * step));
    }
    return icon;
}

}  // namespace quillmoor::icon
