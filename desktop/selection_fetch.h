// Pasting on X11 without ever waiting for the other program. Qt's own clipboard asks the program
// that holds the clipboard on the window thread and waits for its answer: an owner that never
// answers froze the game for 15 s, a hundred megabytes for most of a minute. Here each paste or
// drop is fetched on a thread and an X connection of its own, with a time limit for every answer
// and no more taken than the log can keep; the window thread only gets the finished text.
#pragma once

#include <chrono>
#include <memory>

#include "text_fetch.h"

namespace quillmoor {

// How long the other program may take for each answer: the list of what it offers, the data, and
// each further piece of a big transfer. A transfer as a whole may take longer while it moves on.
// The same on native Wayland (wayland_fetch.h).
inline constexpr std::chrono::milliseconds kPasteAnswerTime{3000};
inline constexpr std::chrono::milliseconds kPasteWholeTransfer{30000};

// The fetcher for the X11 platform, or native Wayland's (wayland_fetch.h); null on any other (the
// toolkit's clipboard serves there).
std::unique_ptr<TextFetcher> NewSelectionFetcher();

}  // namespace quillmoor
