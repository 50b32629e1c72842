// A hook for unattended runs of the real program by the tests. The environment variable
// QUILLMOOR_TEST_SCRIPT holds steps separated by commas, played in order once the title window is
// up, at most one each 300 ms, each as soon as what it acts on is there:
//   start   a double-click on the title window's background
//   escape  the Escape key pressed and released on the map view, once the main window is up
// While the variable is set, a fatal error's message box also closes itself (see fatal_error.h).
// Without it the program behaves as for any player.
#pragma once

namespace quillmoor {

class frmStart;

void PlayTestScript(frmStart& start);

}  // namespace quillmoor
