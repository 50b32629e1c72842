// Pasting on X11 without ever waiting for the other program. Qt's own clipboard asks the program
// that holds the clipboard on the window thread and waits for its answer: an owner that never
// answers froze the game for 15 s, a hundred megabytes for most of a minute. Here each paste or
// drop is fetched on a thread and an X connection of its own, with a time limit for every answer
// and no more taken than the log can keep; the window thread only gets the finished text.
#pragma once

#include <memory>

#include "text_fetch.h"

namespace quillmoor {

// The fetcher for the X11 platform; null on any other (the toolkit's clipboard serves there).
std::unique_ptr<TextFetcher> NewSelectionFetcher();

}  // namespace quillmoor
