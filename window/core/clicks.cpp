/*
 * Adds place to the click tracker: pressed() records where each undoubled press fell, release
 * copies that spot to the click, and a double click then needs the second press near it as well as
 * in time.
 */
#include "window/core/clicks.h"

#include <cstdlib>

namespace zintara::window {

bool ClickTracker::near_click(int x, int y) const {
  // A square, not a circle: at 4 px a press 4 left and 4 down still counts.
  return std::abs(x - click_x_) <= double_click_px_ && std::abs(y - click_y_) <= double_click_px_;
}

ClickAction ClickTracker::pressed(std::uint32_t time_ms, int x, int y) {
  pressed_ = true;
  press_ms_ = time_ms;
  press_x_ = x;
  press_y_ = y;
  return ClickAction::none;
}

ClickAction ClickTracker::press(std::uint32_t time_ms, int x, int y) {
  // Unsigned difference stays right across the clock's wrap.
  if (clicked_ && time_ms - click_ms_ <= double_click_ms_ && near_click(x, y)) {
    clicked_ = false;
    pressed_ = false;
    return ClickAction::double_click;
  }
  return pressed(time_ms, x, y);
}

ClickAction ClickTracker::press_counted(int clicks, int x, int y) {
  if (clicked_ && clicks >= 2 && clicks % 2 == 0 && near_click(x, y)) {
    clicked_ = false;
    pressed_ = false;
    return ClickAction::double_click;
  }
  // A counted press brings no time, so press_ms_ is passed back unchanged.
  return pressed(press_ms_, x, y);
}

ClickAction ClickTracker::release(bool over_surface) {
  if (!pressed_) return ClickAction::none;
  pressed_ = false;
  clicked_ = over_surface;
  click_ms_ = press_ms_;
  click_x_ = press_x_;
  click_y_ = press_y_;
  return over_surface ? ClickAction::click : ClickAction::none;
}

}  // namespace zintara::window
