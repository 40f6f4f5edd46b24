// The page's clock: one count is 100 ns of the page's monotonic time (performance.now()).
// A wait hands the browser its turn until the deadline; nothing else runs in wasm meanwhile.
#pragma once

#include <cstdint>

#include "anim/window_port.h"

namespace zintara::web {

class WebClock final : public anim::Clock {
 public:
  // From now until the first wait, the clock stands at the moment the page showed the title
  // picture (before the program had loaded): the start-up pass, and its pause, count from there.
  void start_from_title();
  std::int64_t now_counts() override;
  // Sleeps through the browser's timers, whole milliseconds at a time, and checks again on waking,
  // so it never returns before the deadline; input meanwhile is only queued by the page.
  void wait_until(std::int64_t deadline_counts) override;

 private:
  bool held_ = false;
  std::int64_t held_counts_ = 0;
};

}  // namespace zintara::web
