// Where a window opens: centred on the screen's free area, with or without a window manager.
#pragma once

class QWidget;

namespace quillmoor {

// Gives the top-level `window` its client size and puts that client area in the middle of the
// screen's free area, before it is shown: this works with or without a window manager. It stays
// on the screen (KeepOnScreen in window_manager.h).
void OpenCentred(QWidget* window, int clientWidth, int clientHeight);

}  // namespace quillmoor
