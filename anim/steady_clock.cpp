#include "anim/steady_clock.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace zintara::anim {
namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * ns_per_s + ts.tv_nsec;
}

}  // namespace

SteadyClock::SteadyClock() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void SteadyClock::wait_counts(std::int64_t counts) {
  if (counts <= 0) return;
  const std::int64_t deadline = now_ns() + counts * count_ns;
  const std::int64_t wake = deadline - spin_margin_ns;
  if (wake > now_ns()) {
    const timespec at{static_cast<time_t>(wake / ns_per_s), static_cast<long>(wake % ns_per_s)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  while (now_ns() < deadline) {
  }
}

}  // namespace zintara::anim
