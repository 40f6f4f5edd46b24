// Which parts of the window a paint must send: the tiles in which two pictures differ, merged
// into few rectangles. Pure arithmetic on pixel rows; owns nothing and knows no SDL.
#pragma once

#include <cstdint>
#include <vector>

namespace zintara::window {

// The frames share one sky, so a paint sends the X server only the tiles where the picture on
// screen and the next one differ. 30 px divides the 900 x 600 pictures evenly.
inline constexpr int tile_px = 30;

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// A picture's pixels: `height_px` rows of `width_px` pixels, `pitch_bytes` apart, `pixel_bytes` each.
struct PixelView {
  const std::uint8_t* pixels = nullptr;
  int width_px = 0, height_px = 0, pitch_bytes = 0, pixel_bytes = 0;
};

// A 64-bit digest of each tile (tile_px square, the last row and column cut to the picture), row
// by row: worked out once a picture, so that comparing two pictures costs a few hundred numbers.
struct TileDigests {
  int width_px = 0, height_px = 0;
  std::vector<std::uint64_t> digests;
};
TileDigests tile_digests(const PixelView& picture);

// The tiles whose digests differ, as rectangles: runs of neighbouring tiles along a row, each run
// merged with an identical run in the row above. Both must come from pictures of one size.
std::vector<PixelRect> changed_tiles(const TileDigests& a, const TileDigests& b);

}  // namespace zintara::window
