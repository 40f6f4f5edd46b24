/*
 * Reads the monotonic clock in 100 ns counts and sleeps until absolute deadlines on it. The
 * constructor lowers the calling thread's timer slack, so later sleeps on that thread end close to
 * their deadline.
 */
#include "anim/steady_clock.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace zintara::anim {
namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;

}  // namespace

SteadyClock::SteadyClock() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

std::int64_t SteadyClock::now_counts() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncating division: 2 s and 150 ns gives 2000000150 / 100 = 20000001 counts.
  return (ts.tv_sec * ns_per_s + ts.tv_nsec) / count_ns;
}

void SteadyClock::wait_until(std::int64_t deadline_counts) {
  // Far beyond any run; only keeps the conversion to nanoseconds defined.
  constexpr std::int64_t latest_counts = INT64_MAX / count_ns;
  if (deadline_counts > latest_counts) deadline_counts = latest_counts;
  const std::int64_t deadline_ns = deadline_counts * count_ns;
  const timespec at{static_cast<time_t>(deadline_ns / ns_per_s), static_cast<long>(deadline_ns % ns_per_s)};
  // A signal cutting the sleep short returns EINTR. Sleeping again toward the same absolute time
  // loses no time.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace zintara::anim
