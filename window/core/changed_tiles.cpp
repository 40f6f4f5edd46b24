#include "window/core/changed_tiles.h"

#include <algorithm>

namespace zintara::window {

PixelRect atlas_rect(std::uint32_t tile) {
  return {static_cast<int>(tile % atlas_columns) * tile_px, static_cast<int>(tile / atlas_columns) * tile_px, tile_px,
          tile_px};
}

std::vector<TileCopy> tile_copies(const TileTable* from, const TileTable& to) {
  std::vector<TileCopy> done;
  std::vector<TileCopy> open;  // copies that reach the row of places above
  const std::size_t places = to.tiles.size();
  const auto columns = static_cast<std::size_t>(to.columns);
  for (std::size_t row_start = 0; row_start < places; row_start += columns) {
    std::vector<TileCopy> row;
    for (std::size_t place = row_start; place < row_start + columns; ++place) {
      if (from != nullptr && from->tiles[place] == to.tiles[place]) continue;
      const PixelRect tile = atlas_rect(to.tiles[place]);
      const int x = static_cast<int>(place - row_start) * tile_px, y = static_cast<int>(row_start / columns) * tile_px;
      // The place after the run on screen, holding the tile after it in the atlas, lengthens it.
      if (!row.empty() && row.back().to_x + row.back().from.w == x && row.back().from.y == tile.y &&
          row.back().from.x + row.back().from.w == tile.x) {
        row.back().from.w += tile_px;
      } else {
        row.push_back({tile, x, y});
      }
    }
    // A run exactly below an open copy, on screen and in the atlas, lengthens it downwards.
    std::vector<TileCopy> still_open;
    for (TileCopy run : row) {
      auto above = std::find_if(open.begin(), open.end(), [&](const TileCopy& c) {
        return c.to_x == run.to_x && c.from.w == run.from.w && c.to_y + c.from.h == run.to_y &&
               c.from.x == run.from.x && c.from.y + c.from.h == run.from.y;
      });
      if (above != open.end()) {
        run = {{above->from.x, above->from.y, above->from.w, above->from.h + tile_px}, above->to_x, above->to_y};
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
