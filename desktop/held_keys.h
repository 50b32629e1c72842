// A key held down repeats. Left to itself an X server sends each repeat as a release and a press
// with the same time, and Qt marks the pair as a repeat only when the press has already arrived as
// it handles the release; on a loaded machine the release may come alone for a moment, a tick sees
// the key let go, and a walk seems to end in the middle. Asked for it, the server sends a held
// key's repeats as presses alone, so a key is let go once, when the player lets go of it.
//
// The map view and the fight window ignore repeats. While one of them has the keyboard focus they
// are dropped before Qt sees them, so they never reach a screen reader either, which would stop
// speaking at each of them: a held arrow or Space is one press for the player's ears as for the
// game. The log, a text box, keeps them: a held arrow key moves on through the text.
#pragma once

class QWidget;

namespace quillmoor {

// Asks the X server, once per program, for a held key's repeats as presses alone, and drops them
// while `view` has the focus (or, for a window, anything in it). Elsewhere than on X11, and on a
// server that refuses, nothing changes (the windows ignore the repeats that Qt marks as such).
void RepeatHeldKeysAsPresses(QWidget* view);

// Whether the X server now sends repeats as presses alone.
bool HeldKeysRepeatAsPresses();

}  // namespace quillmoor
