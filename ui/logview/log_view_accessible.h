// What the log tells assistive technology: the one running text that Text() gives, with offsets
// into it, and a change event only where the text really changed. The stretches the widget cuts
// the text into, and its cutting and joining them again, are never seen.
#pragma once

class QAccessibleInterface;

namespace quillmoor {

class LogView;

// The accessible interface of `view`, for an accessibility factory.
QAccessibleInterface* NewLogViewAccessible(LogView* view);

}  // namespace quillmoor
