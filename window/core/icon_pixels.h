// The window's icon image, as plain pixels; no SDL here so the icon can be checked without a display.
#pragma once

#include <cstdint>

namespace zintara::window {

// A straight-alpha image, rows top to bottom; `argb` points to static storage (0xAARRGGBB).
struct IconImage {
  int width;
  int height;
  const std::uint32_t* argb;
};

// The 32 x 32, 16-colour image of the program's icon.
IconImage window_icon();

}  // namespace zintara::window
