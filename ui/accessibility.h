// What a screen reader is told: each control's name, role and description, set where the control
// is made, and the one place through which the game's news (log messages, inventory, fight) is
// spoken.
//
// Qt's own interfaces give a plain widget a filler role and a picture control no name; a control
// made accessible here reports the role and name it is given. The news is shown to assistive
// technology as notifications that belong to no window: screen readers speak them whatever control
// has the focus, without reading the window's name and labels before each one, and nothing of them
// reaches the screen.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace quillmoor {

// Gives `control` its role, name and description for assistive technology. Nothing it shows or
// does changes.
void MakeAccessible(QWidget* control, QAccessible::Role role, const QString& name,
                    const QString& description = {});

// Tells the player's screen reader `news`, in order, once this turn of the event loop is over and
// any window the game is bringing up has become active (a screen reader cuts off what it is saying
// when a window becomes active).
void Announce(const QString& news);
// The news from now on waits until `window` is the active window, for two seconds at most.
void AnnounceWhenActive(QWidget* window);

}  // namespace quillmoor
