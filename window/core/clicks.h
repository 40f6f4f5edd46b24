// Turns button presses and releases into clicks and double clicks. Pure logic; no SDL here.
// A press and release over the surface is a click, raised on the release. A second press within
// the double-click time of a click's press, and within the double-click distance of where that
// press was, is a double click, raised on that press; its release raises nothing, and the press
// after it starts afresh. Two quick presses far apart are two clicks, as on every desktop.
#pragma once

#include <cstdint>

namespace zintara::window {

inline constexpr std::uint32_t default_double_click_ms = 500;
// How far the second press may land from the first, each way, in the desktop's pixels at 96 dpi.
inline constexpr double default_double_click_px = 4;

enum class ClickAction { none, click, double_click };

class ClickTracker {
 public:
  explicit ClickTracker(std::uint32_t double_click_ms = default_double_click_ms,
                        double double_click_px = default_double_click_px)
      : double_click_ms_(double_click_ms), double_click_px_(double_click_px) {}

  // How far apart, each way, two presses of a double click may be, in the pixels of x and y.
  void set_distance(double px) { double_click_px_ = px; }

  // A press at `time_ms` on a millisecond clock that may wrap (the X server's, say), at (x, y).
  ClickAction press(std::uint32_t time_ms, int x, int y);
  // A press whose double-click-ness in time the platform already counted (`clicks` 2 for a
  // double click), at (x, y).
  ClickAction press_counted(int clicks, int x, int y);
  // The release of the button; `over_surface` says whether the pointer is still over it.
  ClickAction release(bool over_surface);

 private:
  bool near_click(int x, int y) const;
  ClickAction pressed(std::uint32_t time_ms, int x, int y);

  std::uint32_t double_click_ms_;
  double double_click_px_;
  bool pressed_ = false;          // a press waits for its release to become a click
  bool clicked_ = false;          // the last press-and-release was a click that a press may double
  std::uint32_t press_ms_ = 0;    // time of the pending press
  std::uint32_t click_ms_ = 0;    // time of the press of the last click
  int press_x_ = 0, press_y_ = 0;  // where the pending press was
  int click_x_ = 0, click_y_ = 0;  // where the last click's press was
};

}  // namespace zintara::window
