// X11 only: what SDL has no word for about the program's window on an X display. Key releases,
// which the program never reads, are not asked for; a pump pass can first read all the server
// has sent; a button press is timed by the server's own clock; the desktop's scale, the window
// manager's frame, leaving the window's place to the window manager and letting it make the
// window full screen (window_manager.cpp); losing the display ends the program (display_loss.h);
// the atoms SDL uses are asked for in one request as a display opens (atoms_at_open.cpp); the
// error a last wake-up of SDL's can earn as the program ends is let pass (late_wakeups.h). Where
// SDL has no X11, none.cpp stands in and does nothing. No Xlib header reaches this one's users.
// Owns: the display-loss watch. Does not own: the display or the window (SDL's).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "window/core/scale.h"

namespace zintara::window {

// The atoms every display the program opens asks the server for at once, in one request: those
// SDL asks for one at a time as it starts, each a round trip, and those used here. The program's
// own XOpenDisplay does it, which SDL's calls reach before Xlib's.
std::span<const char* const> atoms_asked_at_open();

class X11Window {
 public:
  // Before SDL starts and before any other thread runs: Xlib's compose table, thousands of lines
  // parsed while SDL starts, is left empty unless the user chose one (keys count only as ASCII);
  // where no session bus runs, libdbus is told so instead of forking a helper to look for one.
  static void prepare_environment();
  // For `window` when it is on X11; null elsewhere. Asks SDL for the window system's events.
  static std::unique_ptr<X11Window> attach(SDL_Window* window);
  ~X11Window();  // stops the display-loss watch
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // One round trip to the server: every event it sent before is then within SDL's reach.
  void round_trip();
  // The server's time, in ms, of the button press that SDL's window-system event `msg` carries;
  // nothing for any other event.
  static std::optional<std::uint32_t> press_time(const SDL_SysWMmsg* msg);

  // The desktop's scale setting: GDK_SCALE where set, else the X resource Xft.dpi / 96; nothing
  // if neither is set.
  std::optional<double> desktop_scale() const;
  // Whether a window manager runs, one that says so as the desktop standards ask.
  bool window_manager_running() const;
  // The frame the window manager will put round the window, asked for before the window is
  // shown; no frame where no window manager runs, nothing if it gives no answer within `wait_ms`.
  std::optional<Frame> frame_extents(int wait_ms);
  // SDL asks for the place it creates the window at as if the user had chosen it, so a window
  // manager puts every copy there; this takes the request back before the window is shown.
  void let_window_manager_place();
  // SDL fixes the size hints at the client size so the user cannot resize the window, and window
  // managers hold a full-screen or maximised window to them too. While the window manager has
  // the window full screen or maximised, this lifts the largest size, and puts it back after.
  // `msg` is any of the window system's events; only a change of the window's state counts.
  void follow_window_state(const SDL_SysWMmsg* msg);

 private:
  struct State;
  explicit X11Window(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace zintara::window
