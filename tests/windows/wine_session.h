// The Windows program under Wine, in a desktop of its own: a private Xvfb with openbox as the
// window manager, a Wine prefix kept under the build tree (made by wineboot the first time) and a
// wineserver that lives as long as the desktop, so that every launch after the first finds it warm.
// The program is then seen and driven from outside through X11, as in tests/realwindow.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace zintara::windows_test {

using realwindow::Clock;
using realwindow::milliseconds;

class WineDesktop {
 public:
  // Sets WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES for this process and its children.
  WineDesktop();
  ~WineDesktop();  // ends the wineserver (and any program left), then openbox and the X server
  WineDesktop(const WineDesktop&) = delete;
  WineDesktop& operator=(const WineDesktop&) = delete;

  const realwindow::Xvfb& x() const { return x_; }
  realwindow::Display* display() const { return x_.display(); }
  pid_t wineserver_pid() const { return wineserver_; }
  pid_t x_server_pid() const { return x_.pid(); }

 private:
  realwindow::Xvfb x_;
  std::optional<realwindow::WindowManager> window_manager_;  // started once the wineserver runs
  pid_t wineserver_ = -1;
};

// How the program is started: Wine's loader in front of the .exe.
realwindow::Launch under_wine();

// What a program printed, stdout and stderr together, and how it ended (128 + s for signal s).
struct Ran {
  int status = -1;
  std::string output;
};
// Runs `argv` to its end with DISPLAY set to `display` (unset if empty). Its output goes through a
// file: Wine's own processes, started along, keep a pipe open for ever.
Ran run_to_end(const std::vector<std::string>& argv, const std::string& display);

// A window with this caption anywhere below the root (a window manager puts clients inside its
// frames); 0 if none within `limit`.
realwindow::Window find_client(realwindow::Display* d, const std::string& caption, milliseconds limit);

// Waits until the window is on screen with its frame from the window manager; false if it is not
// within `limit`. Wine gives a window its final size and decorations only as it maps it.
bool wait_until_managed(realwindow::Display* d, realwindow::Window w, milliseconds limit);

// The images of a window's _NET_WM_ICON, each as width, height and 0xAARRGGBB pixels row by row.
struct ArgbImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};
std::vector<ArgbImage> window_icons(realwindow::Display* d, realwindow::Window w);

}  // namespace zintara::windows_test
