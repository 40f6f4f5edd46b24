// What the nineteen built-in pictures show, measured on the decoded pictures themselves:
// the fixed sky, the foreground flyer's drift, the crossing flyers' extents, the title picture.
#include "pictures/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace zp = zintara::pictures;

constexpr int width_px = zp::width_px;
constexpr int height_px = zp::height_px;

// JPEG codes 16 x 16 blocks: anything drawn can disturb the sky up to this far away.
constexpr int block_reach_px = 16;
// A pixel stands out from the sky when some channel differs by more than this.
constexpr int stand_out_levels = 28;
// Backdrop pixels in two frames count as the same within this (JPEG rounding).
constexpr int same_sky_levels = 10;
// Named colours, sampled as a 5 x 5 mean, agree within this per channel.
constexpr int named_colour_levels = 8;
// Stand-out regions smaller than this are coding noise, not a flyer.
constexpr int min_region_px = 20;
// Extents of flyers and figures agree within this.
constexpr int extent_tolerance_px = 12;
// The title's ground stays within this of its colour away from the figures.
constexpr int ground_levels = 6;
// Title figures stand out from the ground by more than this (the discs are a dark translucent blue).
constexpr int title_stand_out_levels = 14;

struct Rgb {
  int r, g, b;
};

int max_channel_diff(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string hex(Rgb c) {
  char text[32];  // room for any int: optimised builds cannot tell the channels stay below 256
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

constexpr Rgb from_hex(unsigned v) {
  return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

// One decoded picture, three bytes a pixel.
class Picture {
 public:
  Picture() : rgb_(static_cast<std::size_t>(width_px) * height_px * 3) {}
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width_px + static_cast<std::size_t>(x)) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }
  void set(int x, int y, Rgb c) {
    const std::size_t i = (static_cast<std::size_t>(y) * width_px + static_cast<std::size_t>(x)) * 3;
    rgb_[i] = static_cast<std::uint8_t>(c.r);
    rgb_[i + 1] = static_cast<std::uint8_t>(c.g);
    rgb_[i + 2] = static_cast<std::uint8_t>(c.b);
  }

 private:
  std::vector<std::uint8_t> rgb_;
};

// A yes/no per pixel.
class Mask {
 public:
  Mask() : bits_(static_cast<std::size_t>(width_px) * height_px, 0) {}
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_px && y < height_px && bits_[index(x, y)] != 0;
  }
  void set(int x, int y, bool v = true) {
    if (x >= 0 && y >= 0 && x < width_px && y < height_px) bits_[index(x, y)] = v ? 1 : 0;
  }

 private:
  static std::size_t index(int x, int y) { return static_cast<std::size_t>(y) * width_px + static_cast<std::size_t>(x); }
  std::vector<std::uint8_t> bits_;
};

struct Box {
  int x0, x1, y0, y1;  // inclusive pixel ranges
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  Box grown(int d) const { return {x0 - d, x1 + d, y0 - d, y1 + d}; }
  void take(int x, int y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  void take(const Box& o) {
    take(o.x0, o.y0);
    take(o.x1, o.y1);
  }
  int worst_edge_error(const Box& o) const {
    return std::max({std::abs(x0 - o.x0), std::abs(x1 - o.x1), std::abs(y0 - o.y0), std::abs(y1 - o.y1)});
  }
};
constexpr Box no_box{width_px, -1, height_px, -1};

std::string text(const Box& b) {
  std::ostringstream out;
  out << "x " << b.x0 << "-" << b.x1 << ", y " << b.y0 << "-" << b.y1;
  return out.str();
}

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all = [] {
    std::vector<Picture> decoded(zp::count);
    std::vector<std::uint8_t> rgbx(static_cast<std::size_t>(width_px) * height_px * 4);
    const auto streams = zp::stored_streams();
    for (int slot = 0; slot < zp::count; ++slot) {
      std::string why;
      const zp::DecodeError error =
          zp::decode(streams[static_cast<std::size_t>(slot)], zp::PixelLayout::rgbx, rgbx.data(), width_px * 4, &why);
      if (error != zp::DecodeError::none) {
        ADD_FAILURE() << "slot " << slot << " does not decode: " << why;
        continue;
      }
      for (int y = 0; y < height_px; ++y) {
        for (int x = 0; x < width_px; ++x) {
          const std::size_t i = (static_cast<std::size_t>(y) * width_px + static_cast<std::size_t>(x)) * 4;
          decoded[static_cast<std::size_t>(slot)].set(x, y, {rgbx[i], rgbx[i + 1], rgbx[i + 2]});
        }
      }
    }
    return decoded;
  }();
  return all;
}

const Picture& slot_picture(int slot) { return pictures()[static_cast<std::size_t>(slot)]; }

// ---- what the pictures must show ----

struct Offset {
  int dx, dy;
};
// The foreground flyer's shift against the first frame.
constexpr std::array<Offset, 18> drift = {{{0, 0}, {-1, 1}, {0, 3}, {1, 5}, {3, 6}, {5, 8}, {7, 9}, {10, 9}, {12, 9},
                                            {14, 8}, {14, 7}, {14, 5}, {13, 4}, {11, 2}, {9, 1}, {6, -1}, {3, -1}, {1, -1}}};

struct FlyerRow {
  int slot;
  std::optional<Box> a, b, c;
};
const std::array<FlyerRow, 18> crossing = {{
    {0, {}, {}, {}},
    {1, {}, Box{385, 465, 596, 599}, {}},
    {2, Box{865, 899, 240, 350}, Box{410, 640, 510, 599}, Box{0, 90, 495, 599}},
    {3, Box{790, 899, 160, 325}, Box{445, 670, 440, 599}, Box{0, 175, 475, 599}},
    {4, Box{715, 899, 135, 305}, Box{475, 695, 365, 599}, Box{5, 270, 455, 599}},
    {5, Box{645, 899, 115, 310}, Box{500, 725, 290, 599}, Box{95, 360, 450, 599}},
    {6, Box{575, 845, 90, 285}, Box{500, 740, 215, 585}, Box{175, 455, 430, 599}},
    {7, Box{500, 775, 65, 255}, Box{525, 775, 140, 510}, Box{270, 555, 430, 585}},
    {8, Box{425, 700, 45, 230}, Box{560, 800, 70, 435}, Box{365, 655, 420, 570}},
    {9, Box{355, 630, 20, 210}, Box{585, 825, 5, 365}, Box{465, 755, 360, 550}},
    {10, Box{280, 560, 0, 190}, Box{610, 850, 0, 305}, Box{560, 865, 340, 535}},
    {11, Box{210, 495, 0, 170}, Box{640, 825, 0, 225}, Box{665, 899, 320, 520}},
    {12, Box{135, 415, 0, 145}, Box{655, 770, 0, 155}, Box{770, 899, 405, 505}},
    {13, Box{60, 350, 0, 125}, Box{690, 780, 0, 95}, Box{885, 899, 425, 440}},
    {14, Box{0, 270, 0, 95}, Box{730, 765, 0, 15}, {}},
    {15, Box{0, 195, 0, 80}, {}, {}},
    {16, Box{0, 125, 0, 50}, {}, {}},
    {17, Box{0, 40, 0, 30}, {}, {}},
}};

// The foreground flyer's rotors in the first frame: hub, semi-axes, direction of the long axis (degrees).
struct RotorDisc {
  double hub_x, hub_y, long_px, short_px, axis_deg;
};
constexpr std::array<RotorDisc, 2> rotors = {{{256, 211, 114, 30, 168}, {305, 222, 116, 20, 155}}};
// Blades are drawn with some width beyond the line through their tips.
constexpr double blade_margin_px = 10;

// ---- measurements ----

// The colour most of the given frames agree on at a pixel (bare sky is coded alike in every frame),
// and how many frames agree on it.
struct Agreed {
  Rgb colour;
  int votes;
};
template <typename Use>
Agreed agreed_colour(int x, int y, Use use) {
  std::array<Rgb, 18> v{};
  int n = 0;
  for (int s = 0; s < 18; ++s)
    if (use(s)) v[static_cast<std::size_t>(n++)] = slot_picture(s).at(x, y);
  if (n == 0) return {slot_picture(0).at(x, y), 0};
  int best = 0, best_votes = -1;
  for (int i = 0; i < n; ++i) {
    int votes = 0;
    for (int j = 0; j < n; ++j) votes += max_channel_diff(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]) <= 3;
    if (votes > best_votes) best = i, best_votes = votes;
  }
  return {v[static_cast<std::size_t>(best)], best_votes};
}

// A first look at the backdrop, from all eighteen frames; where the foreground flyer nearly always
// hangs it shows the flyer instead.
const Picture& rough_sky() {
  static const Picture reference = [] {
    Picture out;
    for (int y = 0; y < height_px; ++y)
      for (int x = 0; x < width_px; ++x) out.set(x, y, agreed_colour(x, y, [](int) { return true; }).colour);
    return out;
  }();
  return reference;
}

bool warm(Rgb c) { return c.r > c.b + 10; }

Mask fill_holes(const Mask& m) {
  Mask outside;
  std::vector<std::pair<int, int>> todo;
  auto push = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width_px || y >= height_px || m.at(x, y) || outside.at(x, y)) return;
    outside.set(x, y);
    todo.emplace_back(x, y);
  };
  for (int x = 0; x < width_px; ++x) push(x, 0), push(x, height_px - 1);
  for (int y = 0; y < height_px; ++y) push(0, y), push(width_px - 1, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
  }
  Mask filled;
  for (int y = 0; y < height_px; ++y)
    for (int x = 0; x < width_px; ++x) filled.set(x, y, !outside.at(x, y));
  return filled;
}

// The foreground flyer as drawn in the first frame (where nothing else flies): what differs from the
// backdrop or is warm-coloured wood, paint or metal, with its enclosed gaps.
const Mask& foreground_first_frame() {
  static const Mask mask = [] {
    Mask m;
    for (int y = 0; y < height_px; ++y)
      for (int x = 0; x < width_px; ++x) {
        const Rgb c = slot_picture(0).at(x, y);
        m.set(x, y, warm(c) || max_channel_diff(c, rough_sky().at(x, y)) > stand_out_levels);
      }
    return fill_holes(m);
  }();
  return mask;
}

bool in_rotor_discs(int slot, int x, int y, double extra_px = 0) {
  const Offset o = drift[static_cast<std::size_t>(slot)];
  for (const RotorDisc& r : rotors) {
    const double px = x - (r.hub_x + o.dx), py = -(y - (r.hub_y + o.dy));
    const double a = r.axis_deg * std::numbers::pi / 180;
    const double along = px * std::cos(a) + py * std::sin(a);
    const double across = -px * std::sin(a) + py * std::cos(a);
    const double la = r.long_px + blade_margin_px + extra_px, sa = r.short_px + blade_margin_px + extra_px;
    if ((along * along) / (la * la) + (across * across) / (sa * sa) <= 1) return true;
  }
  return false;
}

// Grows a mask by margin_px in every direction (a square), one axis at a time.
Mask dilate(const Mask& m, int margin_px) {
  Mask rows;
  for (int y = 0; y < height_px; ++y) {
    int last = -1'000'000;
    for (int x = 0; x < width_px + margin_px; ++x) {
      if (m.at(x, y)) last = x;
      if (x - last <= 2 * margin_px) rows.set(x - margin_px, y);
    }
  }
  Mask out;
  for (int x = 0; x < width_px; ++x) {
    int last = -1'000'000;
    for (int y = 0; y < height_px + margin_px; ++y) {
      if (rows.at(x, y)) last = y;
      if (y - last <= 2 * margin_px) out.set(x, y - margin_px);
    }
  }
  return out;
}

// Margins round the foreground flyer: for what stands out, and for coding blocks touched by its edges.
constexpr int outline_margin_px = 6;
enum class Margin { outline, block };

// Everything the foreground flyer may cover in a slot: its first-frame outline shifted by the slot's
// offset and grown by a margin, and its two rotor discs.
bool in_foreground(int slot, int x, int y, Margin margin) {
  static const Mask outline = dilate(foreground_first_frame(), outline_margin_px);
  static const Mask blocks = dilate(foreground_first_frame(), block_reach_px);
  const Offset o = drift[static_cast<std::size_t>(slot)];
  const Mask& m = margin == Margin::outline ? outline : blocks;
  return m.at(x - o.dx, y - o.dy) || in_rotor_discs(slot, x, y, margin == Margin::block ? block_reach_px : 0);
}

bool in_foreground_any_slot(int x, int y) {
  for (int s = 0; s < 18; ++s)
    if (in_foreground(s, x, y, Margin::block)) return true;
  return false;
}

// The backdrop: per pixel, the colour most frames agree on among those where the foreground flyer
// leaves it bare; where no two such frames agree (it hangs there nearly always), the first look stands.
const Picture& sky() {
  constexpr int min_votes = 2;
  static const Picture reference = [] {
    Picture out;
    for (int y = 0; y < height_px; ++y)
      for (int x = 0; x < width_px; ++x) {
        const Agreed bare = agreed_colour(x, y, [x, y](int s) { return !in_foreground(s, x, y, Margin::outline); });
        out.set(x, y, bare.votes >= min_votes ? bare.colour : rough_sky().at(x, y));
      }
    return out;
  }();
  return reference;
}

struct Region {
  Box box = no_box;
  int pixels = 0;
};

// Connected regions (8-neighbour) of a mask, small ones dropped.
std::vector<Region> regions(const Mask& m) {
  std::vector<Region> out;
  Mask seen;
  std::vector<std::pair<int, int>> todo;
  for (int y0 = 0; y0 < height_px; ++y0)
    for (int x0 = 0; x0 < width_px; ++x0) {
      if (!m.at(x0, y0) || seen.at(x0, y0)) continue;
      Region r;
      seen.set(x0, y0);
      todo.emplace_back(x0, y0);
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        r.box.take(x, y);
        ++r.pixels;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (m.at(x + dx, y + dy) && !seen.at(x + dx, y + dy)) {
              seen.set(x + dx, y + dy);
              todo.emplace_back(x + dx, y + dy);
            }
      }
      if (r.pixels >= min_region_px) out.push_back(r);
    }
  return out;
}

bool overlaps(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// ---- tests ----

TEST(Artwork, EveryPictureDecodes) {
  const auto streams = zp::stored_streams();
  std::vector<std::uint8_t> rgbx(static_cast<std::size_t>(width_px) * height_px * 4);
  for (int slot = 0; slot < zp::count; ++slot) {
    std::string why;
    EXPECT_EQ(zp::decode(streams[static_cast<std::size_t>(slot)], zp::PixelLayout::rgbx, rgbx.data(), width_px * 4, &why),
              zp::DecodeError::none)
        << "slot " << slot << ": " << why;
  }
}

TEST(Artwork, SkyHasItsColoursAtTheNamedPoints) {
  struct Row {
    const char* point;
    int x, y;  // centre of the 5 x 5 sample, a few pixels in from the edges
    Rgb expected;
  };
  const Row rows[] = {
      {"top-left corner", 4, 4, from_hex(0x01075C)},     {"top centre", 450, 4, from_hex(0x0D3174)},
      {"top-right corner", 895, 4, from_hex(0x1F3D7B)},  {"centre", 450, 300, from_hex(0x465C8A)},
      {"middle of the right edge", 895, 300, from_hex(0x485E8D)},
      {"bottom-left corner", 4, 595, from_hex(0x2D415F)}, {"bottom-right corner", 895, 595, from_hex(0x5B6781)},
  };
  for (const Row& row : rows) {
    int r = 0, g = 0, b = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const Rgb c = sky().at(row.x + dx, row.y + dy);
        r += c.r, g += c.g, b += c.b;
      }
    const Rgb mean{(r + 12) / 25, (g + 12) / 25, (b + 12) / 25};
    EXPECT_LE(max_channel_diff(mean, row.expected), named_colour_levels)
        << row.point << ": expected " << hex(row.expected) << ", measured " << hex(mean);
  }
}

TEST(Artwork, CloudBanksAlongTheBottomShowTheirBrightGrey) {
  struct Row {
    const char* bank;
    Box where;
  };
  const Row rows[] = {{"lower-left bank", {0, 290, 450, 560}}, {"bottom-centre bank", {375, 535, 500, 560}}};
  const Rgb bright = from_hex(0x9397A2);
  constexpr int cloud_levels = 14;
  for (const Row& row : rows) {
    Rgb best{0, 0, 0};
    for (int y = row.where.y0; y <= row.where.y1; ++y)
      for (int x = row.where.x0; x <= row.where.x1; ++x) {
        if (in_foreground_any_slot(x, y)) continue;  // always covered: no sky to see there
        const Rgb c = sky().at(x, y);
        if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
      }
    EXPECT_LE(max_channel_diff(best, bright), cloud_levels)
        << row.bank << " (" << text(row.where) << "): brightest expected about " << hex(bright) << ", measured "
        << hex(best);
  }
}

TEST(Artwork, BackdropIsTheSameInEveryFrameWhereNoFlyerCoversIt) {
  for (int slot = 0; slot < 18; ++slot) {
    const FlyerRow& row = crossing[static_cast<std::size_t>(slot)];
    int differing = 0;
    Box where = no_box;
    for (int y = 0; y < height_px; ++y)
      for (int x = 0; x < width_px; ++x) {
        if (in_foreground(slot, x, y, Margin::block)) continue;
        bool covered = false;
        for (const auto& box : {row.a, row.b, row.c})
          covered = covered || (box && box->grown(block_reach_px + extent_tolerance_px).contains(x, y));
        if (covered) continue;
        if (max_channel_diff(slot_picture(slot).at(x, y), sky().at(x, y)) > same_sky_levels) {
          ++differing;
          where.take(x, y);
        }
      }
    EXPECT_EQ(differing, 0) << "slot " << slot << ": expected the bare backdrop, measured " << differing
                            << " differing pixels in " << text(where);
  }
}

TEST(Artwork, ForegroundFlyerDriftsByTheOffsetTable) {
  // Register the foreground flyer's wood and paint (not its turning rotors) against the first frame.
  struct Pixel {
    int x, y;
    Rgb c;
  };
  std::vector<Pixel> template_pixels;
  for (int y = 0; y < height_px; ++y)
    for (int x = 0; x < width_px; ++x) {
      const Rgb c = slot_picture(0).at(x, y);
      if (warm(c) && !in_rotor_discs(0, x, y)) template_pixels.push_back({x, y, c});
    }
  ASSERT_GT(template_pixels.size(), 5000u) << "the foreground flyer is missing from the first frame";
  constexpr int search_px = 24;
  constexpr double residual_levels = 8;
  for (int slot = 0; slot < 18; ++slot) {
    double best = 1e30;
    Offset found{0, 0};
    for (int dy = -search_px; dy <= search_px; ++dy)
      for (int dx = -search_px; dx <= search_px; ++dx) {
        long sum = 0;
        for (const Pixel& p : template_pixels) {
          const int x = std::clamp(p.x + dx, 0, width_px - 1), y = std::clamp(p.y + dy, 0, height_px - 1);
          const Rgb c = slot_picture(slot).at(x, y);
          sum += std::abs(c.r - p.c.r) + std::abs(c.g - p.c.g) + std::abs(c.b - p.c.b);
        }
        const double mean = static_cast<double>(sum) / (3.0 * static_cast<double>(template_pixels.size()));
        if (mean < best) best = mean, found = {dx, dy};
      }
    const Offset want = drift[static_cast<std::size_t>(slot)];
    EXPECT_TRUE(std::abs(found.dx - want.dx) <= 1 && std::abs(found.dy - want.dy) <= 1)
        << "slot " << slot << ": expected shift (" << want.dx << ", " << want.dy << "), measured (" << found.dx << ", "
        << found.dy << ")";
    EXPECT_LE(best, residual_levels) << "slot " << slot << ": the flyer is not drawn identically (mean difference "
                                     << best << " levels)";
  }
}

// The expected box as far as it can be seen: an edge that the measured box falls short of counts as
// reached when the foreground flyer covers a good part (a quarter) of the strip between them.
Box visible_extent(int slot, const Box& want, const Box& got) {
  Box seen = want;
  auto hidden = [&](int x0, int x1, int y0, int y1) {
    int covered = 0, all = 0;
    for (int y = std::max(0, y0); y <= std::min(height_px - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(width_px - 1, x1); ++x) {
        ++all;
        covered += in_foreground(slot, x, y, Margin::outline);
      }
    return all > 0 && covered * 4 >= all;
  };
  if (got.x0 - want.x0 > extent_tolerance_px && hidden(want.x0, got.x0, got.y0, got.y1)) seen.x0 = got.x0;
  if (want.x1 - got.x1 > extent_tolerance_px && hidden(got.x1, want.x1, got.y0, got.y1)) seen.x1 = got.x1;
  if (got.y0 - want.y0 > extent_tolerance_px && hidden(got.x0, got.x1, want.y0, got.y0)) seen.y0 = got.y0;
  if (want.y1 - got.y1 > extent_tolerance_px && hidden(got.x0, got.x1, got.y1, want.y1)) seen.y1 = got.y1;
  return seen;
}

TEST(Artwork, CrossingFlyersStandOutWhereAndWhenTheTableSays) {
  for (int slot = 0; slot < 18; ++slot) {
    const FlyerRow& row = crossing[static_cast<std::size_t>(slot)];
    const std::array<std::optional<Box>, 3> expected = {row.a, row.b, row.c};
    const char* names[] = {"A", "B", "C"};
    Mask stands_out;
    for (int y = 0; y < height_px; ++y)
      for (int x = 0; x < width_px; ++x)
        if (!in_foreground(slot, x, y, Margin::outline) &&
            max_channel_diff(slot_picture(slot).at(x, y), sky().at(x, y)) > stand_out_levels)
          stands_out.set(x, y);

    // Each region belongs to the flyers whose boxes it touches; flyers sharing a region are measured together.
    std::array<int, 3> group = {0, 1, 2};
    auto root = [&](int i) {
      while (group[static_cast<std::size_t>(i)] != i) i = group[static_cast<std::size_t>(i)];
      return i;
    };
    std::array<Box, 3> measured = {no_box, no_box, no_box};
    std::vector<std::pair<std::vector<int>, Box>> owned;
    for (const Region& r : regions(stands_out)) {
      std::vector<int> owners;
      for (int f = 0; f < 3; ++f)
        if (expected[static_cast<std::size_t>(f)] &&
            overlaps(r.box, expected[static_cast<std::size_t>(f)]->grown(extent_tolerance_px)))
          owners.push_back(f);
      EXPECT_FALSE(owners.empty()) << "slot " << slot << ": expected nothing outside the flyers' boxes, measured "
                                   << r.pixels << " pixels standing out at " << text(r.box);
      for (std::size_t i = 1; i < owners.size(); ++i) group[static_cast<std::size_t>(root(owners[i]))] = root(owners[0]);
      if (!owners.empty()) owned.emplace_back(owners, r.box);
    }
    for (const auto& [owners, box] : owned) measured[static_cast<std::size_t>(root(owners[0]))].take(box);

    for (int f = 0; f < 3; ++f) {
      if (!expected[static_cast<std::size_t>(f)] || root(f) != f) continue;
      Box want = no_box;
      std::string who;
      for (int g = 0; g < 3; ++g)
        if (expected[static_cast<std::size_t>(g)] && root(g) == f) {
          want.take(*expected[static_cast<std::size_t>(g)]);
          who += names[g];
        }
      const Box& got = measured[static_cast<std::size_t>(f)];
      if (got.x1 < 0) {
        ADD_FAILURE() << "slot " << slot << " flyer " << who << ": expected at " << text(want) << ", measured nothing";
        continue;
      }
      // Where the flyer passes behind the foreground one, its box ends at the foreground's outline.
      const Box seen = visible_extent(slot, want, got);
      EXPECT_LE(seen.worst_edge_error(got), extent_tolerance_px)
          << "slot " << slot << " flyer " << who << ": expected " << text(want) << ", measured " << text(got);
    }
  }
}

TEST(Artwork, FirstTwoFramesDifferOnlyByTheForegroundFlyerAndTheTopOfFlyerB) {
  const Box flyer_b_top = crossing[1].b->grown(block_reach_px);
  int differing = 0;
  Box where = no_box;
  for (int y = 0; y < height_px; ++y)
    for (int x = 0; x < width_px; ++x) {
      if (in_foreground(0, x, y, Margin::block) || in_foreground(1, x, y, Margin::block) || flyer_b_top.contains(x, y))
        continue;
      if (max_channel_diff(slot_picture(0).at(x, y), slot_picture(1).at(x, y)) > same_sky_levels) {
        ++differing;
        where.take(x, y);
      }
    }
  EXPECT_EQ(differing, 0) << "expected no other difference, measured " << differing << " pixels in " << text(where);
  // And flyer B's disc does show at the bottom edge of the second frame.
  int b_pixels = 0;
  for (int y = crossing[1].b->y0; y < height_px; ++y)
    for (int x = crossing[1].b->x0; x <= crossing[1].b->x1; ++x)
      b_pixels += max_channel_diff(slot_picture(1).at(x, y), slot_picture(0).at(x, y)) > stand_out_levels;
  EXPECT_GT(b_pixels, 40) << "expected the top of flyer B's disc at " << text(*crossing[1].b) << ", measured "
                          << b_pixels << " pixels";
}

struct TitleRow {
  int figure;
  Box left, right;
};
const TitleRow title_figures[] = {
    {1, {117, 256, 70, 157}, {551, 691, 73, 157}},
    {2, {84, 224, 299, 383}, {528, 671, 298, 382}},
    {3, {260, 356, 311, 477}, {768, 862, 311, 478}},
    {4, {136, 239, 424, 589}, {668, 755, 426, 590}},
};
constexpr Rgb title_ground = from_hex(0x005B76);

bool in_title_figure(int x, int y, int grow) {
  for (const TitleRow& row : title_figures)
    if (row.left.grown(grow).contains(x, y) || row.right.grown(grow).contains(x, y)) return true;
  return false;
}

TEST(Artwork, TitleGroundIsPlainTealAwayFromTheFigures) {
  const Picture& title = slot_picture(zp::title_slot);
  int off = 0;
  Box where = no_box;
  Rgb worst = title_ground;
  for (int y = 0; y < height_px; ++y)
    for (int x = 0; x < width_px; ++x) {
      if (in_title_figure(x, y, block_reach_px + extent_tolerance_px)) continue;
      const Rgb c = title.at(x, y);
      if (max_channel_diff(c, title_ground) > ground_levels) {
        ++off;
        where.take(x, y);
        worst = c;
      }
    }
  EXPECT_EQ(off, 0) << "expected " << hex(title_ground) << " everywhere, measured " << off << " pixels off (e.g. "
                    << hex(worst) << ") in " << text(where);
}

int overlap_area(const Box& a, const Box& b) {
  const int w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1;
  const int h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
  return w > 0 && h > 0 ? w * h : 0;
}

TEST(Artwork, TitleFiguresStandInTheirBoxes) {
  const Picture& title = slot_picture(zp::title_slot);
  Mask stands_out;
  for (int y = 0; y < height_px; ++y)
    for (int x = 0; x < width_px; ++x)
      if (max_channel_diff(title.at(x, y), title_ground) > title_stand_out_levels) stands_out.set(x, y);
  // Eight boxes: the four figures in the left view, then in the right view.
  std::vector<Box> want, got(8, no_box);
  for (const TitleRow& row : title_figures) want.push_back(row.left);
  for (const TitleRow& row : title_figures) want.push_back(row.right);
  for (const Region& r : regions(stands_out)) {
    std::size_t owner = 0;
    int best = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
      if (const int a = overlap_area(r.box, want[i].grown(extent_tolerance_px)); a > best) best = a, owner = i;
    if (best > 0) got[owner].take(r.box);
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_LE(got[i].worst_edge_error(want[i]), extent_tolerance_px)
        << "figure " << title_figures[i % 4].figure << (i < 4 ? " (left view)" : " (right view)") << ": expected "
        << text(want[i]) << ", measured " << text(got[i]);
  }
}

TEST(Artwork, TitleHalvesShowTheGroupFromDifferentDirections) {
  const Picture& title = slot_picture(zp::title_slot);
  constexpr int half_px = width_px / 2;
  constexpr int min_differing_px = 2000;
  int differing = 0;
  for (int y = 0; y < height_px; ++y)
    for (int x = 0; x < half_px; ++x)
      differing += max_channel_diff(title.at(x, y), title.at(x + half_px, y)) > stand_out_levels;
  EXPECT_GT(differing, min_differing_px) << "expected two different views, measured " << differing
                                         << " differing pixels between the halves";
}

}  // namespace
