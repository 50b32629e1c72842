// The accessible controls and the one place the game's news is told.
#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "log_view.h"
#include "log_view_accessible.h"

namespace quillmoor {

namespace {

constexpr char kRoleProperty[] = "quillmoorAccessibleRole";
constexpr char kNewsName[] = "news";

// A control with the role it was given. A button keeps its press action.
class AccessibleControl : public QAccessibleWidget {
  public:
    AccessibleControl(QWidget* control, QAccessible::Role role)
        : QAccessibleWidget(control, role) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Button()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !Button()) return QAccessibleWidget::doAction(name);
        if (Button()->isEnabled()) Button()->click();
    }

  private:
    QAbstractButton* Button() const { return qobject_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* MadeAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (auto* log = qobject_cast<LogView*>(object)) return NewLogViewAccessible(log);
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new AccessibleControl(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

QString lastNews;

}  // namespace

void MakeAccessible(QWidget* control, QAccessible::Role role, const QString& name,
                    const QString& description) {
    static const bool installed = [] {
        QAccessible::installFactory(MadeAccessible);
        return true;
    }();
    (void)installed;
    control->setProperty(kRoleProperty, static_cast<int>(role));
    control->setAccessibleName(name);
    if (!description.isEmpty()) control->setAccessibleDescription(description);
}

void Announce(const QString& news) {
    if (news.isEmpty() || news == lastNews) return;
    lastNews = news;
    QWidget* window = QApplication::activeWindow();
    if (!window && QApplication::focusWidget()) window = QApplication::focusWidget()->window();
    if (!window || !QAccessible::isActive()) return;
    // A notification of no size in the window the player is in: screen readers speak it each time
    // it is shown, and nothing of it is ever painted, clicked or focused.
    auto* board = window->findChild<QWidget*>(QLatin1String(kNewsName), Qt::FindDirectChildrenOnly);
    if (!board) {
        board = new QWidget(window);
        board->setObjectName(QLatin1String(kNewsName));
        board->setGeometry(0, 0, 0, 0);
        board->setFocusPolicy(Qt::NoFocus);
        board->setAttribute(Qt::WA_TransparentForMouseEvents);
        MakeAccessible(board, QAccessible::Notification, news);
    }
    board->hide();
    board->setAccessibleName(news);
    board->show();
}

}  // namespace quillmoor
