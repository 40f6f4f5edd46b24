/*
 * Builds and drives an X test bench from the test process: it forks Xvfb, the program, window
 * managers, a private session bus, xdotool and busy-loop children, and ends each through end_child
 * or reaped_within. An Xvfb keeps its own Display open, and the free functions take that
 * connection to find windows by caption, read their pixels, send client messages and fake input
 * through XTest. A grab is named a slot by matching it against the reference pictures, which are
 * decoded once and cached. Session strings these together in order: server, then optional
 * resources and window manager, then the program, then a wait for its window.
 */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pictures/pictures.h"
#include "x_session.h"

namespace zintara::realwindow {
namespace {

// Where the picture starts inside the client area: the sunken edge takes two pixels on the left
// and on the top.
constexpr int edge_px = 2;

// Installed process-wide in the Xvfb constructor, so an X error, such as a refused request, does
// not end the test process as Xlib's default handler would.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Used in forked children before exec: their stdout and stderr go to /dev/null so the test output
// stays clean. If /dev/null cannot be opened, the child keeps the test's own streams.
void silence_output() {
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
}

// Reads from offset 0 with pread, so the file offset a writer shares is left alone, and every call
// returns everything written so far, not just what is new since the last call.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// An unnamed temporary file, open for reading and writing; -1 if none can be made.
int temporary_fd() {
  // The file from tmpfile has no name, so nothing is left on disk; the duplicate descriptor keeps
  // it open after the FILE is closed, and forked children inherit it.
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return -1;
  const int fd = dup(fileno(f));
  std::fclose(f);
  return fd;
}

}  // namespace

// Only for forked children: if the command cannot be run, the child leaves with 127, as a shell
// does, without running the parent's atexit handlers or flushing its buffers.
void exec_or_die(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

namespace {

// Whether the child `pid` ended within `limit`; reaped if so.
bool reaped_within(pid_t pid, milliseconds limit) {
  // Polls every 5 ms instead of blocking, so a child that never ends cannot hang the caller past
  // `limit`.
  const auto until = Clock::now() + limit;
  for (;;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

}  // namespace

// Sends `signal` and waits `grace`; if the child is still there it is killed outright and reaped
// with a blocking wait. The result tells whether it ended within the grace time, and a warning on
// stderr names the late one.
bool end_child(pid_t pid, int signal, milliseconds grace) {
  kill(pid, signal);
  if (reaped_within(pid, grace)) return true;
  std::fprintf(stderr, "process %d had not ended %lld ms after signal %d; killed\n", static_cast<int>(pid),
               static_cast<long long>(grace.count()), signal);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// Xvfb picks a free display number itself and writes it, followed by a newline, to the descriptor
// given with -displayfd; reading up to that newline therefore also waits until the server accepts
// connections.
Xvfb::Xvfb(int width, int height, const std::vector<std::string>& options) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    silence_output();
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset",
                                     "-nolisten", "tcp"};
    argv.insert(argv.end(), options.begin(), options.end());
    exec_or_die(argv);
  }
  // The parent's copy of the write end is closed, so if Xvfb dies before writing, read returns 0
  // and the loop ends with an empty number.
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
  // Set before the first XOpenDisplay so any error on this or a later connection is swallowed by
  // ignore_x_errors.
  XSetErrorHandler(ignore_x_errors);
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open " + name_);
}

Xvfb::~Xvfb() { stop(SIGTERM); }

void Xvfb::stop(int signal) {
  // Closed first: a connection left open to a dead server would end this process at its next use.
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  // pid_ is set to -1 afterwards, so stopping twice, for example by a test and then by the
  // destructor, signals only once.
  if (pid_ > 0) end_child(pid_, signal);
  pid_ = -1;
}

namespace {

// A display named in the Launch wins; only when none is given is the program sent to this server.
Launch on_display(Launch how, const std::string& name) {
  if (!how.display) how.display = name;
  return how;
}

}  // namespace

Program::Program(const Xvfb& x, const Launch& how) : Program(on_display(how, x.display_name())) {}

// With keep_stderr set, the program's stderr goes to an unnamed temporary file that error_output
// reads back later. The clock is read just before fork so started() includes the program's whole
// start.
Program::Program(const Launch& how) {
  if (how.keep_stderr) {
    stderr_fd_ = temporary_fd();
    if (stderr_fd_ < 0) throw std::runtime_error("no temporary file for stderr");
  }
  std::vector<std::string> argv = how.wrapper;
  argv.push_back(how.program.value_or(ZINTARA_EXE));
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // An empty display means DISPLAY is removed entirely, so the program cannot fall back on one
    // inherited from the test's environment.
    const std::string display = how.display.value_or("");
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    if (stderr_fd_ >= 0) dup2(stderr_fd_, STDERR_FILENO);
    // Set after DISPLAY, so an entry in `environment` can override it.
    for (const auto& [name, value] : how.environment) setenv(name.c_str(), value.c_str(), 1);
    exec_or_die(argv);
  }
}

// A program still running is killed and reaped, so no test leaves a process or zombie behind.
Program::~Program() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

// User plus system time. For example, 1 s 600000 µs of user time and 0 s 500000 µs of system time
// give 1 + 1.1 = 2.1 s.
double cpu_seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reaps the child with WNOHANG and caches the result in status_, so later calls need no wait. The
// status is the exit code, or 128 plus the signal number when a signal ended it: SIGKILL (9) gives
// 137.
bool Program::running() {
  if (status_) return false;
  int st = 0;
  rusage usage{};
  if (wait4(pid_, &st, WNOHANG, &usage) == pid_) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // Read from wait4's rusage at reaping time, because /proc no longer has the process once it is
    // reaped.
    final_cpu_seconds_ = realwindow::cpu_seconds(usage);
    return false;
  }
  return true;
}

// While the program lives, reads /proc; if that read fails (-1) because it ended meanwhile, the
// second running() reaps it and the figure from the reaping is returned instead.
double Program::cpu_seconds() {
  if (running()) {
    const double now = realwindow::cpu_seconds(pid_);
    if (now >= 0 || running()) return now;  // it may have ended between the two looks
  }
  return final_cpu_seconds_;
}

std::string Program::error_output() const { return stderr_fd_ < 0 ? std::string() : read_all(stderr_fd_); }

// Returns the number after the "field:" prefix of /proc/PID/status, such as 1234 from "VmRSS:
// 1234 kB" (stol skips the spaces and stops at " kB"); -1 if no line starts with that field.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

double cpu_seconds(pid_t pid) {
  // The scheduler's own count, to the nanosecond, summed over the live threads.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    double ns = 0;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
      // Skips the "." and ".." entries; each other entry is a thread id.
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
      double runtime_ns = 0;
      // The first number in schedstat is the time spent on the CPU, in nanoseconds.
      if (in >> runtime_ns) {
        ns += runtime_ns;
        any = true;
      }
    }
    closedir(dir);
    if (any) return ns / 1e9;
  }
  // Failing that, the clock ticks of /proc/PID/stat.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may itself hold spaces or ')', so the last ')' is
  // searched for; two characters after it, field 3, the state, begins.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream rest(stat.substr(name_end + 2));
  std::string field;
  double ticks = 0;
  // Counts fields from 3 to 15, adding only 14 (utime) and 15 (stime), in clock ticks: 250 ticks
  // at 100 ticks a second give 2.5 s.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Returns the cached status, or nullopt if the program is still running at the limit.
std::optional<int> Program::wait_exit(milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (running() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
  // One more look after the loop, so an exit that lands just as the time runs out still counts.
  running();
  return status_;
}

// Returns the window with the keyboard focus; PointerRoot, where focus follows the pointer, and no
// focus both come out as 0.
Window input_focus(Display* d) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == PointerRoot ? 0 : focus;
}

// Forks one endlessly spinning child per hardware thread, to load the machine while a test
// measures the program. At least one child is made even when hardware_concurrency reports 0.
BusyCores::BusyCores(int nice) {
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // A child that cannot take the asked niceness leaves at once with 127 and adds no load.
      if (nice != 0 && setpriority(PRIO_PROCESS, 0, nice) != 0) _exit(127);
      // volatile keeps the compiler from removing the loop.
      volatile unsigned long spins = 0;
      for (;;) spins = spins + 1;
    }
    pids_.push_back(pid);
  }
}

// Each child is killed and reaped before the next, so none is left behind as a zombie.
BusyCores::~BusyCores() {
  for (const pid_t pid : pids_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Reads _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units (4096 bytes); for 8-bit data `items`
// is the byte count. A window without the property, or with another type, gives an empty string.
std::string window_caption(Display* d, Window w) {
  const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return text;
}

// Looks only at the root's direct children, polling every 2 ms until `limit`; the do-while makes
// even a zero limit take one look. Returns 0 if nothing matched.
Window find_window(Display* d, const std::string& caption, milliseconds limit) {
  const auto until = Clock::now() + limit;
  do {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      Window found = 0;
      for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (window_caption(d, children[i]) == caption) found = children[i];
      }
      if (children != nullptr) XFree(children);
      if (found != 0) return found;
    }
    std::this_thread::sleep_for(milliseconds(2));
  } while (Clock::now() < until);
  return 0;
}

namespace {

// Windows with `caption` among `w` and its descendants, `depth` levels down.
void collect_windows(Display* d, Window w, const std::string& caption, int depth, std::vector<Window>& found) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  // A window gone between listing and querying makes XQueryTree fail; it is skipped with no error.
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attr{};
    // A window with the caption is not searched further; only windows without it are descended
    // into.
    if (window_caption(d, children[i]) == caption) {
      // Only once it is shown: before, its size and place may still change.
      if (XGetWindowAttributes(d, children[i], &attr) != 0 && attr.map_state == IsViewable) found.push_back(children[i]);
    } else if (depth > 1) {
      collect_windows(d, children[i], caption, depth - 1, found);
    }
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

// Starts over from an empty list each round, so a window seen once and then unmapped drops out.
// Returns the first `count` found, or whatever there is, perhaps none, when time runs out.
std::vector<Window> find_windows(Display* d, const std::string& caption, std::size_t count, milliseconds limit) {
  const auto until = Clock::now() + limit;
  std::vector<Window> found;
  do {
    found.clear();
    // A window manager's frame holds the window a level or two down.
    collect_windows(d, DefaultRootWindow(d), caption, 3, found);
    if (found.size() >= count) {
      found.resize(count);
      return found;
    }
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < until);
  return found;
}

// Replaces the root window's RESOURCE_MANAGER property, which Xlib clients read as their X
// resources when they open the display. XSync makes sure it is in place before a program started
// after this call opens the display.
void set_resources(Display* d, const std::string& text) {
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(d, False);
}

namespace {

// Whether the window manager frames a window mapped now, before `until`. Openbox announces itself
// before it is done starting, and a map request that comes in meanwhile can go unanswered, which
// leaves the program waiting for its window to be mapped; so the manager counts as started only
// once it has framed a window of ours.
bool frames_a_window(Display* d, Clock::time_point until) {
  // A probe window of our own, mapped until the manager answers; it is destroyed at the end either
  // way.
  const Window root = DefaultRootWindow(d);
  const Window probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  bool framed = false;
  while (!framed && Clock::now() < until) {
    XMapWindow(d, probe);
    XSync(d, False);
    // A request still unanswered after this long is taken as lost and asked again.
    const auto ask_again = std::min(until, Clock::now() + milliseconds(300));
    while (!framed && Clock::now() < ask_again) {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      XWindowAttributes attr{};
      if (XQueryTree(d, probe, &r, &parent, &children, &count) != 0) {
        if (children != nullptr) XFree(children);
        // Framed means the manager has reparented the probe into a frame, so its parent is no
        // longer the root, and the probe is viewable.
        framed = parent != root && XGetWindowAttributes(d, probe, &attr) != 0 && attr.map_state == IsViewable;
      }
      if (!framed) std::this_thread::sleep_for(milliseconds(5));
    }
    // Unmapped before the next round, so the next XMapWindow is sent as a new map request rather
    // than as a map of a window already mapped.
    if (!framed) {
      XUnmapWindow(d, probe);
      XSync(d, False);
    }
  }
  XDestroyWindow(d, probe);
  XSync(d, False);
  return framed;
}

// The window the running window manager announces itself by (_NET_SUPPORTING_WM_CHECK); 0 if none.
Window supporting_check(Display* d) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window w = 0;
  // Reads a single WINDOW value from the root; a missing property or another type leaves 0.
  if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                         &data) == Success &&
      data != nullptr && items == 1) {
    w = *reinterpret_cast<const Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return w;
}

// A session bus of this process's own, started when first asked for and ended with the process;
// the services it starts for its clients end when it does. Its address.
const std::string& session_bus_address() {
  // Started once, when first asked for, in a function-local static, and ended by its destructor
  // when the test process exits.
  struct Bus {
    Bus() {
      int fds[2];
      if (pipe(fds) != 0) throw std::runtime_error("pipe");
      pid = fork();
      if (pid == 0) {
        close(fds[0]);
        // dbus-daemon --print-address writes the bus address as one line to stdout, which this
        // pipe carries back to the parent.
        dup2(fds[1], STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        exec_or_die({"dbus-daemon", "--session", "--nofork", "--print-address"});
      }
      close(fds[1]);
      char c = 0;
      while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
      close(fds[0]);
      if (address.empty()) throw std::runtime_error("dbus-daemon did not start");
    }
    ~Bus() { end_child(pid, SIGTERM); }
    pid_t pid = -1;
    std::string address;
  };
  static const Bus bus;
  return bus.address;
}

}  // namespace

WindowManager::WindowManager(const Xvfb& x, const Manager& which, Start start)
    : WindowManager(x, which, start, false) {}

WindowManager WindowManager::replacing(const Xvfb& x, const Manager& which) {
  return WindowManager(x, which, Start::ready, true);
}

// With Start::at_once it returns right after fork. Otherwise it waits up to 10 s for the manager
// to announce itself with a window unlike `before` and to frame a probe window; on timeout it
// kills the manager and throws.
WindowManager::WindowManager(const Xvfb& x, const Manager& which, Start start, bool replaces) {
  Display* d = x.display();
  // The one it replaces still runs meanwhile, so its announcement cannot share the new one's id.
  const Window before = replaces ? supporting_check(d) : 0;
  std::vector<std::string> command = which.command;
  if (replaces) command.push_back("--replace");
  const std::string bus = which.needs_session_bus ? session_bus_address() : std::string();
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", x.display_name().c_str(), 1);
    if (!bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    // Set only in the child, before exec, so the test process's own environment is left as it was.
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus and its helpers
    silence_output();
    exec_or_die(command);
  }
  if (start == Start::at_once) return;
  // Next to a starting wineserver it may take several seconds.
  const auto until = Clock::now() + milliseconds(10000);
  while (Clock::now() < until) {
    const Window announced = supporting_check(d);
    if (announced != 0 && announced != before && frames_a_window(d, until)) return;
    std::this_thread::sleep_for(milliseconds(10));
  }
  stop(SIGKILL);
  throw std::runtime_error("the window manager did not start");
}

WindowManager::~WindowManager() {
  if (pid_ > 0) stop(SIGTERM);
}

void WindowManager::stop(int signal) {
  if (pid_ <= 0) return;
  end_child(pid_, signal);
  pid_ = -1;
}

// For a manager that ends on its own, as one replaced does; pid_ is cleared only once it has been
// reaped, so the destructor then sends nothing.
bool WindowManager::ended_within(milliseconds limit) {
  if (pid_ > 0 && !reaped_within(pid_, limit)) return false;
  pid_ = -1;
  return true;
}

// The request is not checked by its reply: the server's refusal (BadAccess) is swallowed by the
// error handler installed in the Xvfb constructor, and the event mask read back shows whether the
// redirect was granted.
bool redirect_maps(Display* d) {
  XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
  XWindowAttributes attr{};
  // Only one client may hold it: the server refuses it to a second, whose own mask then lacks it.
  return XGetWindowAttributes(d, DefaultRootWindow(d), &attr) != 0 &&
         (attr.your_event_mask & SubstructureRedirectMask) != 0;
}

std::optional<Extents> frame_extents(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<Extents> e;
  // _NET_FRAME_EXTENTS holds left, right, top and bottom; Xlib hands format-32 data back as an
  // array of long even where long is 64 bits, hence the cast to long.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data != nullptr && items == 4 && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);
    e = Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  if (data != nullptr) XFree(data);
  return e;
}

// Sent to the root window with these masks, which is how a window manager receives _NET_WM_STATE
// requests; data.l[0] is 1 to add full screen and 0 to remove it.
void ask_full_screen(Display* d, Window w, bool on) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
  e.xclient.data.l[3] = 1;  // asked by an application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

// Selects map and other structure events on the root; XSync with discard set throws away anything
// already queued, so await sees only what happens from here on.
MapWatch::MapWatch(Display* d) : d_(d) {
  XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
  XSync(d_, True);  // from here on, and nothing from before
}

MapWatch::~MapWatch() {
  XSelectInput(d_, DefaultRootWindow(d_), NoEventMask);
  XSync(d_, True);
}

// Drains the queued events first, then blocks on the connection's socket for the time left. Only
// windows whose caption is already set at MapNotify are matched; returns 0 at timeout.
Window MapWatch::await(const std::string& caption, milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    while (XPending(d_) > 0) {
      XEvent e{};
      XNextEvent(d_, &e);
      if (e.type == MapNotify && window_caption(d_, e.xmap.window) == caption) return e.xmap.window;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

// fixed_size needs both a minimum and a maximum hint; without normal hints the min/max fields keep
// Geometry's defaults. nullopt if the window is gone.
std::optional<Geometry> geometry(Display* d, Window w) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, w, &attr) == 0) return std::nullopt;
  Geometry g;
  g.width = attr.width;
  g.height = attr.height;
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(d, w, &hints, &supplied) != 0) {
    g.fixed_size = (hints.flags & PMinSize) && (hints.flags & PMaxSize);
    g.min_width = hints.min_width, g.min_height = hints.min_height;
    g.max_width = hints.max_width, g.max_height = hints.max_height;
  }
  return g;
}

// The WM_DELETE_WINDOW message a window manager's close control sends, here sent straight to the
// window; with no event mask it reaches the window's own client.
void send_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

namespace {

// The pixels of a viewable window's area, given its attributes.
std::optional<Grab> read_area(Display* d, Window w, const XWindowAttributes& attr, int x0, int y0, int width,
                              int height) {
  // Only a viewable window with the rectangle wholly inside it is read; otherwise nullopt, never a
  // partial grab.
  if (attr.map_state != IsViewable || x0 < 0 || y0 < 0 || x0 + width > attr.width || y0 + height > attr.height) {
    return std::nullopt;
  }
  XImage* image = XGetImage(d, w, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return std::nullopt;
  Grab g;
  g.width = width;
  g.height = height;
  g.rgb.resize(static_cast<std::size_t>(g.width * g.height));
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      // Masked to 24 bits so any alpha or padding byte cannot spoil comparisons with the
      // 0x00RRGGBB reference pictures. Pixels are stored row by row, at y * width + x.
      g.rgb[static_cast<std::size_t>(y * g.width + x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return g;
}

}  // namespace

std::optional<Grab> grab(Display* d, Window w) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, w, &attr) == 0) return std::nullopt;
  return read_area(d, w, attr, 0, 0, attr.width, attr.height);
}

std::optional<Grab> grab_area(Display* d, Window w, int x0, int y0, int width, int height) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, w, &attr) == 0) return std::nullopt;
  return read_area(d, w, attr, x0, y0, width, height);
}

// Decoded on the first call and cached for the process; a picture that fails to decode throws.
const std::vector<std::vector<std::uint32_t>>& reference_pictures() {
  static const auto pictures = [] {
    std::vector<std::vector<std::uint32_t>> out;
    for (const auto& stream : pictures::stored_streams()) {
      std::vector<std::uint32_t> px(pictures::width_px * pictures::height_px);
      // xrgb in memory is B, G, R, X on a little-endian machine: 0x00RRGGBB as a word.
      if (pictures::decode(stream, pictures::PixelLayout::bgrx, reinterpret_cast<std::uint8_t*>(px.data()),
                           pictures::width_px * 4) != pictures::DecodeError::none) {
        throw std::runtime_error("cannot decode " + std::string(stream.name));
      }
      // Clears the X byte so each word holds only RGB, like a masked grab.
      for (auto& p : px) p &= 0xFFFFFF;
      out.push_back(std::move(px));
    }
    return out;
  }();
  return pictures;
}

// Looks for an unscaled picture at the client area's inner corner, inside its edge.
int shown_slot(const Grab& g) { return shown_slot(g, edge_px, edge_px, 1); }

// Tries each stored picture in slot order and returns the first that matches pixel for pixel, or
// -1. Each picture pixel covers a factor x factor block: at factor 2, grab column x0 + 5 is
// compared with picture column 2. Pixels inside `left_out`, in grab coordinates, are skipped.
int shown_slot(const Grab& g, int x0, int y0, int factor, const std::optional<Box>& left_out) {
  // A grab too small to hold the scaled picture at (x0, y0) matches nothing.
  if (x0 < 0 || y0 < 0 || g.width < x0 + pictures::width_px * factor || g.height < y0 + pictures::height_px * factor) {
    return -1;
  }
  const Box out = left_out.value_or(Box{});
  const auto& refs = reference_pictures();
  for (int slot = 0; slot < pictures::count; ++slot) {
    bool same = true;
    for (int y = 0; y < pictures::height_px * factor && same; ++y) {
      const std::uint32_t* want = &refs[slot][static_cast<std::size_t>(y / factor * pictures::width_px)];
      const bool row_left_out = y + y0 >= out.y && y + y0 < out.y + out.height;
      for (int x = 0; x < pictures::width_px * factor; ++x) {
        if (row_left_out && x + x0 >= out.x && x + x0 < out.x + out.width) continue;
        if (g.at(x + x0, y + y0) != want[x / factor]) {
          same = false;
          break;
        }
      }
    }
    if (same) return slot;
  }
  return -1;
}

bool fake_key(Display* d, const std::string& keysym) {
  const KeySym sym = XStringToKeysym(keysym.c_str());
  // A key name with no keysym, or a keysym on no key of this server's keymap, gives code 0 and
  // false without sending anything.
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (code == 0) return false;
  const bool sent = XTestFakeKeyEvent(d, code, True, CurrentTime) != 0 && XTestFakeKeyEvent(d, code, False, CurrentTime) != 0;
  XFlush(d);
  return sent;
}

bool fake_motion(Display* d, int x, int y) {
  // Screen -1 means the screen the pointer is on.
  const bool sent = XTestFakeMotionEvent(d, -1, x, y, CurrentTime) != 0;
  XFlush(d);
  return sent;
}

bool fake_click(Display* d, int x, int y) {
  // Moves there first, so the press and release of button 1 land on that point; the && stops at
  // the first failure.
  const bool sent = XTestFakeMotionEvent(d, -1, x, y, CurrentTime) != 0 &&
                    XTestFakeButtonEvent(d, 1, True, CurrentTime) != 0 &&
                    XTestFakeButtonEvent(d, 1, False, CurrentTime) != 0;
  XFlush(d);
  return sent;
}

// Runs one xdotool command on this server and waits for it; true only if it exits with 0, so one
// that could not be run (127) or was killed counts as failed.
bool xdotool(const Xvfb& x, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", x.display_name().c_str(), 1);
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    exec_or_die(argv);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

XdotoolScript::XdotoolScript(const Xvfb& x, const std::string& script) {
  const int script_fd = temporary_fd();
  stderr_fd_ = temporary_fd();
  // pwrite leaves the descriptor's offset at 0, so xdotool, reading the script from stdin ("-"),
  // starts at its first line.
  if (script_fd < 0 || stderr_fd_ < 0 ||
      pwrite(script_fd, script.data(), script.size(), 0) != static_cast<ssize_t>(script.size())) {
    throw std::runtime_error("cannot write the xdotool script");
  }
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", x.display_name().c_str(), 1);
    dup2(script_fd, STDIN_FILENO);
    dup2(stderr_fd_, STDERR_FILENO);
    exec_or_die({"xdotool", "-"});
  }
  // The child has its own copy as stdin; the parent's is no longer needed.
  close(script_fd);
}

// Waits for the script to end before closing the stderr file, so no script outlives its object.
XdotoolScript::~XdotoolScript() {
  wait();
  close(stderr_fd_);
}

// Anything written on stderr counts as failure even if the exit status is 0.
bool XdotoolScript::ended_well(int wait_status) const {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0 && complaints().empty();
}

// Non-blocking: false while the script still runs; once reaped, the outcome stays cached in ok_.
bool XdotoolScript::finished() {
  if (ok_) return true;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
  ok_ = ended_well(st);
  return true;
}

// Blocks until the script ends; called after finished() has reaped it, it returns the cached
// outcome.
bool XdotoolScript::wait() {
  if (!ok_) {
    int st = 0;
    waitpid(pid_, &st, 0);
    ok_ = ended_well(st);
  }
  return *ok_;
}

std::string XdotoolScript::complaints() const { return read_all(stderr_fd_); }

// The client area's top-left corner in root coordinates, inside any frame; nullopt if the window
// cannot be translated.
std::optional<Point> client_origin(Display* d, Window w) {
  int x = 0, y = 0;
  Window child = 0;
  if (XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) == 0) return std::nullopt;
  return Point{x, y};
}

bool pass_window_over(Display* d, Window w, milliseconds stay) {
  const auto origin = client_origin(d, w);
  const auto size = geometry(d, w);
  if (!origin || !size) return false;
  constexpr unsigned long red = 0xFF0000;
  XSetWindowAttributes a{};
  // Override-redirect also keeps the cover on the exact place and size of the client area.
  a.override_redirect = True;  // no window manager moves or frames it
  a.background_pixel = red;
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), origin->x, origin->y,
                                     static_cast<unsigned>(size->width), static_cast<unsigned>(size->height), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, cover);
  XSync(d, False);
  std::this_thread::sleep_for(stay);
  // Destroying the cover exposes the window's area again, so what shows there afterwards is
  // whatever the program repaints.
  XDestroyWindow(d, cover);
  XSync(d, False);
  return true;
}

// Grabs every poll_ms, keeping a slot only when it differs from the last kept one; unrecognised
// grabs are skipped. Reads A, A, -1, B, B, A give [A, B, A].
std::vector<int> watch_slots(Display* d, Window w, milliseconds limit, int poll_ms) {
  std::vector<int> seen;
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (auto g = grab(d, w)) {
      const int slot = shown_slot(*g);
      if (slot >= 0 && (seen.empty() || seen.back() != slot)) seen.push_back(slot);
    }
    std::this_thread::sleep_for(milliseconds(poll_ms));
  }
  return seen;
}

Session::Session(const Screen& s) : x(s.width, s.height, s.server_options) {
  // Decoded before the program starts, so the first grabs are not slowed by decoding.
  reference_pictures();  // decoded before the clock starts
  if (!s.resources.empty()) set_resources(x.display(), s.resources);
  if (s.window_manager) wm.emplace(x);
  Launch how;
  how.environment = s.environment;
  program.emplace(x, how);
  // Waits up to 10 s for one viewable window with the caption; window stays 0 if none comes.
  const auto found = find_windows(x.display(), program_caption, 1, milliseconds(10000));
  window = found.empty() ? 0 : found.front();
}

}  // namespace zintara::realwindow
