// Which parts of the window a paint must send: the places where two pictures hold different tiles,
// as copies out of the tile store's atlas (tile_store.h) in few rectangles. Pure arithmetic on
// tile numbers; owns nothing and knows no SDL.
#pragma once

#include <cstdint>
#include <vector>

namespace zintara::window {

// The frames share one sky, so a paint sends only the tiles where the picture on screen and the
// next one differ. 30 px divides the 900 x 600 pictures evenly.
inline constexpr int tile_px = 30;
// Tiles side by side in a row of the atlas: as wide as a picture, so that a picture whose tiles
// are all new lies in the atlas as it does on screen.
inline constexpr int atlas_columns = 30;
inline constexpr int atlas_width_px = atlas_columns * tile_px;

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// A picture's pixels: `height_px` rows of `width_px` pixels, `pitch_bytes` apart, `pixel_bytes` each.
struct PixelView {
  const std::uint8_t* pixels = nullptr;
  int width_px = 0, height_px = 0, pitch_bytes = 0, pixel_bytes = 0;
};

// A picture as the store holds it: at each place (tile_px square, row by row, `columns` a row)
// the number of its tile in the atlas.
struct TileTable {
  int columns = 0;
  std::vector<std::uint32_t> tiles;
};

// Where tile `tile` lies in the atlas: column tile % atlas_columns, row tile / atlas_columns.
PixelRect atlas_rect(std::uint32_t tile);

// One copy: the atlas's pixels `from` to picture pixels at (to_x, to_y), of the same size.
struct TileCopy {
  PixelRect from;
  int to_x = 0, to_y = 0;
  PixelRect to() const { return {to_x, to_y, from.w, from.h}; }
  bool operator==(const TileCopy&) const = default;
};

// The copies that turn a picture showing `from` into one showing `to` (all of `to` where `from`
// is null): the places whose tiles differ, in runs of places neighbouring both on screen and in
// the atlas, each run merged with an identical run just below it on screen and in the atlas.
// Both tables must be of one size.
std::vector<TileCopy> tile_copies(const TileTable* from, const TileTable& to);

}  // namespace zintara::window
