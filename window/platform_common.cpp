// The part of the platform seam that is the same on every system.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "window/platform.h"

namespace zintara::window {

void end_process_now(int status, const std::function<void()>& say_why) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  say_why();
  std::_Exit(status);
}

}  // namespace zintara::window
