// The window at the desktop's scale: which scale to take, where the surface and the picture then
// lie in the window, and the window's pixels back to the surface's. Pure arithmetic; no SDL here.
#pragma once

#include <optional>
#include <string_view>

#include "window/core/changed_tiles.h"
#include "window/core/surface.h"

namespace zintara::window {

// The desktop's pixels at scale 1.
inline constexpr double standard_dpi = 96.0;
// Fitting a small screen shrinks the window this far and no farther; below it the pictures lose
// more than half their pixels.
inline constexpr double smallest_scale = 0.5;
// A desktop setting beyond this is taken for a mistake.
inline constexpr double largest_scale = 8.0;

// Xft.dpi in the text of the X resources (the root window's RESOURCE_MANAGER), if it is there and
// a positive number.
std::optional<double> xft_dpi(std::string_view resources);
// GDK_SCALE's value, if it is a whole factor of 1 or more.
std::optional<int> gdk_scale(const char* value);
// The desktop's setting (1.5 for 144 dpi) as the window's scale: the nearest quarter, from 1 up
// to largest_scale. A desktop set below 96 dpi keeps the pictures' own pixels.
double desktop_scale(double setting);

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};
// What a window manager puts round the client area, in pixels on each side.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Frame&) const = default;
};

// A length of the surface at `scale`, in whole pixels: the nearest one, halves rounded up.
int scaled_px(double length, double scale);
// The client area at `scale`: 904 x 602 times the scale, each rounded as scaled_px does
// (1356 x 903 at 1.5).
Size client_size(double scale);
// `wanted`, if the window at that scale with `frame` round it fits in `area`; otherwise the
// largest scale in hundredths that does, but never below smallest_scale. An area of no size is
// not known, and changes nothing.
double fitting_scale(double wanted, Size area, Frame frame);

// Where the surface and the picture lie in a window of a given size at a given scale, and where a
// window pixel lies on the surface.
class Layout {
 public:
  Layout() : Layout(1.0, {client_width_px, client_height_px}) {}
  Layout(double scale, Size window);

  double scale() const { return scale_; }
  Size window() const { return window_; }
  // The client area at this scale: the whole window, or centred in a window made larger than it
  // (full screen, maximised), with the face colour round it.
  const PixelRect& surface() const { return surface_; }
  // Surface pixels (counted from the surface's top-left, edge included) in window pixels; each
  // side lands where scaled_px puts it, so neighbouring rectangles meet without gap or overlap.
  PixelRect from_surface(const PixelRect& r) const;
  // The picture's place in the window.
  const PixelRect& picture() const { return picture_; }
  // Whether the picture is shown pixel for pixel, as at scale 1.
  bool unscaled() const;
  // The whole factor by which the picture is blown up, if it is one (2 for 1800 x 1200); else 0.
  int whole_factor() const;
  // The interior pixel (counted from the interior's top-left) whose area holds the centre of
  // window pixel (x, y); pixels beyond the picture map on the same scale.
  struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  Point to_interior(int x, int y) const;
  // Whether window pixel (x, y) is on the surface's visible part.
  bool over_surface(int x, int y) const;

 private:
  double scale_;
  Size window_;
  PixelRect surface_;
  PixelRect picture_;
};

}  // namespace zintara::window
