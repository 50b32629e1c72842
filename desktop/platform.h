// Which of Qt's window-system platforms the game runs on, chosen before the application object
// exists. The windows place themselves and keep their pixels exact on X11, so where an X server
// answers (an X11 desktop, or XWayland on a Wayland desktop) the game asks for Qt's X11 platform;
// only where none does it take the native Wayland platform. A platform the player names in
// QT_QPA_PLATFORM always wins. Where there is no desktop at all the player is told so, instead of
// Qt aborting the program. Each display probed gets a few seconds to answer: one that takes the
// connection and then says nothing, or answers in no display's protocol, is named to the player,
// and so is an X screen of fewer than 15 bits of colour, where the windows would stay black.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillmoor {

// What QT_QPA_PLATFORM should hold for the player's own value `requested` (null or empty: not
// set), given whether an X server answers on DISPLAY and a Wayland compositor on WAYLAND_DISPLAY;
// empty when neither does and the player named nothing.
QByteArray PlatformFor(const char* requested, bool xAnswers, bool waylandAnswers);

// Puts that choice into QT_QPA_PLATFORM; call it first thing in main. Empty when the windows can
// open; else the sentence for the player, and the program should end with status 1.
QString ChoosePlatform();

}  // namespace quillmoor
