#include "focus_ring.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace quillmoor {

namespace {

class FocusRing : public QObject {
  public:
    explicit FocusRing(QWidget* control) : QObject(control), control_(control) {
        control->installEventFilter(this);
        control->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            control_->parentWidget()->update(Ring().adjusted(-1, -1, 1, 1));
        } else if (watched == control_->parentWidget() && event->type() == QEvent::Paint &&
                   control_->hasFocus()) {
            QPainter painter(control_->parentWidget());
            painter.setPen(QPen(control_->palette().color(QPalette::WindowText), 0, Qt::DotLine));
            painter.drawRect(Ring());
        }
        return false;
    }

  private:
    QRect Ring() const { return control_->geometry().adjusted(-3, -3, 2, 2); }

    QWidget* control_;
};

}  // namespace

void ShowFocusAround(QWidget* control) {
    new FocusRing(control);
}

}  // namespace quillmoor
