#include "window/sdl_scale.h"

#include <cmath>

#include "window/core/scale.h"
#include "window/x11/x11_window.h"

namespace zintara::window {
namespace {

// A usual frame at scale 1, for when the window manager does not say what it will put round the
// window: thin sides, a caption bar on top. Decorations grow with the desktop's scale.
constexpr Frame usual_frame{4, 4, 30, 4};
// A frame no window manager exceeds: a window that fits with it fits, and nobody need be asked.
constexpr Frame largest_frame{16, 16, 64, 16};
// How long the window manager may take to say what frame it will put round the window.
constexpr int frame_answer_ms = 200;

Frame scaled(const Frame& f, double scale) {
  auto px = [scale](int v) { return static_cast<int>(std::ceil(v * scale)); };
  return {px(f.left), px(f.right), px(f.top), px(f.bottom)};
}

}  // namespace

double size_for_desktop(SDL_Window* window, X11Window* x11) {
  const int display = SDL_GetWindowDisplayIndex(window);
  double setting = 1.0;
  if (x11 != nullptr) {
    setting = x11->desktop_scale().value_or(1.0);
  } else if (float dpi = 0; display >= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0) {
    setting = dpi / standard_dpi;
  }
  const double wanted = desktop_scale(setting);

  Size area{};
  if (SDL_Rect usable{}; display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) area = {usable.w, usable.h};
  Frame frame = scaled(usual_frame, wanted);
  if (fitting_scale(wanted, area, scaled(largest_frame, wanted)) == wanted) {
    frame = {};  // fits whatever the frame: no need to ask, nor to wait for an answer
  } else if (x11 != nullptr) {
    frame = x11->frame_extents(frame_answer_ms).value_or(frame);
  } else if (int top = 0, left = 0, bottom = 0, right = 0;
             SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) {
    frame = {left, right, top, bottom};
  }
  SDL_ClearError();  // whatever could not be told was guessed

  const double scale = fitting_scale(wanted, area, frame);
  if (scale != 1.0) {
    const Size client = client_size(scale);
    SDL_SetWindowSize(window, client.w, client.h);
    // Where nobody else places it, SDL placed the window for the size it had at first.
    if (x11 == nullptr || !x11->window_manager_running()) {
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
  }
  if (x11 != nullptr) x11->let_window_manager_place();
  return scale;
}

}  // namespace zintara::window
