// The real program in a real X server: a private Xvfb, the program started in it, the screen
// read back, and input sent with xdotool as a user's keyboard and mouse would send it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib stays inside x_session.cpp: its macros (None, Status, ...) clash with test frameworks.
struct _XDisplay;

namespace zintara::realwindow {

using Display = ::_XDisplay;
using Window = unsigned long;  // an X window id

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A private X server on a display number it picks itself; gone when this object is.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  const std::string& display_name() const { return name_; }
  Display* display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// The program under test, started in the given X server; killed if it is still running at the end.
class Program {
 public:
  explicit Program(const Xvfb& x);
  ~Program();
  // The exit status once it has ended within `limit`, or nothing if it is still running.
  std::optional<int> wait_exit(milliseconds limit);
  bool running();
  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  Clock::time_point started_;
};

// The program's top-level window, found by its caption; 0 if not there within `limit`.
Window find_window(Display* d, const std::string& caption, milliseconds limit);
std::string window_caption(Display* d, Window w);

struct Geometry {
  int width = 0, height = 0;
  bool fixed_size = false;  // the size hints pin both the least and the largest size to it
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
};
std::optional<Geometry> geometry(Display* d, Window w);
// Sends what a window manager's close button sends: WM_PROTOCOLS / WM_DELETE_WINDOW.
void send_close(Display* d, Window w);

// The client area's pixels as 0x00RRGGBB, row by row.
struct Grab {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};
std::optional<Grab> grab(Display* d, Window w);

// The 19 built-in pictures, decoded, as 0x00RRGGBB.
const std::vector<std::vector<std::uint32_t>>& reference_pictures();
// The slot whose picture the grab shows exactly at client (2, 2); -1 if none.
int shown_slot(const Grab& g);

// Runs xdotool with these arguments in the given X server; true if it succeeded.
bool xdotool(const Xvfb& x, const std::vector<std::string>& args);

// Slots seen on screen, one entry each time the picture changes, until `limit` has passed.
std::vector<int> watch_slots(Display* d, Window w, milliseconds limit, int poll_ms = 10);

}  // namespace zintara::realwindow
