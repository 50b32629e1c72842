// The accessible controls and the one place the game's news is told.
#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace quillmoor {

namespace {

constexpr char kRoleProperty[] = "quillmoorAccessibleRole";

// A control with the role it was given. A button keeps its press action; a description carries
// the news while it is being told.
class AccessibleControl : public QAccessibleWidget {
  public:
    AccessibleControl(QWidget* control, QAccessible::Role role)
        : QAccessibleWidget(control, role) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && !news_.isEmpty()) return news_;
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Button()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !Button()) return QAccessibleWidget::doAction(name);
        if (Button()->isEnabled()) Button()->click();
    }

    void Tell(const QString& news) {
        news_ = news;
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
        news_.clear();
    }

  private:
    QAbstractButton* Button() const { return qobject_cast<QAbstractButton*>(widget()); }

    QString news_;
};

QAccessibleInterface* MadeAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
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
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !QAccessible::isActive()) return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
    if (auto* control = dynamic_cast<AccessibleControl*>(face)) {
        control->Tell(news);
    } else if (face) {
        // A control of Qt's own: the news goes out as its description for that moment.
        const QString own = focused->accessibleDescription();
        focused->setAccessibleDescription(news);
        focused->setAccessibleDescription(own);
    }
}

}  // namespace quillmoor
