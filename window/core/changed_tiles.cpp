#include "window/core/changed_tiles.h"

#include <algorithm>
#include <cstring>

namespace zintara::window {
namespace {

constexpr std::uint64_t mix_factor = 0x9E3779B97F4A7C15ULL;

// Mixes eight bytes into the digest; any change in them changes it, but for a chance of 2^-64.
std::uint64_t mix(std::uint64_t digest, std::uint64_t word) {
  digest ^= word + mix_factor + (digest << 6) + (digest >> 2);
  digest *= mix_factor;
  return digest ^ (digest >> 29);
}

std::uint64_t digest_tile(const PixelView& p, int x, int y, int w, int h) {
  const std::size_t bytes = static_cast<std::size_t>(w) * p.pixel_bytes;
  std::uint64_t digest = 0;
  for (int row = y; row < y + h; ++row) {
    const std::uint8_t* at = p.pixels + static_cast<std::size_t>(row) * p.pitch_bytes + static_cast<std::size_t>(x) * p.pixel_bytes;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at + i, 8);
      digest = mix(digest, word);
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, at + i, bytes - i);
    digest = mix(digest, rest ^ (static_cast<std::uint64_t>(row) << 56));
  }
  return digest;
}

}  // namespace

TileDigests tile_digests(const PixelView& picture) {
  TileDigests out{picture.width_px, picture.height_px, {}};
  for (int y = 0; y < picture.height_px; y += tile_px) {
    for (int x = 0; x < picture.width_px; x += tile_px) {
      out.digests.push_back(digest_tile(picture, x, y, std::min(tile_px, picture.width_px - x),
                                        std::min(tile_px, picture.height_px - y)));
    }
  }
  return out;
}

std::vector<PixelRect> changed_tiles(const TileDigests& a, const TileDigests& b) {
  std::vector<PixelRect> done;
  std::vector<PixelRect> open;  // rectangles that reach the row of tiles above
  std::size_t tile = 0;
  for (int y = 0; y < a.height_px; y += tile_px) {
    const int h = std::min(tile_px, a.height_px - y);
    std::vector<PixelRect> row;
    for (int x = 0; x < a.width_px; x += tile_px, ++tile) {
      const int w = std::min(tile_px, a.width_px - x);
      if (a.digests[tile] == b.digests[tile]) continue;
      if (!row.empty() && row.back().x + row.back().w == x) {
        row.back().w += w;
      } else {
        row.push_back({x, y, w, h});
      }
    }
    // A run exactly below an open rectangle lengthens it; open rectangles not continued are done.
    std::vector<PixelRect> still_open;
    for (PixelRect run : row) {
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
