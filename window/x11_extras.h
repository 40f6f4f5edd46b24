// X11 only: what SDL has no word for on an X display. Losing the display ends the program at
// once, even in the start-up pause, when no pump pass runs to notice; key releases, which the
// program never reads, are not asked for; a pump pass can first read all the server has sent; and
// a button press is timed by the server's own clock. Where SDL has no X11, x11_none.cpp stands in
// and does nothing.
// Owns: the thread that watches the connection. Does not own: the display or the window (SDL's).
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace zintara::window {

class X11Extras {
 public:
  // Before SDL starts and before any other thread runs: Xlib's compose table, thousands of lines
  // parsed while SDL starts, is left empty unless the user chose one (keys count only as ASCII);
  // where no session bus runs, libdbus is told so instead of forking a helper to look for one.
  static void prepare_environment();
  // For `window` when it is on X11; null elsewhere. Asks SDL for the window system's events.
  static std::unique_ptr<X11Extras> attach(SDL_Window* window);
  ~X11Extras();  // stops the watch
  X11Extras(const X11Extras&) = delete;
  X11Extras& operator=(const X11Extras&) = delete;

  // One round trip to the server: every event it sent before is then within SDL's reach.
  void round_trip();
  // The server's time, in ms, of the button press that SDL's window-system event `msg` carries;
  // nothing for any other event.
  static std::optional<std::uint32_t> press_time(const SDL_SysWMmsg* msg);

 private:
  struct State;
  explicit X11Extras(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace zintara::window
