#include "window/x11_extras.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
  int (*sync)(Display*, Bool) = nullptr;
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

}  // namespace zintara::window
