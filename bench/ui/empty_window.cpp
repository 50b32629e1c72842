// The yardstick for the game's start-up: an empty Qt window of the title window's size, with the
// same window flags, caption and place, that reports its first paint as the game does.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "first_paint.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget window(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Quillmoor"));
    window.setFixedSize(405, 399);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(free.x() + (free.width() - 405) / 2, free.y() + (free.height() - 399) / 2);
    quillmoor::ReportFirstPaint(&window);
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
