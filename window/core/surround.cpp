#include "window/core/surround.h"

#include <algorithm>

#include "pictures/pictures.h"
#include "window/core/surface.h"

namespace zintara::window {

std::vector<Fill> surround_fills(const Layout& layout, bool picture_shown) {
  std::vector<Fill> fills;
  auto fill_window = [&](const PixelRect& r, std::uint32_t rgb) {
    if (r.w > 0 && r.h > 0) fills.push_back({r, rgb});
  };
  const PixelRect& on = layout.surface();
  // Surface pixels, scaled and cut to the surface's visible part.
  auto fill = [&](int x, int y, int w, int h, std::uint32_t rgb) {
    const PixelRect r = layout.from_surface({x, y, w, h});
    const int x0 = std::max(r.x, on.x), y0 = std::max(r.y, on.y);
    const int x1 = std::min(r.x + r.w, on.x + on.w), y1 = std::min(r.y + r.h, on.y + on.h);
    fill_window({x0, y0, x1 - x0, y1 - y0}, rgb);
  };
  const Size whole = layout.window();
  fill_window({0, 0, whole.w, on.y}, face_rgb);
  fill_window({0, on.y + on.h, whole.w, whole.h - on.y - on.h}, face_rgb);
  fill_window({0, on.y, on.x, on.h}, face_rgb);
  fill_window({on.x + on.w, on.y, whole.w - on.x - on.w, on.h}, face_rgb);
  // Outer and inner rings of a sunken edge: dark above and left, light below and right. Drawn
  // as lines, not as nested fills, so the first paint writes the window's pixels once.
  const int right = surface_width_px - 1, bottom = surface_height_px - 1;
  fill(0, 0, right, 1, edge_outer_dark_rgb);
  fill(0, 0, 1, bottom, edge_outer_dark_rgb);
  fill(right, 0, 1, surface_height_px, edge_outer_light_rgb);
  fill(0, bottom, surface_width_px, 1, edge_outer_light_rgb);
  fill(1, 1, right - 2, 1, edge_inner_dark_rgb);
  fill(1, 1, 1, bottom - 2, edge_inner_dark_rgb);
  fill(right - 1, 1, 1, bottom - 1, edge_inner_light_rgb);
  fill(1, bottom - 1, right - 1, 1, edge_inner_light_rgb);
  // The face shows only where no picture covers the interior.
  const int covered_rows = picture_shown ? pictures::height_px : 0;
  fill(edge_px, edge_px + covered_rows, interior_width_px, interior_height_px - covered_rows, face_rgb);
  return fills;
}

std::uint32_t filled_rgb(const std::vector<Fill>& fills, int x, int y) {
  std::uint32_t rgb = 0;
  for (const Fill& f : fills) {
    if (x >= f.r.x && y >= f.r.y && x < f.r.x + f.r.w && y < f.r.y + f.r.h) rgb = f.rgb;
  }
  return rgb;
}

}  // namespace zintara::window
