// The real clock: one count is 100 ns of the monotonic clock. Owns no thread and no timer.
#pragma once

#include <cstdint>

#include "anim/window_port.h"

namespace zintara::anim {

inline constexpr std::int64_t count_ns = 100;
// Sleeping ends this long before the deadline; the rest is spun, so pauses stay accurate.
inline constexpr std::int64_t spin_margin_ns = 100'000;

class SteadyClock final : public Clock {
 public:
  SteadyClock();  // sets this thread's timer slack to 1 ns so sleeps end when asked
  // Waits until an absolute deadline `counts` counts from now; no CPU spent but the last margin.
  void wait_counts(std::int64_t counts) override;
};

}  // namespace zintara::anim
