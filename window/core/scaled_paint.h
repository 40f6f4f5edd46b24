// Painting a picture at another size than its own, straight from the picture into the window's
// pixels: whole factors blow each pixel up to a block, so the picture looks as it does at scale 1,
// only larger, and can be painted tile by tile from an atlas; any other factor resamples it
// bilinearly from a whole picture. No scaled copy of a picture is kept.
// Pure arithmetic on 4-byte pixels of any channel order; owns only its lookup tables, knows no SDL.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "window/core/changed_tiles.h"

namespace zintara::window {

// Pixels to paint into: `height_px` rows of `width_px` 4-byte pixels, `pitch_bytes` apart.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  int width_px = 0, height_px = 0, pitch_bytes = 0;
};

// Fills rectangle `r` of `to`, cut to its bounds, with 4-byte pixel `value`.
void fill_pixels(const PixelTarget& to, const PixelRect& r, std::uint32_t value);

class ScaledPainter {
 public:
  // For pictures of `picture_w` x `picture_h` pixels drawn to fill `where` (window pixels).
  ScaledPainter(int picture_w, int picture_h, const PixelRect& where);

  const PixelRect& where() const { return where_; }
  // The whole factor in use, or 0 where the picture is resampled.
  int whole_factor() const { return factor_; }

  // Paints the window pixels that the parts `changed` (picture pixels) of `picture` reach, and
  // returns those window rectangles, clipped to `to`. Any set of parts leaves exactly what
  // painting the whole picture would: each window pixel depends on the picture alone.
  std::vector<PixelRect> paint(const PixelView& picture, const PixelTarget& to,
                               std::span<const PixelRect> changed) const;
  // At a whole factor only: paints the tile copies `copies` out of `atlas` straight into their
  // blown-up places, with no whole picture in between; returns those window rectangles, clipped.
  std::vector<PixelRect> paint_tiles(const PixelView& atlas, const PixelTarget& to,
                                     std::span<const TileCopy> copies) const;

 private:
  // Per window column (row) of `where`: the picture column (row) to its left (above) and the
  // weight of the next one, in 256ths.
  struct Tap {
    int from = 0;
    int next = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> taps(int picture_len, int window_len);
  // The window columns (rows) of `where`, counted from its side, that picture span [a, b) reaches.
  static std::pair<int, int> reach(const std::vector<Tap>& t, int a, int b);

  // Picture pixel (x, y) is read at (x + ox, y + oy) of `picture`.
  void blow_up(const PixelView& picture, const PixelTarget& to, const PixelRect& out, int ox = 0, int oy = 0) const;
  void resample(const PixelView& picture, const PixelTarget& to, const PixelRect& out) const;

  PixelRect where_;
  int factor_ = 0;
  std::vector<Tap> columns_, rows_;
};

}  // namespace zintara::window
