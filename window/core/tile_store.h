// Each distinct tile of the pictures held once: an atlas atlas_width_px wide in which tile k lies
// at atlas_rect(k), in order of first appearance, and a table of tile numbers for each picture.
// Tiles are told apart by a digest and, where digests match, by their bytes, so no two different
// tiles are ever taken for one. Pure arithmetic on 4-byte pixels; knows no SDL.
// Owns: the digests of the tiles held. Does not own the atlas's memory (the caller's: memory the
// X server shares, say), which it fills from the top as tiles come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "window/core/changed_tiles.h"

namespace zintara::window {

// The digest of the tile_px square at picture pixel (x, y); any change in its bytes changes it,
// but for a chance of 2^-64. Tests plant collisions through a digest of their own.
using TileDigest = std::uint64_t (*)(const PixelView& picture, int x, int y);
std::uint64_t tile_digest(const PixelView& picture, int x, int y);

class TileStore {
 public:
  static constexpr int pixel_bytes = 4;
  static constexpr int atlas_pitch_bytes = atlas_width_px * pixel_bytes;
  // The atlas's bytes for up to `max_tiles` tiles.
  static constexpr std::size_t atlas_bytes(int max_tiles) {
    const auto rows = static_cast<std::size_t>((max_tiles + atlas_columns - 1) / atlas_columns);
    return std::size_t{atlas_pitch_bytes} * tile_px * rows;
  }

  // A store for up to `max_tiles` tiles in `atlas` (atlas_bytes(max_tiles) of them), written only
  // where tiles are, so that memory the system hands out as it is touched costs only what is held.
  TileStore(std::uint8_t* atlas, int max_tiles, TileDigest digest = tile_digest);

  // Takes in the tiles of `picture` (4-byte pixels, sides whole numbers of tiles) not held yet;
  // its table. Only one thread at a time, though others may read the tiles already held.
  TileTable add(const PixelView& picture);
  // Like add(), for a picture as wide as the atlas decoded straight into its first `height_px`
  // rows, while the store is empty: its distinct tiles move up into place, saving the copy of a
  // picture (the first one shown, say) through other memory.
  TileTable add_in_place(int height_px);
  // How many tiles are held; on the thread that adds them, or once it is done.
  int tile_count() const { return count_; }
  // The whole atlas, held tiles and room for more: safe to read while tiles are added, as a
  // tile's pixels never move or change once it is held.
  PixelView atlas() const;

 private:
  std::uint8_t* atlas_;
  int max_tiles_;
  TileDigest digest_;
  int count_ = 0;
  std::unordered_multimap<std::uint64_t, std::uint32_t> by_digest_;
};

// Copies `copies` out of `atlas` into `to`'s pixels (`pitch_bytes` a row), moved by (dx, dy).
void copy_tiles(const PixelView& atlas, const std::vector<TileCopy>& copies, std::uint8_t* to, int pitch_bytes, int dx,
                int dy);

// The 4 bytes of picture `table`'s pixel (x, y), read from `atlas`.
std::uint32_t pixel_at(const PixelView& atlas, const TileTable& table, int x, int y);

}  // namespace zintara::window
