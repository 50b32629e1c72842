// How a test finds its way through a room as a player does: the arrow keys of a shortest walk over
// the squares the knight can step on, the same walk as straight runs of one held key, and the
// figures he can stand below to talk to. It reads the map only; pressing the keys is the caller's.
// The core's whole-game test and the window's whole-game test share it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "game.h"
#include "tiles.h"
#include "world.h"

namespace quillmoor::testing {

// The key codes of a shortest walk from the knight's square to (x, y) over walkable squares and
// the key, or nothing when there is no way. Doors are never walked through, and while the serpent
// waits its square is entered only as the goal.
inline std::optional<std::vector<int>> WalkRoute(const MainState& m, int x, int y) {
    const bool serpentArmed = m.InRoom2 == kTrue && m.DragonPending == kTrue;
    auto open = [&](int c, int r) {
        if (c < 1 || c > kMapColumns || r < 1 || r > kMapRows - 1) return false;
        if (serpentArmed && c == 5 && r == 4 && !(x == 5 && y == 4)) return false;
        const TileKind kind = KindOf(m.World[c][r]);
        return kind == TileKind::Walkable || kind == TileKind::Key;
    };
    constexpr std::array<std::array<int, 3>, 4> kSteps = {
        {{key::Left, -1, 0}, {key::Right, 1, 0}, {key::Up, 0, -1}, {key::Down, 0, 1}}};
    std::array<std::array<int, kMapRows + 1>, kMapColumns + 1> came{};  // key code + 1
    std::deque<std::pair<int, int>> queue{{m.PlayerX, m.PlayerY}};
    came[m.PlayerX][m.PlayerY] = -1;
    while (!queue.empty()) {
        const auto [c, r] = queue.front();
        queue.pop_front();
        if (c == x && r == y) {
            std::vector<int> keys;
            for (int cc = c, rr = r; came[cc][rr] != -1;) {
                const int k = came[cc][rr] - 1;
                keys.insert(keys.begin(), k);
                for (const auto& s : kSteps) {
                    if (s[0] == k) {
                        cc -= s[1];
                        rr -= s[2];
                    }
                }
            }
            return keys;
        }
        for (const auto& [k, dx, dy] : kSteps) {
            if (open(c + dx, r + dy) && came[c + dx][r + dy] == 0) {
                came[c + dx][r + dy] = k + 1;
                queue.emplace_back(c + dx, r + dy);
            }
        }
    }
    return std::nullopt;
}

// One key held for as many movement ticks as squares.
struct StraightRun {
    int keyCode;
    int squares;
};

// A walk as a player keys it: each straight stretch is one key held down, not a press a square.
inline std::vector<StraightRun> StraightRuns(const std::vector<int>& keys) {
    std::vector<StraightRun> runs;
    for (int k : keys) {
        if (runs.empty() || runs.back().keyCode != k) {
            runs.push_back({k, 1});
        } else {
            ++runs.back().squares;
        }
    }
    return runs;
}

// The first square holding `code` (row by row) whose square below the knight stands on or can
// walk to, or nothing.
inline std::optional<std::pair<int, int>> ReachableFromBelow(const MainState& m, int16_t code) {
    for (int r = 1; r <= kMapRows - 2; ++r) {
        for (int c = 1; c <= kMapColumns; ++c) {
            if (m.World[c][r] != code) continue;
            if ((m.PlayerX == c && m.PlayerY == r + 1) || WalkRoute(m, c, r + 1)) {
                return std::pair{c, r};
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillmoor::testing
