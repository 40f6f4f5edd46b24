#include "window/x11_extras.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "window/platform.h"

namespace zintara::window {
namespace {

// The status of the program's every error stop.
constexpr int lost_display_status = 1;

std::atomic<bool> display_lost{false};
std::array<char, 128> lost_display_name{};  // filled in before either watch starts

[[noreturn]] void end_for_lost_display() {
  // Both watches may fire; the second waits for the first to finish its message and exit.
  if (display_lost.exchange(true)) {
    for (;;) pause();
  }
  std::fprintf(stderr, "zintara: lost the display %s: the X server has gone away\n", lost_display_name.data());
  std::_Exit(lost_display_status);
}

int on_x_io_error(Display*) { end_for_lost_display(); }

// Waits until the X connection `x_fd` hangs up (then ends the program) or `stop_fd` is readable.
void watch_for_hang_up(int x_fd, int stop_fd) {
  std::array<pollfd, 2> fds{{{x_fd, POLLRDHUP, 0}, {stop_fd, POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR: a signal for SDL's handlers
    if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) return;
    if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) end_for_lost_display();
  }
}

}  // namespace

struct X11Extras::State {
  Display* display = nullptr;
  ::Window window = 0;
  int (*sync)(Display*, Bool) = nullptr;
  int (*flush)(Display*) = nullptr;
  char* (*resource_string)(Display*) = nullptr;
  Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
  int (*get_property)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                      unsigned char**) = nullptr;
  Status (*send_event)(Display*, ::Window, Bool, long, XEvent*) = nullptr;
  Status (*get_normal_hints)(Display*, ::Window, XSizeHints*, long*) = nullptr;
  void (*set_normal_hints)(Display*, ::Window, XSizeHints*) = nullptr;
  int (*free)(void*) = nullptr;
  bool size_freed = false;  // the largest size lifted while full screen or maximised
  int fixed_w = 0, fixed_h = 0;  // the size the hints held it to before

  // Up to `count` 32-bit items of property `name` of `of`, of `type`; empty if it is not there.
  std::vector<long> property(::Window of, const char* name, Atom type, long count) const;
  std::thread hang_up_watch;
  std::array<int, 2> stop_watch{-1, -1};  // a pipe; closing its write end ends the watch
};

void X11Extras::prepare_environment() {
  set_env_default("XCOMPOSEFILE", "/dev/null");
  // Where no session bus runs, libdbus would fork a helper on every start just to find none (SDL
  // asks for the bus as it starts): say there is none. A bus that runs is named in the
  // environment or listens at $XDG_RUNTIME_DIR/bus, and then nothing is changed.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus{};
  const bool user_bus = runtime != nullptr && *runtime != 0 &&
                        stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
  if (!user_bus) set_env_default("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

std::unique_ptr<X11Extras> X11Extras::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_ClearError();
    return nullptr;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  auto s = std::make_unique<State>();
  s->display = display;
  s->window = xwindow;
  std::snprintf(lost_display_name.data(), lost_display_name.size(), "%s", DisplayString(display));
  // SDL loads Xlib itself; asking for the library again only finds the loaded one. Linking it
  // here would make it a build requirement where SDL alone suffices.
  void* xlib = SDL_LoadObject("libX11.so.6");
  auto xlib_function = [xlib](const char* name) { return xlib == nullptr ? nullptr : SDL_LoadFunction(xlib, name); };
  using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto set = reinterpret_cast<SetIOErrorHandler>(xlib_function("XSetIOErrorHandler"))) set(on_x_io_error);

  // No key releases: the program reads none, and SDL looks through the whole event queue for a
  // press to match each one, which makes a pass over thousands of queued keys take seconds.
  using GetWindowAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
  using SelectInput = int (*)(Display*, ::Window, long);
  auto get_attributes = reinterpret_cast<GetWindowAttributes>(xlib_function("XGetWindowAttributes"));
  auto select_input = reinterpret_cast<SelectInput>(xlib_function("XSelectInput"));
  XWindowAttributes attributes{};
  if (get_attributes != nullptr && select_input != nullptr && get_attributes(display, xwindow, &attributes) != 0) {
    select_input(display, xwindow, attributes.your_event_mask & ~KeyReleaseMask);
  }
  s->sync = reinterpret_cast<int (*)(Display*, Bool)>(xlib_function("XSync"));
  s->flush = reinterpret_cast<decltype(s->flush)>(xlib_function("XFlush"));
  s->resource_string = reinterpret_cast<decltype(s->resource_string)>(xlib_function("XResourceManagerString"));
  s->intern_atom = reinterpret_cast<decltype(s->intern_atom)>(xlib_function("XInternAtom"));
  s->get_property = reinterpret_cast<decltype(s->get_property)>(xlib_function("XGetWindowProperty"));
  s->send_event = reinterpret_cast<decltype(s->send_event)>(xlib_function("XSendEvent"));
  s->get_normal_hints = reinterpret_cast<decltype(s->get_normal_hints)>(xlib_function("XGetWMNormalHints"));
  s->set_normal_hints = reinterpret_cast<decltype(s->set_normal_hints)>(xlib_function("XSetWMNormalHints"));
  s->free = reinterpret_cast<decltype(s->free)>(xlib_function("XFree"));
  SDL_ClearError();  // a missing Xlib symbol is no fault: the hang-up watch still ends the program

  if (pipe2(s->stop_watch.data(), O_CLOEXEC) == 0) {
    s->hang_up_watch = std::thread(watch_for_hang_up, ConnectionNumber(display), s->stop_watch[0]);
  }
  return std::unique_ptr<X11Extras>(new X11Extras(std::move(s)));
}

X11Extras::X11Extras(std::unique_ptr<State> state) : s_(std::move(state)) {}

X11Extras::~X11Extras() {
  if (s_->hang_up_watch.joinable()) {
    close(s_->stop_watch[1]);
    s_->hang_up_watch.join();
    close(s_->stop_watch[0]);
  }
}

void X11Extras::round_trip() {
  if (s_->sync != nullptr) s_->sync(s_->display, False);
}

std::optional<std::uint32_t> X11Extras::press_time(const SDL_SysWMmsg* msg) {
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != ButtonPress) return std::nullopt;
  return static_cast<std::uint32_t>(msg->msg.x11.event.xbutton.time);
}

std::vector<long> X11Extras::State::property(::Window of, const char* name, Atom type, long count) const {
  std::vector<long> items;
  if (intern_atom == nullptr || get_property == nullptr || free == nullptr) return items;
  Atom got_type = 0;
  int format = 0;
  unsigned long got = 0, after = 0;
  unsigned char* data = nullptr;
  if (get_property(display, of, intern_atom(display, name, False), 0, count, False, type, &got_type, &format, &got,
                   &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs.
    if (got_type == type && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + got);
    }
    free(data);
  }
  return items;
}

std::optional<double> X11Extras::desktop_scale() const {
  if (auto factor = gdk_scale(std::getenv("GDK_SCALE"))) return *factor;
  // The resources as the server had them when SDL connected; no round trip.
  const char* resources = s_->resource_string != nullptr ? s_->resource_string(s_->display) : nullptr;
  if (resources == nullptr) return std::nullopt;
  if (auto dpi = xft_dpi(resources)) return *dpi / standard_dpi;
  return std::nullopt;
}

bool X11Extras::window_manager_running() const {
  const std::vector<long> check = s_->property(DefaultRootWindow(s_->display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  return !check.empty() && check[0] != 0;
}

std::optional<Frame> X11Extras::frame_extents(int wait_ms) {
  if (!window_manager_running()) return Frame{};
  if (s_->send_event == nullptr || s_->intern_atom == nullptr || s_->flush == nullptr) return std::nullopt;
  XEvent ask{};
  ask.xclient.type = ClientMessage;
  ask.xclient.window = s_->window;
  ask.xclient.message_type = s_->intern_atom(s_->display, "_NET_REQUEST_FRAME_EXTENTS", False);
  ask.xclient.format = 32;
  s_->send_event(s_->display, DefaultRootWindow(s_->display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &ask);
  s_->flush(s_->display);
  // The answer is a property on the window; looking for it costs a round trip a millisecond.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  do {
    const std::vector<long> e = s_->property(s_->window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (e.size() == 4) {
      return Frame{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]), static_cast<int>(e[3])};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

void X11Extras::let_window_manager_place() {
  if (s_->get_normal_hints == nullptr || s_->set_normal_hints == nullptr) return;
  XSizeHints hints{};
  long supplied = 0;
  if (s_->get_normal_hints(s_->display, s_->window, &hints, &supplied) == 0) return;
  hints.flags &= ~(USPosition | PPosition);
  s_->set_normal_hints(s_->display, s_->window, &hints);
}

void X11Extras::follow_window_state(const SDL_SysWMmsg* msg) {
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = msg->msg.x11.event;
  if (e.type != PropertyNotify || e.xproperty.window != s_->window || s_->intern_atom == nullptr ||
      s_->get_normal_hints == nullptr || s_->set_normal_hints == nullptr ||
      e.xproperty.atom != s_->intern_atom(s_->display, "_NET_WM_STATE", False)) {
    return;
  }
  const Atom full = s_->intern_atom(s_->display, "_NET_WM_STATE_FULLSCREEN", False);
  const Atom tall = s_->intern_atom(s_->display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom wide = s_->intern_atom(s_->display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  bool is_full = false, is_tall = false, is_wide = false;
  for (long atom : s_->property(s_->window, "_NET_WM_STATE", XA_ATOM, 32)) {
    is_full = is_full || static_cast<Atom>(atom) == full;
    is_tall = is_tall || static_cast<Atom>(atom) == tall;
    is_wide = is_wide || static_cast<Atom>(atom) == wide;
  }
  const bool enlarged = is_full || (is_tall && is_wide);
  if (enlarged == s_->size_freed) return;
  XSizeHints hints{};
  long supplied = 0;
  if (s_->get_normal_hints(s_->display, s_->window, &hints, &supplied) == 0) return;
  if (enlarged) {
    s_->fixed_w = hints.min_width;
    s_->fixed_h = hints.min_height;
    hints.flags &= ~PMaxSize;
  } else {
    hints.min_width = hints.max_width = s_->fixed_w;
    hints.min_height = hints.max_height = s_->fixed_h;
    hints.flags |= PMinSize | PMaxSize;
  }
  s_->set_normal_hints(s_->display, s_->window, &hints);
  if (s_->flush != nullptr) s_->flush(s_->display);
  s_->size_freed = enlarged;
}

}  // namespace zintara::window

// SDL asks the X server for each atom it uses with a request of its own as it starts, about 40 of
// them, and waits for each answer in turn: on a remote display that is 40 round trips, and even
// on a local one each costs a wake-up of the server. Xlib keeps the atoms it has been told, so a
// display that gets them all in one request as it opens spares SDL every one of those waits. An
// SDL that loads Xlib by itself never reaches this, and nothing changes. The names are those SDL
// 2.26 asks for and those this file uses; one no longer asked for costs only its share of the
// one request.
namespace zintara::window {
namespace {

constexpr std::array atom_names{
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FOCUSED", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON",
    "_NET_WM_PING", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
    "_SDL_WAKEUP", "UTF8_STRING", "PRIMARY", "XdndEnter", "XdndPosition", "XdndStatus", "XdndTypeList",
    "XdndActionCopy", "XdndDrop", "XdndFinished", "XdndSelection", "XKLAVIER_STATE", "_NET_SUPPORTING_WM_CHECK",
    "EDID", "_NET_WM_WINDOW_TYPE_NORMAL", "STRING", "XdndAware", "_NET_WORKAREA", "_NET_REQUEST_FRAME_EXTENTS"};
}  // namespace

std::span<const char* const> atoms_asked_at_open() { return atom_names; }

}  // namespace zintara::window

extern "C" Display* XOpenDisplay(const char* name) {
  using Open = Display* (*)(const char*);
  using Intern = Status (*)(Display*, char**, int, Bool, Atom*);
  static const auto xlib_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  static const auto intern = reinterpret_cast<Intern>(dlsym(RTLD_DEFAULT, "XInternAtoms"));
  if (xlib_open == nullptr) return nullptr;
  Display* display = xlib_open(name);
  if (display == nullptr || intern == nullptr) return display;
  const std::span<const char* const> names = zintara::window::atoms_asked_at_open();
  std::vector<Atom> atoms(names.size());
  intern(display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, atoms.data());
  return display;
}
