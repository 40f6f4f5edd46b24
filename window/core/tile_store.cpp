/*
 * Each picture is walked tile by tile, left to right and top to bottom. For each tile, tile_digest
 * or a planted digest picks the candidate slots from by_digest_, and a byte comparison confirms a
 * match. Unmatched tiles are appended at slot count_ in the caller's atlas. The table add()
 * returns lists one slot per tile, and copy_tiles and pixel_at use it with atlas_rect to read
 * pixels back out of the atlas.
 */
#include "window/core/tile_store.h"

#include <cstring>
#include <stdexcept>

namespace zintara::window {
namespace {

constexpr std::uint64_t mix_factor = 0x9E3779B97F4A7C15ULL;

// Mixes eight bytes into the digest; any change in them changes it, but for a chance of 2^-64.
std::uint64_t mix(std::uint64_t digest, std::uint64_t word) {
  digest ^= word + mix_factor + (digest << 6) + (digest >> 2);
  digest *= mix_factor;
  return digest ^ (digest >> 29);
}

// The size_t casts keep the row-times-pitch product from overflowing int on tall pictures.
const std::uint8_t* at(const PixelView& p, int x, int y) {
  return p.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.pitch_bytes) +
         static_cast<std::size_t>(x) * static_cast<std::size_t>(p.pixel_bytes);
}

constexpr std::size_t tile_row_bytes = std::size_t{tile_px} * TileStore::pixel_bytes;

// A tile's rows are not contiguous, since the picture and the atlas have their own pitches, so it
// is compared one row at a time.
bool same_tile(const PixelView& a, int ax, int ay, const PixelView& b, int bx, int by) {
  for (int row = 0; row < tile_px; ++row) {
    if (std::memcmp(at(a, ax, ay + row), at(b, bx, by + row), tile_row_bytes) != 0) return false;
  }
  return true;
}

}  // namespace

// The digest starts at 0 and takes each row eight bytes at a time, top row first. memcpy reads
// each word without needing alignment.
std::uint64_t tile_digest(const PixelView& p, int x, int y) {
  std::uint64_t digest = 0;
  for (int row = y; row < y + tile_px; ++row) {
    const std::uint8_t* from = at(p, x, row);
    for (std::size_t i = 0; i < tile_row_bytes; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, from + i, 8);
      digest = mix(digest, word);
    }
  }
  return digest;
}

TileStore::TileStore(std::uint8_t* atlas, int max_tiles, TileDigest digest)
    : atlas_(atlas), max_tiles_(max_tiles), digest_(digest) {}

PixelView TileStore::atlas() const {
  // The tile count is rounded up to whole atlas rows; if atlas_columns were 4, 5 tiles would need
  // 2 rows.
  const int rows = (max_tiles_ + atlas_columns - 1) / atlas_columns;
  return {atlas_, atlas_width_px, rows * tile_px, atlas_pitch_bytes, pixel_bytes};
}

TileTable TileStore::add(const PixelView& picture) {
  if (picture.pixel_bytes != pixel_bytes || picture.width_px % tile_px != 0 || picture.height_px % tile_px != 0) {
    throw std::invalid_argument("the tile store takes 4-byte pictures of whole tiles");
  }
  TileTable table{picture.width_px / tile_px, {}};
  table.tiles.reserve(static_cast<std::size_t>(table.columns) * static_cast<std::size_t>(picture.height_px / tile_px));
  const PixelView whole_atlas = atlas();
  for (int y = 0; y < picture.height_px; y += tile_px) {
    for (int x = 0; x < picture.width_px; x += tile_px) {
      const std::uint64_t digest = digest_(picture, x, y);
      std::uint32_t found = 0;
      bool held = false;
      // Equal digests are only a hint: the bytes decide.
      for (auto [it, end] = by_digest_.equal_range(digest); it != end && !held; ++it) {
        const PixelRect r = atlas_rect(it->second);
        held = same_tile(picture, x, y, whole_atlas, r.x, r.y);
        found = it->second;
      }
      if (!held) {
        // A full store throws here, but tiles of this picture taken in before this point stay held
        // and indexed.
        if (count_ == max_tiles_) throw std::length_error("the tile store is full");
        // New tiles take consecutive slots, so slot order is the order of first appearance.
        found = static_cast<std::uint32_t>(count_++);
        const PixelRect r = atlas_rect(found);
        for (int row = 0; row < tile_px; ++row) {
          std::uint8_t* to = atlas_ + static_cast<std::size_t>(r.y + row) * atlas_pitch_bytes +
                             std::size_t{pixel_bytes} * static_cast<std::size_t>(r.x);
          // A picture taken in place holds its tile where it is until a tile before it repeats.
          if (const std::uint8_t* from = at(picture, x, y + row); from != to) std::memcpy(to, from, tile_row_bytes);
        }
        // In the multimap, tiles whose digests collide each keep their own entry.
        by_digest_.emplace(digest, found);
      }
      table.tiles.push_back(found);
    }
  }
  return table;
}

TileTable TileStore::add_in_place(int height_px) {
  // Place k's tile moves, if at all, to slot count_ <= k, whose own tile was taken in before it.
  if (count_ != 0) throw std::logic_error("a picture is taken in place only into an empty store");
  // The atlas's own first rows are presented as a picture exactly as wide as the atlas.
  return add({atlas_, atlas_width_px, height_px, atlas_pitch_bytes, pixel_bytes});
}

void copy_tiles(const PixelView& atlas, const std::vector<TileCopy>& copies, std::uint8_t* to, int pitch_bytes, int dx,
                int dy) {
  const auto bytes = static_cast<std::size_t>(atlas.pixel_bytes);
  for (const TileCopy& c : copies) {
    // No bounds are checked, so every copy, once moved by (dx, dy), must lie inside `to`.
    for (int row = 0; row < c.from.h; ++row) {
      std::memcpy(to + static_cast<std::size_t>(c.to_y + dy + row) * static_cast<std::size_t>(pitch_bytes) +
                      static_cast<std::size_t>(c.to_x + dx) * bytes,
                  at(atlas, c.from.x, c.from.y + row), static_cast<std::size_t>(c.from.w) * bytes);
    }
  }
}

std::uint32_t pixel_at(const PixelView& atlas, const TileTable& table, int x, int y) {
  // The tile's place is its tile row times the table's columns plus its tile column, and the
  // pixel's offset within that tile is x % tile_px, y % tile_px.
  const std::size_t place = static_cast<std::size_t>(y / tile_px) * static_cast<std::size_t>(table.columns) +
                            static_cast<std::size_t>(x / tile_px);
  const PixelRect r = atlas_rect(table.tiles[place]);
  std::uint32_t value = 0;
  std::memcpy(&value, at(atlas, r.x + x % tile_px, r.y + y % tile_px), 4);
  return value;
}

}  // namespace zintara::window
