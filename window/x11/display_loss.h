// X11 only, private to window/x11/: losing the X server ends the program at once with a clear
// message, also in the start-up pause or a long tick, when no pump pass runs to notice.
// Owns: the thread that watches the connection. Does not own: the display (SDL's).
#pragma once

#include <array>
#include <thread>

#include "window/x11/xlib.h"

namespace zintara::window::x11 {

class DisplayLossWatch {
 public:
  // Watches `display`'s connection, and has Xlib's fatal errors end the program the same way.
  explicit DisplayLossWatch(Display* display);
  ~DisplayLossWatch();  // stops the watch
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

 private:
  std::thread watch_;
  std::array<int, 2> stop_{-1, -1};  // a pipe; closing its write end ends the watch
};

}  // namespace zintara::window::x11
