// The page's clock: one count is 100 ns of the page's monotonic time (performance.now()).
// A wait hands the browser its turn until the deadline; nothing else runs in wasm meanwhile.
#pragma once

#include <cstdint>

#include "anim/window_port.h"

namespace zintara::web {

class WebClock final : public anim::Clock {
 public:
  std::int64_t now_counts() override;
  // Sleeps through the browser's timers, whole milliseconds at a time, and checks again on waking,
  // so it never returns before the deadline; input meanwhile is only queued by the page.
  void wait_until(std::int64_t deadline_counts) override;
};

}  // namespace zintara::web
