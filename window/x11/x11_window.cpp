#include "window/x11/x11_window.h"

#include <SDL_syswm.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "window/platform.h"
#include "window/x11/x11_state.h"

namespace zintara::window {

namespace {

// Whether SDL will take X11: the driver asked for first, or, with none asked for, the one it tries
// first, which it keeps when DISPLAY names a display.
bool x11_expected() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != 0) return std::string_view(asked) == "x11" || std::string_view(asked).starts_with("x11,");
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

}  // namespace

void X11Window::prepare_environment() {
  // Only Xlib's table: Wayland's keyboard reads the same variable, and reports an empty file as
  // an error.
  if (x11_expected()) set_env_default("XCOMPOSEFILE", "/dev/null");
  // Where no session bus runs, libdbus would fork a helper on every start just to find none (SDL
  // asks for the bus as it starts): say there is none. A bus that runs is named in the
  // environment or listens at $XDG_RUNTIME_DIR/bus, and then nothing is changed.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus{};
  const bool user_bus = runtime != nullptr && *runtime != 0 &&
                        stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
  if (!user_bus) set_env_default("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

std::unique_ptr<X11Window> X11Window::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_ClearError();
    return nullptr;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  auto s = std::make_unique<State>();
  s->display = info.info.x11.display;
  s->window = info.info.x11.window;
  const x11::Xlib& x = x11::xlib();
  // No key releases: the program reads none, and SDL looks through the whole event queue for a
  // press to match each one, which makes a pass over thousands of queued keys take seconds.
  XWindowAttributes attributes{};
  if (x.get_window_attributes != nullptr && x.select_input != nullptr &&
      x.get_window_attributes(s->display, s->window, &attributes) != 0) {
    x.select_input(s->display, s->window, attributes.your_event_mask & ~KeyReleaseMask);
  }
  s->loss_watch.emplace(s->display);
  return std::unique_ptr<X11Window>(new X11Window(std::move(s)));
}

X11Window::X11Window(std::unique_ptr<State> state) : s_(std::move(state)) {}
X11Window::~X11Window() = default;

void X11Window::round_trip() {
  if (x11::xlib().sync != nullptr) x11::xlib().sync(s_->display, False);
}

std::optional<std::uint32_t> X11Window::press_time(const SDL_SysWMmsg* msg) {
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != ButtonPress) return std::nullopt;
  return static_cast<std::uint32_t>(msg->msg.x11.event.xbutton.time);
}

}  // namespace zintara::window
