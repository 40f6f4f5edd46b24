// Turns button presses and releases into clicks and double clicks. Pure logic; no SDL here.
// A press and release over the surface is a click, raised on the release. A second press within
// the double-click time of a click's press is a double click, raised on that press; its release
// raises nothing, and the press after it starts afresh.
#pragma once

#include <cstdint>

namespace zintara::window {

inline constexpr std::uint32_t default_double_click_ms = 500;

enum class ClickAction { none, click, double_click };

class ClickTracker {
 public:
  explicit ClickTracker(std::uint32_t double_click_ms = default_double_click_ms)
      : double_click_ms_(double_click_ms) {}

  // A press at `time_ms` on a millisecond clock that may wrap (the X server's, say).
  ClickAction press(std::uint32_t time_ms);
  // A press whose double-click-ness the platform already counted (`clicks` 2 for a double click).
  ClickAction press_counted(int clicks);
  // The release of the button; `over_surface` says whether the pointer is still over it.
  ClickAction release(bool over_surface);

 private:
  std::uint32_t double_click_ms_;
  bool pressed_ = false;          // a press waits for its release to become a click
  bool clicked_ = false;          // the last press-and-release was a click that a press may double
  std::uint32_t press_ms_ = 0;    // time of the pending press
  std::uint32_t click_ms_ = 0;    // time of the press of the last click
};

}  // namespace zintara::window
