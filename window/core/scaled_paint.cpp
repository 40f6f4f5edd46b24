/*
 * Paints a picture into window pixels at a scale fixed when the ScaledPainter is built: a whole
 * factor matching where_ on both sides copies each pixel to a k x k block in blow_up, and any
 * other size gets a Tap per window column and row for resample. paint and paint_tiles map picture
 * rectangles to window rectangles, clip them to the target, skip empty ones and return the rest.
 * mix blends two bytes of a packed pixel per multiply.
 */
#include "window/core/scaled_paint.h"

#include <algorithm>
#include <cstring>

namespace zintara::window {
namespace {

constexpr std::uint32_t weight_one = 256;
// Masks bytes 0 and 2, leaving 8 bits of headroom above each lane for the products.
constexpr std::uint32_t even_bytes = 0x00FF00FF;
constexpr std::uint32_t half_weight_each = 0x00800080;  // rounds both bytes of a pair to nearest

std::uint32_t load(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

void store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// a + (b - a) * w / 256 on each of the four bytes, two bytes at a time in one word.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t keep = weight_one - w;
  // Bytes 0 and 2 at once: a lane's sum is at most 255 * 256 + 128 = 65408, under 65536, so
  // neither spills into the other. With a 100, b 200, w 64: (100 * 192 + 200 * 64 + 128) >> 8 =
  // 125.
  const std::uint32_t even = (((a & even_bytes) * keep + (b & even_bytes) * w + half_weight_each) >> 8) & even_bytes;
  // Bytes 1 and 3 are shifted down to multiply; each result's top byte already lies at the odd
  // position, so masking replaces the shift back.
  const std::uint32_t odd = ((a >> 8 & even_bytes) * keep + (b >> 8 & even_bytes) * w + half_weight_each) & ~even_bytes;
  return even | odd;
}

PixelRect clip(const PixelRect& r, const PixelTarget& to) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, to.width_px), y1 = std::min(r.y + r.h, to.height_px);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

ScaledPainter::ScaledPainter(int picture_w, int picture_h, const PixelRect& where)
    : where_(where) {
  const int factor = picture_w > 0 ? where.w / picture_w : 0;
  // Both sides must match exactly: 1800 x 1200 for 900 x 600 is factor 2, factor 1 copies pixel
  // for pixel, and 1800 x 1201 resamples.
  if (factor >= 1 && where.w == factor * picture_w && where.h == factor * picture_h) {
    factor_ = factor;
  } else {
    columns_ = taps(picture_w, where.w);
    rows_ = taps(picture_h, where.h);
  }
}

std::vector<ScaledPainter::Tap> ScaledPainter::taps(int picture_len, int window_len) {
  std::vector<Tap> t(static_cast<std::size_t>(std::max(window_len, 0)));
  for (int i = 0; i < window_len; ++i) {
    // The window pixel's centre on the picture, (i + 1/2) * picture / window - 1/2, in 256ths.
    const long long at = (2LL * i + 1) * picture_len * weight_one / (2LL * window_len) - weight_one / 2;
    Tap& tap = t[static_cast<std::size_t>(i)];
    if (at <= 0) {
      tap = {0, 0, 0};  // the first pixel's near half: the picture's first column alone
    } else {
      tap.from = static_cast<int>(at / weight_one);
      tap.weight = static_cast<std::uint32_t>(at % weight_one);
      // Past the last picture pixel, that pixel alone with weight 0, so next never reads beyond
      // it.
      if (tap.from >= picture_len - 1) tap = {picture_len - 1, picture_len - 1, 0};
      tap.next = std::min(tap.from + 1, picture_len - 1);
    }
  }
  return t;
}

std::pair<int, int> ScaledPainter::reach(const std::vector<Tap>& t, int a, int b) {
  // A window pixel reads picture pixels `from` and `from` + 1; `from` never falls along the way.
  const auto first = std::lower_bound(t.begin(), t.end(), a - 1, [](const Tap& tap, int v) { return tap.from < v; });
  const auto last = std::upper_bound(first, t.end(), b - 1, [](int v, const Tap& tap) { return v < tap.from; });
  return {static_cast<int>(first - t.begin()), static_cast<int>(last - t.begin())};
}

std::vector<PixelRect> ScaledPainter::paint(const PixelView& picture, const PixelTarget& to,
                                            std::span<const PixelRect> changed) const {
  std::vector<PixelRect> painted;
  painted.reserve(changed.size());
  for (const PixelRect& part : changed) {
    PixelRect out;
    if (factor_ != 0) {
      out = {where_.x + part.x * factor_, where_.y + part.y * factor_, part.w * factor_, part.h * factor_};
    } else {
      // reach starts at from = a - 1, so window pixels that blend a changed pixel with its left or
      // upper neighbour are repainted too.
      const auto [c0, c1] = reach(columns_, part.x, part.x + part.w);
      const auto [r0, r1] = reach(rows_, part.y, part.y + part.h);
      out = {where_.x + c0, where_.y + r0, c1 - c0, r1 - r0};
    }
    out = clip(out, to);
    if (out.w <= 0 || out.h <= 0) continue;
    if (factor_ != 0) {
      blow_up(picture, to, out);
    } else {
      resample(picture, to, out);
    }
    painted.push_back(out);
  }
  return painted;
}

std::vector<PixelRect> ScaledPainter::paint_tiles(const PixelView& atlas, const PixelTarget& to,
                                                  std::span<const TileCopy> copies) const {
  std::vector<PixelRect> painted;
  // Tiles can only be placed block by block; a resampling painter returns an empty list.
  if (factor_ == 0) return painted;
  painted.reserve(copies.size());
  for (const TileCopy& c : copies) {
    const PixelRect out = clip({where_.x + c.to_x * factor_, where_.y + c.to_y * factor_, c.from.w * factor_,
                                c.from.h * factor_}, to);
    if (out.w <= 0 || out.h <= 0) continue;
    // The shift from screen place to atlas place: a tile at atlas (60, 30) copied to (0, 0) reads
    // with ox 60, oy 30, while blocks are still counted from where_.
    blow_up(atlas, to, out, c.from.x - c.to_x, c.from.y - c.to_y);
    painted.push_back(out);
  }
  return painted;
}

void ScaledPainter::blow_up(const PixelView& picture, const PixelTarget& to, const PixelRect& out, int ox,
                            int oy) const {
  const int k = factor_;
  const std::size_t row_bytes = static_cast<std::size_t>(out.w) * 4;
  for (int y = out.y; y < out.y + out.h; ++y) {
    std::uint8_t* dst = to.pixels + static_cast<std::ptrdiff_t>(y) * to.pitch_bytes + static_cast<std::ptrdiff_t>(out.x) * 4;
    const int from_top = y - where_.y;
    // The first row of out is built even mid-block, since the row above it is not part of this
    // paint.
    if (y > out.y && from_top % k != 0) {
      // The rows of one block are alike: copy the one above.
      std::memcpy(dst, dst - to.pitch_bytes, row_bytes);
      continue;
    }
    const std::uint8_t* src = picture.pixels + static_cast<std::ptrdiff_t>(from_top / k + oy) * picture.pitch_bytes;
    const int from_left = out.x - where_.x;
    // A rectangle clipped mid-block starts in the right place: from_left 5 at factor 2 gives px 2,
    // phase 1, so one copy is made before px moves on.
    int px = from_left / k + ox, phase = from_left % k;
    for (int x = 0; x < out.w; ++x) {
      std::memcpy(dst + x * 4, src + px * 4, 4);
      if (++phase == k) {
        phase = 0;
        ++px;
      }
    }
  }
}

void ScaledPainter::resample(const PixelView& picture, const PixelTarget& to, const PixelRect& out) const {
  // Each picture row is resampled across once and kept while the window rows below still read
  // it: at 1.5 a row serves about three window rows, two at a time.
  std::vector<std::uint32_t> upper(static_cast<std::size_t>(out.w)), lower(upper.size());
  int upper_row = -1, lower_row = -1;
  const Tap* first_column = columns_.data() + (out.x - where_.x);
  auto across = [&](int picture_row, std::vector<std::uint32_t>& into) {
    const std::uint8_t* src = picture.pixels + static_cast<std::ptrdiff_t>(picture_row) * picture.pitch_bytes;
    const Tap* column = first_column;
    for (std::uint32_t& v : into) {
      v = mix(load(src + column->from * 4), load(src + column->next * 4), column->weight);
      ++column;
    }
  };
  for (int y = out.y; y < out.y + out.h; ++y) {
    const Tap& row = rows_[static_cast<std::size_t>(y - where_.y)];
    // Going down, the row that was lower often becomes upper, and swapping reuses it: at 900 over
    // 1350, window rows 0 to 2 read from picture rows 0, 0 and 1, so window row 2 takes row 1 from
    // lower, filled for window row 1.
    if (row.from != upper_row) {
      if (row.from == lower_row) {
        std::swap(upper, lower);
        std::swap(upper_row, lower_row);
      } else {
        across(row.from, upper);
        upper_row = row.from;
      }
    }
    std::uint8_t* dst = to.pixels + static_cast<std::ptrdiff_t>(y) * to.pitch_bytes + static_cast<std::ptrdiff_t>(out.x) * 4;
    // Weight 0, as at both edges, needs only the upper row, so lower is neither read nor changed.
    if (row.weight == 0) {
      std::memcpy(dst, upper.data(), upper.size() * 4);
      continue;
    }
    if (row.next != lower_row) {
      across(row.next, lower);
      lower_row = row.next;
    }
    for (std::size_t i = 0; i < upper.size(); ++i) store(dst + i * 4, mix(upper[i], lower[i], row.weight));
  }
}

void fill_pixels(const PixelTarget& to, const PixelRect& r, std::uint32_t value) {
  // Clamping both ends to the target turns an off-target rectangle into an empty range, so nothing
  // is written.
  const int x0 = std::clamp(r.x, 0, to.width_px), x1 = std::clamp(r.x + r.w, 0, to.width_px);
  const int y0 = std::clamp(r.y, 0, to.height_px), y1 = std::clamp(r.y + r.h, 0, to.height_px);
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(to.pixels + static_cast<std::ptrdiff_t>(y) * to.pitch_bytes);
    std::fill(row + x0, row + x1, value);
  }
}

}  // namespace zintara::window
