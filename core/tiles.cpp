// The one table of tile kinds.
#include "tiles.h"

#include <array>
#include <cstddef>

namespace quillmoor {

namespace {

constexpr std::array<TileKind, kTileCount> MakeKinds() {
    std::array<TileKind, kTileCount> kinds{};
    // A value-initialised TileKind is Walkable, the first enumerator, so the blocking default has
    // to be written out; without it walls and water would let the knight through.
    for (auto& k : kinds)
        k = TileKind::Blocking;
    for (int16_t c = 2; c <= 9; ++c)
        kinds[c] = TileKind::Walkable;  // grass and the dirt paths
    kinds[tile::Bridge] = TileKind::Walkable;
    for (int16_t c = tile::KeyFirstFrame; c <= tile::KeyLastFrame; ++c)
        kinds[c] = TileKind::Key;
    kinds[tile::Door] = TileKind::Door;
    for (int16_t c : {tile::Mystic, tile::BridgeOperator, tile::MonsterKnight, tile::Princess,
                      tile::GuyInRobe}) {
        kinds[c] = TileKind::Figure;
    }
    return kinds;
}

constexpr std::array<TileKind, kTileCount> kKinds = MakeKinds();

}  // namespace

TileKind KindOf(int16_t code) {
    // The test must come before the lookup: a negative code turned into size_t would index far
    // past the 57 entries.
    return HasPicture(code) ? kKinds[static_cast<std::size_t>(code)] : TileKind::Blocking;
}

}  // namespace quillmoor
