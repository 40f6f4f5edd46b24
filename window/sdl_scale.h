// Sizing the window for the desktop before it is shown: the desktop's scale, lowered where the
// window and its frame would not fit the work area, and the window's place left to the window
// manager. The arithmetic is in core/scale.h; this is where SDL and x11/ are asked.
#pragma once

#include <SDL.h>

namespace zintara::window {

class X11Window;

// Chooses the scale for `window`, created hidden at the client size of scale 1 (`x11` null where
// it is not on X11), sizes the window for that scale and lets the window manager place it.
// Returns the scale.
double size_for_desktop(SDL_Window* window, X11Window* x11);

}  // namespace zintara::window
