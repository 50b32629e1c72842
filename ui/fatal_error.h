// How the program stops on something it cannot go on without: a critical message box with the
// sentence, the same line on standard error, exit status 1.
//
// For unattended runs (the window tests, which start the real program) the environment variable
// QUILLMOOR_TEST_SCRIPT, when set, makes the box close itself as soon as it is up; everything else
// happens as usual.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace quillmoor {

// Writes `message` to standard error, shows the box over `parent` and waits for it, then asks the
// event loop to end with status 1. Stopping the timers first is the caller's part.
void ShowFatalError(QWidget* parent, const QString& message);
// The same for a sentence made by the game's core: standard error gets its bytes as they are, so
// that a file name in it that is not valid UTF-8 is written exactly as the system has it.
void ShowFatalError(QWidget* parent, const std::string& message);

// True once ShowFatalError has run: the program's exit status is then 1 even if the event loop
// never ran.
bool FatalErrorShown();

}  // namespace quillmoor
