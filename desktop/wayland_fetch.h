// Pasting on native Wayland without ever waiting for the other program. Qt reads the clipboard
// offer's pipe on the window thread, up to a second for each piece: an owner that was stopped, or
// never writes, froze the game two seconds a paste and lost the keys pressed meanwhile. Here the
// game asks for the text of the offer Qt was handed, and reads the pipe on a thread of its own,
// with the same limits as on X11 (selection_fetch.h); the window thread only gets the finished
// text.
#pragma once

#include <memory>

#include "text_fetch.h"

namespace quillmoor {

// The fetcher for the native Wayland platform; null on any other, or where the game was built
// without the Wayland client library.
std::unique_ptr<TextFetcher> NewWaylandFetcher();

}  // namespace quillmoor
