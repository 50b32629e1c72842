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
constexpr qsizetype kNewsKept = 16;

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
    // A new notification of no size in the window the player is in: screen readers speak it when
    // it is shown, and nothing of it is ever painted, clicked or focused. A screen reader reads
    // its name a moment later, so each news has one of its own; the oldest go once there are
    // more than a screen reader falls behind by.
    auto* board = new QWidget(window);
    board->setObjectName(QLatin1String(kNewsName));
    board->setGeometry(0, 0, 0, 0);
    board->setFocusPolicy(Qt::NoFocus);
    board->setAttribute(Qt::WA_TransparentForMouseEvents);
    board->hide();
    MakeAccessible(board, QAccessible::Notification, news);
    board->show();
    const auto boards =
        window->findChildren<QWidget*>(QLatin1String(kNewsName), Qt::FindDirectChildrenOnly);
    for (qsizetype k = 0; k + kNewsKept < boards.size(); ++k)
        delete boards[k];
}

}  // namespace quillmoor
