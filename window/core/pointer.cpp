/*
 * Maps the pixel into the interior first; a buttonless move off the interior or the surface is
 * dropped.
 */
#include "window/core/pointer.h"

namespace zintara::window {

std::optional<SurfacePoint> reported_move(const Layout& layout, int x, int y, bool button_held) {
  const Layout::Point p = layout.to_interior(x, y);
  if (!button_held && (!over_interior(p.x, p.y) || !layout.over_surface(x, y))) return std::nullopt;
  return to_surface_units(p.x, p.y);
}

}  // namespace zintara::window
