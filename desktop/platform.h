// Guards against a display the windows cannot open on, before the application object exists. The
// windows place themselves and keep their pixels exact on X11, so the game asks Qt for its X11
// platform first (an X11 desktop, or XWayland on a Wayland desktop) and its native Wayland
// platform next, and Qt takes the next where one cannot start. A platform, or list of them, that
// the player names in QT_QPA_PLATFORM always wins. Where there is no desktop at all the player is
// told so, instead of Qt aborting the program. Each display probed gets a few seconds to answer:
// one that takes the connection and then says nothing, or answers in no display's protocol, is
// named to the player, and so is an X screen of fewer than 15 bits of colour, where the windows
// would stay black.
#pragma once

#include <QByteArray>
#include <QString>

namespace quillmoor {

// What QT_QPA_PLATFORM should hold for the player's own value `requested` (null or empty: not
// set), given whether an X server answers on DISPLAY and a Wayland compositor on WAYLAND_DISPLAY.
// Qt tries the platforms of that list in turn: the player's, else X11 and then native Wayland,
// each from the first whose display answers, so that Qt never tries (and warns about) a display
// the game found empty. Empty when the player named nothing and neither answers.
QByteArray PlatformFor(const char* requested, bool xAnswers, bool waylandAnswers);

// Puts that choice into QT_QPA_PLATFORM; call it first thing in main. Empty when the windows can
// open; else the sentence for the player, and the program should end with status 1.
QString ChoosePlatform();

}  // namespace quillmoor
