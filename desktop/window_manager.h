// What the windows ask of the desktop beyond what Qt offers them: on X11, to be kept out of the
// task bar, a fixed frame, and word when another program takes one of their X windows away;
// anywhere, a window that does not stay minimised or maximised, and one that stays on the screen.
// Each is a small call the window makes once, before or as it is first shown; off X11 the X11 ones
// do nothing.
#pragma once

#include <functional>

class QWidget;

namespace quillmoor {

// Asks the desktop, before `window` is first shown, to leave it out of the task bar. A tool window
// alone is not enough: several task bars list it all the same.
void KeepOffTaskBar(QWidget* window);

// Asks the desktop, before `window` is first shown, for a fixed frame: a title with a close button
// only, moved but never resized, minimised or maximised.
void AskForFixedFrame(QWidget* window);

// Runs `gone` (from the event loop, once) when the X window of the top-level `window` is destroyed
// by another program, such as a window manager that crashed or a session tool; Qt would go on as
// if the window were still there. A window the game takes down itself does not count.
void WhenDestroyedFromOutside(QWidget* window, std::function<void()> gone);

// The top-level `window`, whenever the desktop minimises, maximises or makes it full-screen, comes
// back at once as it was, in front and active: where a window manager offers those buttons on a
// window that must not have them (a minimised window left out of the task bar could never be got
// back), pressing them changes nothing.
void KeepInItsOwnState(QWidget* window);

// Keeps the top-level `window` where the player can reach it, on X11: once shown, and whenever a
// screen changes its size (a RandR shrink, a monitor taken away), as much of it as fits comes
// onto the screen's free area, its top-left corner (frame and title bar included) always; a move
// that puts that corner off the screen is undone. The window keeps its size.
void KeepOnScreen(QWidget* window);

}  // namespace quillmoor
