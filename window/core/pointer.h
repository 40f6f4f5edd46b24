// Which pointer moves reach the handlers, and where, on every platform. Pure arithmetic; no SDL.
#pragma once

#include <optional>

#include "window/core/scale.h"
#include "window/core/surface.h"

namespace zintara::window {

// The move of the pointer to window pixel (x, y), in surface units, taken back to the picture's
// own pixels whatever the scale; nothing where no move is reported. With no button held only
// moves over the interior's visible part count; a drag is reported wherever it goes.
std::optional<SurfacePoint> reported_move(const Layout& layout, int x, int y, bool button_held);

}  // namespace zintara::window
