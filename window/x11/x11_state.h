// X11 only, private to window/x11/: what X11Window knows of its display and window.
#pragma once

#include <optional>
#include <vector>

#include "window/x11/display_loss.h"
#include "window/x11/x11_window.h"
#include "window/x11/xlib.h"

namespace zintara::window {

struct X11Window::State {
  Display* display = nullptr;
  ::Window window = 0;
  bool size_freed = false;       // the largest size lifted while full screen or maximised
  int fixed_w = 0, fixed_h = 0;  // the size the hints held it to before
  std::optional<x11::DisplayLossWatch> loss_watch;

  // Up to `count` 32-bit items of property `name` of `of`, of `type`; empty if it is not there.
  std::vector<long> property(::Window of, const char* name, Atom type, long count) const;
};

}  // namespace zintara::window
