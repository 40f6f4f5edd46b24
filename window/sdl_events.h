// Turning SDL's events into the form's handlers: typed ASCII, pointer moves in surface units,
// clicks and double clicks of the left button. Also decides which events SDL queues at all.
// Owns: the click tracker and the press times waiting for their events. Does not own: the form
// (attached by reference) or SDL's queue. Window events (exposures, closing) are the window's.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <optional>

#include "anim/form.h"
#include "window/core/clicks.h"
#include "window/core/surface.h"
#include "window/core/scale.h"

namespace zintara::window {

// The double-click time: SDL's hint where set, else the usual one.
std::uint32_t double_click_time_ms();
// The double-click distance each way, in the desktop's pixels at 96 dpi: SDL's hint where set,
// else the usual one.
double double_click_distance_px();

class EventTranslator {
 public:
  explicit EventTranslator(std::uint32_t double_click_ms = default_double_click_ms,
                           double double_click_px = default_double_click_px)
      : clicks_(double_click_ms, double_click_px), double_click_px_(double_click_px) {}
  // The form whose handlers receive the events; it must outlive the translator's use.
  void attach(anim::Form& form) { form_ = &form; }
  // Where the surface and the picture now lie in the window: pointer positions are taken back to
  // the picture's own pixels, and the double-click distance grows with the scale.
  void set_layout(const Layout& layout);

  // Whether SDL should queue `e`: only what reaches a handler, a quit, exposures and closes, so
  // that whatever is queued is input or a repaint. Notes the window system's press times on the way.
  bool keep(const SDL_Event& e);
  // Hands an input event to the form's handlers; a quit (SDL_QUIT, Esc, double click) throws
  // anim::QuitRequested. Other events are ignored.
  void dispatch(const SDL_Event& e);

 private:
  void mouse_moved(const SDL_MouseMotionEvent& e);
  void button_pressed(const SDL_MouseButtonEvent& e);

  anim::Form* form_ = nullptr;
  ClickTracker clicks_;
  double double_click_px_;
  Layout layout_;
  // The X server's time of each button press, in the order SDL queued the presses; a press SDL
  // reports without one (another platform, or an event pushed by hand) has none.
  std::optional<std::uint32_t> next_press_;  // seen in the window system's event, before SDL's own
  std::deque<std::optional<std::uint32_t>> press_times_;
};

}  // namespace zintara::window
