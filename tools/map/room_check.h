// What is wrong with a room file, as the game's own reader sees it: one sentence per problem, each
// naming the line and the field, in file order.
#pragma once

#include <string>
#include <vector>

#include "world.h"

namespace quillmoor::map {

// Every problem of `scan`, each a sentence that begins with the file's name. Empty for a clean
// room.
std::vector<std::string> RoomProblems(const WorldScan& scan);

// "FILE: line L, field F: " — the place a problem is reported at.
std::string Place(const std::string& file, int line, int field);

}  // namespace quillmoor::map
