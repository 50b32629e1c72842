// A hook for the start-up benchmark: with QUILLMOOR_REPORT_FIRST_PAINT set in the environment, a
// window writes "first paint <ns>" on standard error once its first paint has been handed to the
// window system, <ns> being the monotonic clock in nanoseconds. Without the variable nothing
// happens.
#pragma once

class QWidget;

namespace quillmoor {

void ReportFirstPaint(QWidget* window);

}  // namespace quillmoor
