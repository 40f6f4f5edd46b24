#include "window/x11/show_guard.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "anim/units.h"
#include "window/platform.h"
#include "window/x11/xlib.h"

namespace zintara::window {

struct ShowGuard::Watch {
  std::string display_name;
  ::Window window = 0;

  std::mutex m;
  std::condition_variable changed;
  bool shown = false;
  std::thread thread;

  // Waits until the window is shown; asks again while it is not mapped, and ends the program
  // once show_limit_ms have passed.
  void run();
  // Whether the window is shown within `ms`.
  bool shown_within(std::int64_t ms) {
    std::unique_lock lock(m);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return shown; });
  }
  [[noreturn]] void give_up(int asked) const {
    end_process_now(anim::exit_status_error, [&] {
      std::fprintf(stderr,
                   "zintara: the window never came up on the display %s: the window manager did not map it within "
                   "%lld s (asked %d times)\n",
                   display_name.c_str(), static_cast<long long>(show_limit_ms / 1000), asked);
    });
  }
};

void ShowGuard::Watch::run() {
  using Clock = std::chrono::steady_clock;
  const auto limit = Clock::now() + std::chrono::milliseconds(show_limit_ms);
  // Nearly always the window is up long before anything is asked again, and no connection is made.
  if (shown_within(show_ask_again_ms)) return;
  // A connection of this thread's own: SDL's is busy waiting for the window, on the other thread.
  // Any client may ask for a window to be mapped, and SDL's connection hears the answer.
  // A missing Xlib function leaves only the time limit.
  const x11::Xlib& x = x11::xlib();
  Display* own = x.open_display != nullptr ? x.open_display(display_name.c_str()) : nullptr;
  int asked = 1;
  for (;;) {
    XWindowAttributes attributes{};
    if (own != nullptr && x.get_window_attributes != nullptr && x.map_raised != nullptr && x.flush != nullptr &&
        x.get_window_attributes(own, window, &attributes) != 0 && attributes.map_state == IsUnmapped) {
      x.map_raised(own, window);
      x.flush(own);
      ++asked;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0) give_up(asked);
    if (shown_within(std::min<std::int64_t>(left, show_ask_again_ms))) break;
  }
  if (own != nullptr && x.close_display != nullptr) x.close_display(own);
}

ShowGuard::ShowGuard(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_ClearError();  // not on X11: SDL's showing there does not wait on a window manager
    return;
  }
  w_ = std::make_unique<Watch>();
  w_->display_name = DisplayString(info.info.x11.display);
  w_->window = info.info.x11.window;
  w_->thread = std::thread(&Watch::run, w_.get());
}

ShowGuard::~ShowGuard() {
  if (w_ == nullptr) return;
  {
    std::lock_guard lock(w_->m);
    w_->shown = true;
  }
  w_->changed.notify_all();
  w_->thread.join();
}

}  // namespace zintara::window
