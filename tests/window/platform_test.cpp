// The platform's clock: waits to absolute deadlines, never waking before one.
#include <gtest/gtest.h>

#include "window/platform.h"

namespace zintara::window {
namespace {

TEST(SteadyClock, WaitsNeverEndBeforeTheirDeadline) {
  SteadyClock clock;
  struct Row {
    const char* what;
    std::int64_t from_now_counts;
  };
  // Offsets are in clock counts, which the labels put at 0.1 ms per 1000. A deadline already past,
  // or now, must return with the clock at or beyond it.
  const Row rows[] = {{"a deadline already past", -5000}, {"now", 0}, {"one count", 1},
                      {"0.1 ms", 1000},                   {"2 ms", 20000}};
  for (const Row& r : rows) {
    const std::int64_t deadline = clock.now_counts() + r.from_now_counts;
    clock.wait_until(deadline);
    EXPECT_GE(clock.now_counts(), deadline) << r.what;
  }
  // Two readings taken back to back must never decrease.
  const std::int64_t a = clock.now_counts(), b = clock.now_counts();
  EXPECT_LE(a, b) << "the clock went back";
}

}  // namespace
}  // namespace zintara::window
