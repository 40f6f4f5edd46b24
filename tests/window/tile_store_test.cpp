// The tile store: every picture comes back from its tiles exactly, each distinct tile is held
// once, tiles whose digests agree but whose bytes differ stay apart, and the copies between two
// pictures turn one into the other. Then the window's painter, on SDL's dummy driver, painting
// every built-in picture from the store at scales 1, 2 and 1.5.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "window/core/scale.h"
#include "window/core/scaled_paint.h"
#include "window/core/tile_store.h"
#include "window/picture_block.h"
#include "window/sdl_paint.h"
#include "window/startup_decode.h"

namespace zintara::window {
namespace {

// Test pictures as wide as the atlas, three tiles high.
constexpr int columns = atlas_columns, rows = 3;
constexpr int width_px = columns * tile_px, height_px = rows * tile_px;
constexpr int max_tiles = 4 * columns * rows;

// Tile kinds place by place: kind 2 * place everywhere (all different), but for `changed`
// (place, kind) pairs.
std::vector<int> kinds_with(std::initializer_list<std::pair<int, int>> changed) {
  std::vector<int> kinds(columns * rows);
  for (std::size_t place = 0; place < kinds.size(); ++place) kinds[place] = static_cast<int>(place) * 2;
  for (auto [place, kind] : changed) kinds[static_cast<std::size_t>(place)] = kind;
  return kinds;
}

// Kind place % 6 everywhere, toggled to its odd or even neighbour where `flip`.
std::vector<int> six_kinds(bool flip) {
  std::vector<int> kinds(columns * rows);
  for (std::size_t place = 0; place < kinds.size(); ++place) kinds[place] = static_cast<int>(place % 6) ^ (flip ? 1 : 0);
  return kinds;
}

// A picture of `kinds[place]`-numbered tiles: tiles of one kind are equal; kinds 2k and 2k + 1
// differ in the tile's last byte alone, any other two kinds in every byte but for chance.
std::vector<std::uint8_t> picture_of(const std::vector<int>& kinds) {
  std::vector<std::uint8_t> px(std::size_t{width_px} * height_px * 4);
  for (std::size_t place = 0; place < kinds.size(); ++place) {
    std::mt19937 rng(static_cast<unsigned>(kinds[place] / 2));
    const int x0 = static_cast<int>(place % columns) * tile_px, y0 = static_cast<int>(place / columns) * tile_px;
    for (int y = y0; y < y0 + tile_px; ++y) {
      for (int x = x0; x < x0 + tile_px; ++x) {
        for (int b = 0; b < 4; ++b) px[static_cast<std::size_t>((y * width_px + x) * 4 + b)] = static_cast<std::uint8_t>(rng());
      }
    }
    if (kinds[place] % 2 == 1) px[static_cast<std::size_t>(((y0 + tile_px - 1) * width_px + x0 + tile_px - 1) * 4 + 3)] ^= 1;
  }
  return px;
}

PixelView view(const std::vector<std::uint8_t>& px) { return {px.data(), width_px, height_px, width_px * 4, 4}; }

std::uint64_t all_collide(const PixelView&, int, int) { return 0; }
// Reads every byte of the tile but its last: kinds 2k and 2k + 1 collide, nothing else does.
std::uint64_t blind_to_the_last_byte(const PixelView& p, int x, int y) {
  std::uint64_t d = 0;
  for (int row = 0; row < tile_px; ++row) {
    for (int b = 0; b < tile_px * 4 - (row == tile_px - 1 ? 1 : 0); ++b) {
      d = d * 1099511628211ULL + p.pixels[static_cast<std::size_t>((y + row) * p.pitch_bytes + x * 4 + b)];
    }
  }
  return d;
}

// Counts the pixels in which `table` read back from `store` differs from `px`.
int mismatches(const TileStore& store, const TileTable& table, const std::vector<std::uint8_t>& px) {
  int wrong = 0;
  for (int y = 0; y < height_px; ++y) {
    for (int x = 0; x < width_px; ++x) {
      std::uint32_t want = 0;
      std::memcpy(&want, &px[static_cast<std::size_t>((y * width_px + x) * 4)], 4);
      wrong += pixel_at(store.atlas(), table, x, y) != want;
    }
  }
  return wrong;
}

TEST(TileStore, EveryPictureComesBackExactlyAndEachDistinctTileIsHeldOnce) {
  struct Row {
    const char* what;
    TileDigest digest;
    std::vector<std::vector<int>> pictures;  // tile kinds, place by place
    int distinct;
  };
  const std::vector<int> sky(columns * rows, 0);
  const std::vector<int> all_new = kinds_with({});
  const std::vector<int> two_changed = kinds_with({{5, 1000}, {89, 1002}});
  std::vector<int> flipped = six_kinds(true);
  flipped[0] = 6;
  flipped[1] = 7;
  const Row table[] = {
      {"one tile everywhere", tile_digest, {sky}, 1},
      {"a picture, then one sharing all but two tiles", tile_digest, {all_new, two_changed}, 92},
      {"every digest equal: the bytes tell the tiles apart", all_collide, {all_new, two_changed, sky}, 92},
      {"planted collisions: tiles a byte apart with equal digests stay apart", blind_to_the_last_byte,
       {six_kinds(false), flipped}, 8},
  };
  // Each as given, and with the first picture decoded straight into the atlas and taken in there.
  for (const Row& r : table) {
    for (bool first_in_place : {false, true}) {
      const std::string what = std::string(r.what) + (first_in_place ? ", the first in place" : "");
      std::vector<std::uint8_t> atlas(TileStore::atlas_bytes(max_tiles), 0);
      TileStore store(atlas.data(), max_tiles, r.digest);
      std::vector<std::vector<std::uint8_t>> pixels;
      std::vector<TileTable> tables;
      for (const std::vector<int>& kinds : r.pictures) {
        pixels.push_back(picture_of(kinds));
        if (first_in_place && tables.empty()) {
          std::copy(pixels.back().begin(), pixels.back().end(), atlas.begin());
          tables.push_back(store.add_in_place(height_px));
        } else {
          tables.push_back(store.add(view(pixels.back())));
        }
      }
      EXPECT_EQ(store.tile_count(), r.distinct) << what << ": tiles held";
      for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(mismatches(store, tables[i], pixels[i]), 0) << what << ": picture " << i << " read back";
      }
    }
  }
}

// Copies out of the atlas into a test picture.
std::vector<std::uint8_t> painted(const TileStore& store, const std::vector<TileCopy>& copies,
                                  std::vector<std::uint8_t> onto) {
  copy_tiles(store.atlas(), copies, onto.data(), width_px * 4, 0, 0);
  return onto;
}

TEST(TileCopies, RunsNeighbourOnScreenAndInTheAtlasAndTurnOnePictureIntoTheOther) {
  struct Row {
    const char* what;
    std::vector<int> from, to;  // tile kinds; "from" empty: nothing on screen
    std::size_t copies;
  };
  const std::vector<int> all_new = kinds_with({});
  const Row table[] = {
      {"a picture whose tiles are all new lies in the atlas as on screen: one copy", {}, all_new, 1},
      {"the same picture again: nothing", all_new, all_new, 0},
      {"one place changed", all_new, kinds_with({{5, 1000}}), 1},
      {"2 x 2 new tiles: a run a row, the second not below the first in the atlas", all_new,
       kinds_with({{1, 1000}, {2, 1002}, {31, 1004}, {32, 1006}}), 2},
      {"neighbours on screen but not in the atlas: a copy each", all_new, kinds_with({{1, 10}, {2, 8}}), 2},
      {"one new tile down a column: a copy a place", all_new, kinds_with({{0, 1000}, {30, 1000}, {60, 1000}}), 3},
  };
  for (const Row& r : table) {
    std::vector<std::uint8_t> atlas(TileStore::atlas_bytes(max_tiles), 0);
    TileStore store(atlas.data(), max_tiles);
    const std::vector<std::uint8_t> to_px = picture_of(r.to);
    std::vector<std::uint8_t> from_px;
    TileTable from;
    if (!r.from.empty()) {
      from_px = picture_of(r.from);
      from = store.add(view(from_px));
    }
    const TileTable to = store.add(view(to_px));
    const std::vector<TileCopy> copies = tile_copies(r.from.empty() ? nullptr : &from, to);
    EXPECT_EQ(copies.size(), r.copies) << r.what;
    std::vector<std::uint8_t> start = r.from.empty() ? std::vector<std::uint8_t>(to_px.size(), 0x55) : from_px;
    EXPECT_TRUE(painted(store, copies, start) == to_px) << r.what << ": the copies do not make the new picture";
  }
}

// The built-in pictures, decoded straight from their streams.
const std::vector<std::vector<std::uint8_t>>& decoded_pictures() {
  static const std::vector<std::vector<std::uint8_t>> all = [] {
    std::vector<std::vector<std::uint8_t>> out(pictures::count);
    for (int s = 0; s < pictures::count; ++s) {
      out[static_cast<std::size_t>(s)].resize(std::size_t{pictures::width_px} * pictures::height_px * 4);
      if (pictures::decode(pictures::stored_streams()[static_cast<std::size_t>(s)], pictures::PixelLayout::bgrx,
                           out[static_cast<std::size_t>(s)].data(), pictures::width_px * 4) != pictures::DecodeError::none) {
        out.clear();
        break;
      }
    }
    return out;
  }();
  return all;
}

// SDL's copy path (the dummy driver's window image; Windows paints the same way), each picture of
// a chain painted from the store over the last, compared with its stream pixel for pixel: at
// scales 1 and 2 the stream's own pixels, at 1.5 the stream's picture resampled as a whole.
TEST(PaintFromTheStore, EveryPictureEqualsItsStreamAtScalesOneTwoAndOneAndAHalf) {
  ASSERT_EQ(decoded_pictures().size(), std::size_t{pictures::count}) << "a built-in picture did not decode";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  PictureBlock block;
  {
    StartupDecoder decoder(pictures::stored_streams(), block);
    ASSERT_EQ(decoder.wait_for_title(), "");
    decoder.release_frames();
    ASSERT_EQ(decoder.wait_for_frames(), "");
  }
  EXPECT_EQ(block.scratch(), nullptr) << "the scratch picture outlived the decoding";
  const int chain[] = {19, 1, 2, 3, 17, 18, 1, 19, 10, 9, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16};
  for (double scale : {1.0, 2.0, 1.5}) {
    const Size client = client_size(scale);
    SDL_Window* window = SDL_CreateWindow("tiles", 0, 0, client.w, client.h, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    WindowPainter painter(window, block);
    painter.set_layout(Layout(scale, client));
    const PixelRect at = painter.layout().picture();
    // Whole factors: each stream pixel a block; any other: the stream's picture resampled whole.
    const int factor = at.w % pictures::width_px == 0 ? at.w / pictures::width_px : 0;
    const ScaledPainter resampled(pictures::width_px, pictures::height_px, {0, 0, at.w, at.h});
    std::vector<std::uint32_t> reference(static_cast<std::size_t>(at.w) * static_cast<std::size_t>(at.h));
    for (int holder : chain) {
      painter.show(block.holders()[static_cast<std::size_t>(holder - 1)]);
      painter.paint();
      const std::vector<std::uint8_t>& want = decoded_pictures()[static_cast<std::size_t>(holder - 1)];
      if (factor == 0) {
        const PixelRect whole{0, 0, pictures::width_px, pictures::height_px};
        resampled.paint({want.data(), pictures::width_px, pictures::height_px, pictures::width_px * 4, 4},
                        {reinterpret_cast<std::uint8_t*>(reference.data()), at.w, at.h, at.w * 4}, {&whole, 1});
      }
      int wrong = 0;
      for (int y = 0; y < at.h; ++y) {
        for (int x = 0; x < at.w; ++x) {
          std::uint32_t bgrx = 0;
          if (factor != 0) {
            std::memcpy(&bgrx, &want[static_cast<std::size_t>(((y / factor) * pictures::width_px + x / factor) * 4)], 4);
          } else {
            bgrx = reference[static_cast<std::size_t>(y * at.w + x)];
          }
          wrong += painter.painted_pixel(at.x + x, at.y + y) != (bgrx & 0xFFFFFF);
        }
      }
      EXPECT_EQ(wrong, 0) << "scale " << scale << ", Image" << holder << ": pixels unlike its stream";
    }
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
}

}  // namespace
}  // namespace zintara::window
