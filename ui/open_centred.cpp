#include "open_centred.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "window_manager.h"

namespace quillmoor {

void OpenCentred(QWidget* window, int clientWidth, int clientHeight) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    // On a screen smaller than the window, its top-left corner stays on the screen.
    const QPoint topLeft(free.x() + std::max(0, (free.width() - clientWidth) / 2),
                         free.y() + std::max(0, (free.height() - clientHeight) / 2));
    window->setGeometry(QRect(topLeft, QSize(clientWidth, clientHeight)));
    KeepOnScreen(window);
}

}  // namespace quillmoor
