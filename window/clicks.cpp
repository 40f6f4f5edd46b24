/*
 * Turns presses and releases into clicks through shared flags: a press arms pressed_, release
 * makes it a click only over the surface, and a doubling press clears both, so its release raises
 * nothing.
 */
#include "window/clicks.h"

namespace zintara::window {

ClickAction ClickTracker::press(std::uint32_t time_ms) {
  // Unsigned difference stays right across the clock's wrap.
  if (clicked_ && time_ms - click_ms_ <= double_click_ms_) {
    clicked_ = false;
    pressed_ = false;
    return ClickAction::double_click;
  }
  pressed_ = true;
  press_ms_ = time_ms;
  return ClickAction::none;
}

ClickAction ClickTracker::press_counted(int clicks) {
  // Counts 2 and 4 double; 3 goes on as a plain press.
  if (clicked_ && clicks >= 2 && clicks % 2 == 0) {
    clicked_ = false;
    pressed_ = false;
    return ClickAction::double_click;
  }
  pressed_ = true;
  return ClickAction::none;
}

ClickAction ClickTracker::release(bool over_surface) {
  if (!pressed_) return ClickAction::none;
  pressed_ = false;
  clicked_ = over_surface;
  click_ms_ = press_ms_;
  return over_surface ? ClickAction::click : ClickAction::none;
}

}  // namespace zintara::window
