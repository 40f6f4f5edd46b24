// The real program under a private Wayland compositor with no X server at all: a headless sway,
// the program started in it, its output read back with grim and keys typed with wtype, as a
// user's keyboard types them; a pointer, which headless sway lacks, comes from wayvnc.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace zintara::realwindow {

// Whether sway is installed; without it the Wayland tests have nothing to run in.
bool sway_installed();

// A headless sway of its own, in a runtime directory of its own, with one output of `width_px`
// x `height_px` physical pixels at a whole `scale`, and a virtual keyboard that stays for its
// whole life; gone, with its directory, when this object is. Throws if it does not come up.
class Sway {
 public:
  Sway(int width_px, int height_px, int scale);
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;
  // What a client is started with: XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
  std::vector<std::pair<std::string, std::string>> client_environment() const;
  const std::string& socket_name() const { return socket_name_; }  // WAYLAND_DISPLAY: "wayland-1"
  pid_t pid() const { return pid_; }
  // Ends it now with `signal` and waits for its end, as a crash or a logout would; idempotent.
  void stop(int signal);
  // Runs a client tool (swaymsg, grim, wtype) against it; its stdout, or nothing if it failed.
  std::optional<std::string> run(const std::vector<std::string>& argv) const;
  // Types the key that gives `keysym` ("period", "plus", "Escape") through the virtual keyboard.
  bool key(const std::string& keysym) const;
  // Starts a client tool that runs on in the background (stderr silenced); its process id.
  pid_t start_client(const std::vector<std::string>& argv) const;
  // Whether its seat has a device of `device_type` ("keyboard", "pointer") by `until`.
  bool seat_has(const std::string& device_type, Clock::time_point until) const;
  const std::string& runtime_dir() const { return dir_; }

 private:
  // Ends what has started, removes the directory and throws `why`: for a start that failed.
  [[noreturn]] void fail(const std::string& why);
  std::string dir_;
  std::string socket_name_;
  std::string ipc_socket_;
  pid_t pid_ = -1;
  pid_t keyboard_pid_ = -1;  // the long-lived wtype
};

// A pointer on the seat, which headless sway has none of: wayvnc adds a virtual one and moves it
// as a VNC client's pointer events say; this is that client, on a Unix socket in the compositor's
// runtime directory, so no other user can reach it. Throws if the pointer does not come.
class Pointer {
 public:
  explicit Pointer(const Sway& sway);
  ~Pointer();
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;
  // Moves it to output point (x, y), in logical pixels, with the left button held or not.
  bool move(int x, int y, bool left_held = false);
  // A left click at (x, y), the button held as a user holds it: wayvnc takes a press and a release
  // that come together for no press at all.
  bool click(int x, int y);
  // Where it was last moved to; nothing before the first move.
  std::optional<Point> position() const { return at_; }
  pid_t pid() const { return pid_; }  // wayvnc's

 private:
  void end();  // closes the connection and stops wayvnc
  pid_t pid_ = -1;
  int fd_ = -1;
  std::optional<Point> at_;
};

// Where sway shows a client's window, in the output's logical pixels; nothing if it has no
// window of `pid`'s.
using Placement = Box;
std::optional<Placement> window_placement(const Sway& sway, pid_t pid);

// The output's pixels in `area` (logical pixels) as 0x00RRGGBB, read at the output's whole
// `scale`: each logical pixel is `scale` x `scale` physical ones.
std::optional<Grab> capture(const Sway& sway, const Placement& area, int scale);

// Whether `g`, the whole client area at a whole `factor`, shows the picture of `slot` pixel for
// pixel inside the window's sunken edge, each pixel a `factor` x `factor` block; or where it
// differs first, as expected against seen.
::testing::AssertionResult shows_client_area(const Grab& g, int slot, int factor);

// The program started in a Sway of its own with an output of the given size and scale, and its
// window once shown: nothing if it was not within 10 s.
struct WaylandScreen {
  int width_px = 1280, height_px = 800, scale = 1;
  bool keep_stderr = false;
  bool pointer = false;  // a pointer on the seat (wayvnc's), there before the program starts
};
class WaylandSession {
 public:
  explicit WaylandSession(const WaylandScreen& s = {});
  // The client area now; nothing if the window is not there.
  std::optional<Grab> grab_now() const;
  // The slot the client area shows, the picture at the edge's inside, whole but for the box the
  // pointer's image may cover (sway draws it into what grim reads); -1 if none.
  int shown_now() const;
  // Slots seen one after another while `limit` passes, and the longest time between two reads
  // of the screen: a picture shown for less than that may have gone unseen.
  struct Seen {
    std::vector<int> slots;
    std::vector<milliseconds> after;  // for each slot, the time from the read before the one that found it
    milliseconds longest_gap{0};
  };
  Seen watch(milliseconds limit) const;
  // The slot shown where the window last was; -1 if none.
  int shown_here() const;
  // Waits until `slot` is shown, or any slot but `not_slot` if `slot` is -1; the slot, or -1.
  int wait_for(int slot, milliseconds limit, int not_slot = -1) const;

  int scale;
  Sway sway;
  std::optional<Pointer> pointer;
  std::optional<Program> program;
  // The client area on the output, as sway last said; sway may still move a window it has just
  // shown (floating it, framing it), so a read that finds no picture asks again.
  mutable std::optional<Placement> window;
};

}  // namespace zintara::realwindow
