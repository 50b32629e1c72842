#include "first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace quillmoor {

namespace {

// Waits for the window's first paint event. The window and its controls are painted and flushed
// together, so the moment after that event has been handled is the first paint on screen.
class FirstPaintProbe : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::fprintf(
                    stderr, "first paint %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stderr);
                deleteLater();
            });
        }
        return false;
    }
};

}  // namespace

void ReportFirstPaint(QWidget* window) {
    if (qEnvironmentVariableIsEmpty("QUILLMOOR_REPORT_FIRST_PAINT")) return;
    window->installEventFilter(new FirstPaintProbe(window));
}

}  // namespace quillmoor
