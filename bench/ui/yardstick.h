// What the two yardstick windows of the start-up benchmark share: the title window's flags, size
// and place, shown as the game shows it, with its first paint reported as the game reports it.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "first_paint.h"

namespace quillmoor::bench {

inline constexpr Qt::WindowFlags kTitleFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Centres `window` as the title window on the screen, shows it and runs the program.
inline int ShowAndRun(QWidget& window) {
    window.setWindowTitle(QStringLiteral("Quillmoor"));
    window.setFixedSize(405, 399);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(free.x() + (free.width() - 405) / 2, free.y() + (free.height() - 399) / 2);
    ReportFirstPaint(&window);
    window.show();
    window.activateWindow();
    return QApplication::exec();
}

}  // namespace quillmoor::bench
