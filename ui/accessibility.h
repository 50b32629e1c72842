// What a screen reader is told: each control's name, role and description, set where the control
// is made, and the one place through which the game's news (log messages, inventory, fight) is
// spoken.
//
// Qt's own interfaces give a plain widget a filler role and a picture control no name; a control
// made accessible here reports the role and name it is given. The news is shown to assistive
// technology as a notification in the window the player is in, which screen readers speak
// whatever control has the focus; it has no size, so nothing of it reaches the screen.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace quillmoor {

// Gives `control` its role, name and description for assistive technology. Nothing it shows or
// does changes.
void MakeAccessible(QWidget* control, QAccessible::Role role, const QString& name,
                    const QString& description = {});

// Tells the player's screen reader `news`. The same news twice in a row is told once.
void Announce(const QString& news);

}  // namespace quillmoor
