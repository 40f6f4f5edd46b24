// The window's caption, the picture surface's geometry and its pointer positions in the
// surface's own units. Pure arithmetic; no SDL here.
#pragma once

#include <string_view>

namespace zintara::window {

inline constexpr std::string_view caption =
    "       Morvalin Vindrel                       Use: SpaceBar + - / * mouse , .      ESC to Quit";

// The window's client area, all of it the picture surface.
inline constexpr int client_width_px = 904;
inline constexpr int client_height_px = 602;

// The surface's outer rectangle; its bottom lies below the client area and is never seen.
inline constexpr int surface_width_px = 904;
inline constexpr int surface_height_px = 768;

// The surface: 900 x 764 interior pixels inside a 2-pixel edge, measured in its own units.
inline constexpr int edge_px = 2;
inline constexpr int interior_width_px = 900;
inline constexpr int interior_height_px = 764;
inline constexpr double interior_width_units = 14.882806777954102;  // 14.882807 in single precision
inline constexpr double interior_height_units = 29.84375;

struct SurfacePoint {
  float x;  // surface units, 0 at the interior's left pixel column
  float y;  // surface units, 0 at the interior's top pixel row
};

// Interior pixel (px, py), counted from the interior's top-left pixel, in surface units.
// Negative or far-out pixels (a drag beyond the surface) map on the same scale.
constexpr SurfacePoint to_surface_units(int px, int py) {
  return {static_cast<float>(px * interior_width_units / interior_width_px),
          static_cast<float>(py * interior_height_units / interior_height_px)};
}

// Whether interior pixel (px, py) lies on the interior rather than the edge or beyond.
constexpr bool over_interior(int px, int py) {
  return px >= 0 && py >= 0 && px < interior_width_px && py < interior_height_px;
}

}  // namespace zintara::window
