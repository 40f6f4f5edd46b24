// Everything the window shows but the picture, as fills: the face colour round a surface centred
// in a larger window, the surface's sunken edge, and the face where no picture covers the
// interior. Pure arithmetic; the desktop hands the fills to the X server or SDL, the page to its
// canvas. Owns nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "window/core/changed_tiles.h"
#include "window/core/scale.h"

namespace zintara::window {

// The sunken edge and the face colour of a classic control, 0xRRGGBB.
inline constexpr std::uint32_t edge_outer_dark_rgb = 0xA0A0A0;
inline constexpr std::uint32_t edge_inner_dark_rgb = 0x696969;
inline constexpr std::uint32_t edge_outer_light_rgb = 0xFFFFFF;
inline constexpr std::uint32_t edge_inner_light_rgb = 0xE3E3E3;
inline constexpr std::uint32_t face_rgb = 0xF0F0F0;

struct Fill {
  PixelRect r;        // window pixels, never empty
  std::uint32_t rgb;  // 0xRRGGBB
  bool operator==(const Fill&) const = default;
};

// The fills of a window laid out as `layout`, to be drawn in order (a later one may cover an
// earlier one); `picture_shown` says whether a picture covers the interior's top rows.
std::vector<Fill> surround_fills(const Layout& layout, bool picture_shown);

// The colour the fills give window pixel (x, y), 0 where none reaches: what the window shows
// there once they are drawn.
std::uint32_t filled_rgb(const std::vector<Fill>& fills, int x, int y);

}  // namespace zintara::window
