// Which of Qt's window-system platforms the game runs on, chosen before the application object
// exists. The windows place themselves and keep their pixels exact on X11, so where an X display
// is there (an X11 desktop, or XWayland on a Wayland desktop) the game asks for Qt's X11 platform;
// only where there is none does it take the native Wayland platform. A platform the player names
// in QT_QPA_PLATFORM always wins.
#pragma once

#include <QByteArray>

namespace quillmoor {

// What QT_QPA_PLATFORM should hold for these values of QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY (null or empty: not set); empty when Qt is best left to choose on its own.
QByteArray PlatformFor(const char* requested, const char* display, const char* waylandDisplay);

// Puts that choice into QT_QPA_PLATFORM; call it first thing in main.
void ChoosePlatform();

}  // namespace quillmoor
