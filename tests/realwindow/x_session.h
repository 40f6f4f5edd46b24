// The real program in a real X server: a private Xvfb, the program started in it, the screen
// read back, and input sent with xdotool as a user's keyboard and mouse would send it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib stays inside x_session.cpp: its macros (None, Status, ...) clash with test frameworks.
struct _XDisplay;

namespace zintara::realwindow {

using Display = ::_XDisplay;
using Window = unsigned long;  // an X window id

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the program's window is found by.
inline const std::string program_caption =
    "       Morvalin Vindrel                       Use: SpaceBar + - / * mouse , .      ESC to Quit";
inline constexpr int title_slot = 18;
inline constexpr milliseconds startup_pause{3000};  // from the title on screen to the first tick
inline constexpr milliseconds startup_tick{100};    // a tick at the start-up pace

// In a child just forked: runs `argv`, its program searched on PATH, or ends the child with 127.
[[noreturn]] void exec_or_die(const std::vector<std::string>& argv);

// Sends `signal` to a child of ours and reaps it. One that has not ended within `grace` is killed:
// xfwm4, sent SIGTERM while it starts, can deadlock in its own signal handler and never end.
// Whether it ended of its own accord (after `signal`) rather than by the kill.
bool end_child(pid_t pid, int signal, milliseconds grace = milliseconds(3000));

// A private X server on a display number it picks itself; gone when this object is.
class Xvfb {
 public:
  Xvfb() : Xvfb(1280, 1024) {}
  // With a screen of this many pixels, and these options of the server's besides.
  Xvfb(int width, int height, const std::vector<std::string>& options = {});
  ~Xvfb();
  const std::string& display_name() const { return name_; }
  Display* display() const { return display_; }  // null once stopped
  pid_t pid() const { return pid_; }
  // Ends the server now with `signal`, as a crash or a shutdown would; our own connection goes first.
  void stop(int signal);

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// How to start the program: as it is, or inside a tool that runs it (valgrind, say).
struct Launch {
  std::vector<std::string> wrapper;  // the tool and its options, put before the program's path
  bool keep_stderr = false;          // keep what it writes on stderr for error_output()
  std::optional<std::string> display;  // DISPLAY other than the server's; empty for none at all
  std::vector<std::pair<std::string, std::string>> environment;  // variables set for it alone
  std::optional<std::string> program;  // a program file to start instead of the one under test
};

// The program under test, started in the given X server; killed if it is still running at the end.
class Program {
 public:
  explicit Program(const Xvfb& x, const Launch& how = {});
  // Started with no X server of ours: DISPLAY as `how.display` names it, unset if it names none.
  explicit Program(const Launch& how);
  ~Program();
  // The exit status once it has ended within `limit`, or nothing if it is still running.
  // A death by signal s reads as 128 + s.
  std::optional<int> wait_exit(milliseconds limit);
  bool running();
  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  // Seconds of CPU its live threads have used so far; after its end, its whole run's.
  double cpu_seconds();
  // What it wrote on stderr so far; only with Launch::keep_stderr.
  std::string error_output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  double final_cpu_seconds_ = 0;
  int stderr_fd_ = -1;  // an unnamed temporary file its stderr goes to
  Clock::time_point started_;
};

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 if the process or field is not there.
long status_kib(pid_t pid, const std::string& field);
// CPU seconds a running process's live threads have used (threads already ended are not in it,
// so take differences); -1 if it is not there.
double cpu_seconds(pid_t pid);
// CPU seconds, user and system, of an ended process as wait4 reports them.
double cpu_seconds(const rusage& usage);

// Other processes, one a core, each spinning at niceness `nice` for as long as this object lives.
class BusyCores {
 public:
  explicit BusyCores(int nice);
  ~BusyCores();
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// The program's top-level window, found by its caption; 0 if not there within `limit`.
Window find_window(Display* d, const std::string& caption, milliseconds limit);
// The first `count` shown windows with `caption`, also inside a window manager's frames, in the
// order the server lists them; fewer if they are not all there within `limit`.
std::vector<Window> find_windows(Display* d, const std::string& caption, std::size_t count, milliseconds limit);

// The X resources the server hands every client that connects (RESOURCE_MANAGER), as
// `xrdb -merge` would leave them: set before the program starts, "Xft.dpi:\t192\n" say.
void set_resources(Display* d, const std::string& text);

// A window manager, by the command that starts it.
struct Manager {
  std::string name;  // as test cases name it
  std::vector<std::string> command;
  bool needs_session_bus = false;  // for its settings; a private one is started for it
};
inline const Manager openbox{"openbox", {"openbox", "--sm-disable"}};
inline const Manager xfwm4{"xfwm4", {"xfwm4", "--compositor=off", "--sm-client-disable"}, true};
inline const Manager xfwm4_compositing{"xfwm4_compositing", {"xfwm4", "--compositor=on", "--sm-client-disable"}, true};

// A window manager in the given X server, until this object goes. Its own settings are left as
// they come; it runs only for the tests that ask for one.
class WindowManager {
 public:
  // How far it is started before the constructor returns.
  enum class Start {
    ready,    // it has announced itself and framed a window of ours; throws if it never does
    at_once,  // just started, as a session's autostart starts it beside the programs
  };
  explicit WindowManager(const Xvfb& x, const Manager& which = openbox, Start start = Start::ready);
  // Takes the place of the one running (its --replace), which then ends by itself; ready as above.
  static WindowManager replacing(const Xvfb& x, const Manager& which);
  WindowManager(WindowManager&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ~WindowManager();  // stops it (SIGTERM) if it still runs
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  // Ends it with `signal` and waits for its end: SIGTERM as the user quits it, SIGKILL as a crash.
  void stop(int signal);
  // Whether it has ended within `limit` (as it does when replaced).
  bool ended_within(milliseconds limit);
  pid_t pid() const { return pid_; }

 private:
  WindowManager(const Xvfb& x, const Manager& which, Start start, bool replaces);
  pid_t pid_ = -1;
};

// Takes the window manager's part on `d`'s connection without playing it: every map request of a
// top-level window comes here and none is answered, so no such window is ever shown. False if
// another window manager holds the part.
bool redirect_maps(Display* d);

// The window manager's frame round `w` (_NET_FRAME_EXTENTS), left, right, top, bottom; nothing
// until it has set one.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<Extents> frame_extents(Display* d, Window w);
// Asks the window manager to make `w` full screen, or to end full screen, as a user's key would.
void ask_full_screen(Display* d, Window w, bool on);

// Waits for a top-level window to be mapped, without asking the server anything meanwhile, so
// timing a program's start-up does not slow its server down. Create it before the program starts.
class MapWatch {
 public:
  explicit MapWatch(Display* d);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;
  // The first window mapped since this watch began whose caption is `caption`; 0 if none within `limit`.
  Window await(const std::string& caption, milliseconds limit);

 private:
  Display* d_;
};

// The window that has the keyboard focus; 0 if none (or the pointer's window has it).
Window input_focus(Display* d);

// A top-level window's caption (_NET_WM_NAME); empty if it has none.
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
// A part of the client area: `width` x `height` pixels from client (x, y).
std::optional<Grab> grab_area(Display* d, Window w, int x, int y, int width, int height);

// The 19 built-in pictures, decoded, as 0x00RRGGBB.
const std::vector<std::vector<std::uint32_t>>& reference_pictures();
// The slot whose picture the grab shows exactly at client (2, 2); -1 if none.
int shown_slot(const Grab& g);
// A rectangle of pixels: `width` x `height` from (x, y).
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};
// The slot whose picture the grab shows with its top-left pixel at (x0, y0), each of its pixels
// blown up to a `factor` x `factor` block, exactly but for the grab's pixels in `left_out` (where
// a pointer's image lies, say); -1 if none.
int shown_slot(const Grab& g, int x0, int y0, int factor, const std::optional<Box>& left_out = std::nullopt);

// Presses and releases the key that types `keysym` (an X keysym name: "space", "asterisk") through
// the XTEST extension, from this process at once: for timing a key's effect, which an xdotool
// started for it would blur by its own start-up. True if the server took it.
bool fake_key(Display* d, const std::string& keysym);

// Moves the pointer to root (x, y) through XTEST from this process at once. True if the server took it.
bool fake_motion(Display* d, int x, int y);

// Moves the pointer to root (x, y) and clicks the left button there, through XTEST from this
// process at once, so clicks a few milliseconds apart stay that close. True if the server took it.
bool fake_click(Display* d, int x, int y);

// Runs xdotool with these arguments in the given X server; true if it succeeded.
bool xdotool(const Xvfb& x, const std::vector<std::string>& args);

// xdotool running a script in the background: its commands one a line, as `xdotool -` reads them.
class XdotoolScript {
 public:
  XdotoolScript(const Xvfb& x, const std::string& script);
  ~XdotoolScript();  // waits for it to end
  XdotoolScript(const XdotoolScript&) = delete;
  XdotoolScript& operator=(const XdotoolScript&) = delete;
  bool finished();
  // Waits for the end; true if every command succeeded. xdotool skips a command it cannot
  // read and still ends with success, so anything it says counts as a failure.
  bool wait();
  // What xdotool said on stderr.
  std::string complaints() const;

 private:
  bool ended_well(int wait_status) const;
  pid_t pid_ = -1;
  int stderr_fd_ = -1;
  std::optional<bool> ok_;
};

// The client area's top-left pixel in root-window coordinates, which xdotool's mousemove takes.
struct Point {
  int x = 0, y = 0;
};
std::optional<Point> client_origin(Display* d, Window w);

// Covers `w` with a window of solid red for `stay`, then takes it away: what `w` showed is gone
// unless its program paints it again. False if `w` is not on screen.
bool pass_window_over(Display* d, Window w, milliseconds stay);

// Slots seen on screen, one entry each time the picture changes, until `limit` has passed.
std::vector<int> watch_slots(Display* d, Window w, milliseconds limit, int poll_ms = 10);

// A server with a screen of the given size and resources, and a window manager if asked for.
struct Screen {
  int width = 1280, height = 1024;
  std::string resources;  // X resources, "Xft.dpi:\t192\n" say
  bool window_manager = false;
  std::vector<std::pair<std::string, std::string>> environment;  // for the program alone
  std::vector<std::string> server_options;  // "-extension", "MIT-SHM" say
};

// The program started on a Screen of its own, and its window once shown: 0 if it was not within
// 10 s (generous: beside the Wine tests a launch under a window manager has taken over 3 s).
class Session {
 public:
  explicit Session(const Screen& s = {});
  std::optional<Grab> grab_now() const { return grab(x.display(), window); }

  Xvfb x;
  std::optional<WindowManager> wm;
  std::optional<Program> program;
  Window window = 0;
};

}  // namespace zintara::realwindow
