// The real clock: one count is 100 ns of the monotonic clock. Owns no thread and no timer.
#pragma once

#include <cstdint>

#include "anim/window_port.h"

namespace zintara::anim {

inline constexpr std::int64_t count_ns = 100;

class SteadyClock final : public Clock {
 public:
  SteadyClock();  // sets this thread's timer slack to 1 ns so sleeps end when asked
  std::int64_t now_counts() override;
  // Sleeps to the absolute deadline; wakes late by the timer's slack at most, never early, and
  // spends no CPU meanwhile.
  void wait_until(std::int64_t deadline_counts) override;
};

}  // namespace zintara::anim
