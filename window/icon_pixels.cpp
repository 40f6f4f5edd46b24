#include "window/icon_pixels.h"

#include <array>

namespace zintara::window {
namespace {

constexpr int side_px = 32;

// A slanted white window with a black outline, a cyan title bar and a grey shadow.
constexpr std::array<std::uint32_t, side_px * side_px> draw() {
  std::array<std::uint32_t, side_px * side_px> px{};
  constexpr std::uint32_t black = 0xFF000000, white = 0xFFFFFFFF, cyan = 0xFF00FFFF, grey = 0xFF808080;
  for (int y = 0; y < side_px; ++y) {
    for (int x = 0; x < side_px; ++x) {
      const int sx = x - (side_px - 1 - y) / 6;  // lean the window to the right
      const bool in_shadow = sx >= 6 && sx <= 28 && y >= 8 && y <= 28;
      const bool in_frame = sx >= 3 && sx <= 25 && y >= 5 && y <= 25;
      std::uint32_t c = 0;
      if (in_shadow) c = grey;
      if (in_frame) {
        const bool edge = sx == 3 || sx == 25 || y == 5 || y == 25 || y == 10;
        c = edge ? black : (y < 10 ? cyan : white);
      }
      px[static_cast<std::size_t>(y * side_px + x)] = c;
    }
  }
  return px;
}

constexpr auto pixels = draw();

}  // namespace

IconImage window_icon() { return {side_px, side_px, pixels.data()}; }

}  // namespace zintara::window
