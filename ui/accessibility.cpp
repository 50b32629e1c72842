// The accessible controls and the one place the game's news is told.
#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>
#include <utility>

#include "log_view.h"
#include "log_view_accessible.h"

namespace quillmoor {

namespace {

constexpr char kRoleProperty[] = "quillmoorAccessibleRole";
constexpr char kNewsProperty[] = "quillmoorNews";
constexpr size_t kNewsKept = 16;
constexpr qint64 kLongestWaitMs = 2000;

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

// One piece of news: a notification whose parent is the application itself. A screen reader that
// speaks a notification speaks its window's name and labels first; this one has none.
class AccessibleNews : public QAccessibleObject {
  public:
    explicit AccessibleNews(QObject* news) : QAccessibleObject(news) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? object()->property(kNewsProperty).toString() : QString();
    }
    QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* MadeAccessible(const QString&, QObject* object) {
    if (object && object->property(kNewsProperty).isValid()) return new AccessibleNews(object);
    if (!object || !object->isWidgetType()) return nullptr;
    if (auto* log = qobject_cast<LogView*>(object)) return NewLogViewAccessible(log);
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new AccessibleControl(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

// The news not yet told, the window it waits for, and the news told last (a screen reader reads a
// notification's name a moment after it is shown, so each keeps its own object for a while).
struct Newsroom {
    QStringList waiting;
    QPointer<QWidget> awaited;
    QElapsedTimer awaitedSince;
    QTimer flush;
    std::deque<std::unique_ptr<QObject>> told;
};

void Flush(Newsroom& room);

void InstallFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(MadeAccessible);
        return true;
    }();
    (void)installed;
}

Newsroom& TheNewsroom() {
    static Newsroom* room = [] {
        InstallFactory();
        auto* r = new Newsroom;
        r->flush.setSingleShot(true);
        QObject::connect(&r->flush, &QTimer::timeout, [r] { Flush(*r); });
        // A window that becomes active lets the news waiting for it go, once the screen reader
        // has been told of the window and its focus in this same turn.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &r->flush,
                         [r] { r->flush.start(0); });
        return r;
    }();
    return *room;
}

void Flush(Newsroom& room) {
    if (room.awaited && !room.awaited->isActiveWindow() &&
        room.awaitedSince.elapsed() < kLongestWaitMs) {
        room.flush.start(static_cast<int>(kLongestWaitMs - room.awaitedSince.elapsed()));
        return;
    }
    room.awaited = nullptr;
    const QStringList waiting = std::exchange(room.waiting, {});
    if (!QAccessible::isActive()) return;
    for (const QString& news : waiting) {
        auto item = std::make_unique<QObject>();
        item->setProperty(kNewsProperty, news);
        QAccessibleEvent shown(item.get(), QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
        room.told.push_back(std::move(item));
        while (room.told.size() > kNewsKept)
            room.told.pop_front();
    }
}

}  // namespace

void MakeAccessible(QWidget* control, QAccessible::Role role, const QString& name,
                    const QString& description) {
    InstallFactory();
    control->setProperty(kRoleProperty, static_cast<int>(role));
    control->setAccessibleName(name);
    if (!description.isEmpty()) control->setAccessibleDescription(description);
}

void Announce(const QString& news) {
    if (news.isEmpty()) return;
    Newsroom& room = TheNewsroom();
    room.waiting.append(news);
    if (!room.flush.isActive()) room.flush.start(0);
}

void AnnounceWhenActive(QWidget* window) {
    Newsroom& room = TheNewsroom();
    if (!window || window->isActiveWindow()) return;
    room.awaited = window;
    room.awaitedSince.start();
}

}  // namespace quillmoor
