// The keyboard focus shown as a ring round a control, drawn by its parent.
#pragma once

class QWidget;

namespace quillmoor {

// Shows a dotted ring round `control` in its parent while it has the keyboard focus, two pixels
// outside it, so the control itself looks the same with and without the focus. Where the ring
// would leave the parent, or another control lies over it, that part is not seen.
void ShowFocusAround(QWidget* control);

}  // namespace quillmoor
