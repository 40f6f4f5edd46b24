// X11 only: showing the window never hangs. SDL's showing waits until the X server says the window
// is mapped, and a window manager that is still starting can drop the request to map it, so the
// wait would last for ever; while SDL waits, this asks again, and after show_limit_ms without the
// window ends the program with an error that names the display. Where SDL has no X11, none.cpp
// stands in and does nothing.
// Owns: the thread that watches the showing and, once it asks again, its own connection to the
// X server. Does not own: the window or SDL's connection.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace zintara::window {

// How long the window may take to come up before the program gives up.
inline constexpr std::int64_t show_limit_ms = 10'000;
// How long an unanswered request to map the window waits before it is asked again.
inline constexpr std::int64_t show_ask_again_ms = 250;

class ShowGuard {
 public:
  // Watches `window` from now until this guard goes; nothing where the window is not on X11.
  explicit ShowGuard(SDL_Window* window);
  // The window is shown: ends the watch.
  ~ShowGuard();
  ShowGuard(const ShowGuard&) = delete;
  ShowGuard& operator=(const ShowGuard&) = delete;

 private:
  struct Watch;
  std::unique_ptr<Watch> w_;
};

}  // namespace zintara::window
