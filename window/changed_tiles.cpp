/*
 * Finds where two pixel views of the same layout differ and returns the differing tiles merged
 * into rectangles. Each row of tiles gives horizontal runs of adjacent differing tiles. A run with
 * exactly the x and width of a rectangle still open from the row above extends it downward.
 */
#include "window/changed_tiles.h"

#include <algorithm>
#include <cstring>

namespace zintara::window {
namespace {

bool tile_differs(const PixelView& a, const PixelView& b, int x, int y, int w, int h) {
  // b is read with a's pitch and pixel size, so both views must share them.
  const std::size_t offset = static_cast<std::size_t>(x) * a.pixel_bytes;
  const std::size_t bytes = static_cast<std::size_t>(w) * a.pixel_bytes;
  for (int row = y; row < y + h; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * a.pitch_bytes + offset;
    if (std::memcmp(a.pixels + at, b.pixels + at, bytes) != 0) return true;
  }
  return false;
}

}  // namespace

std::vector<PixelRect> changed_tiles(const PixelView& a, const PixelView& b) {
  std::vector<PixelRect> done;
  std::vector<PixelRect> open;  // rectangles that reach the row of tiles above
  for (int y = 0; y < a.height_px; y += tile_px) {
    // The last row and column of tiles are cut to what is left of the image.
    const int h = std::min(tile_px, a.height_px - y);
    std::vector<PixelRect> row;
    for (int x = 0; x < a.width_px; x += tile_px) {
      const int w = std::min(tile_px, a.width_px - x);
      if (!tile_differs(a, b, x, y, w, h)) continue;
      if (!row.empty() && row.back().x + row.back().w == x) {
        row.back().w += w;
      } else {
        row.push_back({x, y, w, h});
      }
    }
    // A run exactly below an open rectangle lengthens it; open rectangles not continued are done.
    std::vector<PixelRect> still_open;
    for (PixelRect run : row) {
      // Only an exact match extends a rectangle; a run that only overlaps one starts a new
      // rectangle.
      auto above = std::find_if(open.begin(), open.end(), [&](const PixelRect& r) { return r.x == run.x && r.w == run.w; });
      if (above != open.end()) {
        run = {above->x, above->y, above->w, above->h + h};
        open.erase(above);
      }
      still_open.push_back(run);
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(still_open);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

}  // namespace zintara::window
