// What the game checks and sets up in its own process before Qt starts, so that it starts only
// where it can run, writes nothing to the file system and never hangs when memory runs short.
#pragma once

namespace quillmoor {

// Call first thing in main, before anything opens a descriptor: opens standard input, output and
// error on /dev/null where the program was started with them closed.
void OpenClosedStandardStreams();

// Call next in main, before anything opens a file or a connection. Ends the program with a
// line on stderr and status 1 where its limits leave too little to run: fewer than 32 free file
// descriptors below `ulimit -n`, or a limit on memory without room for Qt. A QT_SCALE_FACTOR or a
// factor of QT_SCREEN_SCALE_FACTORS that is no number from 0.25 to 8, or a QT_FONT_DPI that is no
// whole number from 24 to 768, is dropped with a line, and so are all three where their product
// (the resolution as a scale of dpi / 96) is out of that range; the game plays at the screen's
// scale.
void CheckFitToStart();

// Call in main before the QApplication exists, once the platform is chosen (ChoosePlatform).
//  - Qt looks into its runtime folder at start and makes or mends it when XDG_RUNTIME_DIR names
//    no private folder of this user, else it makes one in the temporary folder. So the program's
//    own environment names the first private one of the folder named, /run/user/<uid> and the
//    home folder, or else /dev/null, where every attempt of Qt's fails and nothing is made. With
//    no session bus, D-Bus is kept from starting one.
//  - Qt's drawing hands large fills to a pool of threads and waits for them; a thread that cannot
//    be started leaves it waiting for ever. So the pool gets one thread, started here and kept for
//    the whole game, and no thread is started later.
//  - When memory or a thread cannot be had, the program ends with a message on stderr and status
//    1 instead of an abort or a hang.
void SetUpProcess();

}  // namespace quillmoor
