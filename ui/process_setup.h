// What the game sets up in its own process before Qt starts, so that it writes nothing to the
// file system and never hangs when memory runs short.
#pragma once

namespace quillmoor {

// Call first thing in main, before the QApplication exists.
//  - Qt looks up a runtime folder at start and makes one in the temporary folder when
//    XDG_RUNTIME_DIR names no private folder of this user. If it does not, the program's own
//    environment gets the first private one of /run/user/<uid> and the home folder; nothing is
//    made. Without either Qt still makes its folder.
//  - Qt's drawing hands large fills to a pool of threads and waits for them; a thread that cannot
//    be started leaves it waiting for ever. So the pool gets one thread, started here and kept for
//    the whole game, and no thread is started later.
//  - When memory or a thread cannot be had, the program ends with a message on stderr and status
//    1 instead of an abort or a hang.
void SetUpProcess();

}  // namespace quillmoor
