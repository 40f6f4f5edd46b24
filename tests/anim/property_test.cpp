// Long random sequences of every event through the real loop, with the invariants of
// loop_properties.h checked at every tick; and the one input that may stop it with an error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "loop_properties.h"

namespace zintara::anim {
namespace {

using testing::Event;
using testing::play;
using testing::RunResult;

constexpr std::uint64_t first_seed = 20240601;
constexpr int run_count = 300;
constexpr int events_per_run = 8000;
// Seeds are reproducible: ZINTARA_LOOP_SEED=<seed> replays just that one.
constexpr const char* seed_variable = "ZINTARA_LOOP_SEED";

// mt19937_64's output is fixed by the standard; the mapping to ranges is done here, not by a
// library distribution, so a seed means the same sequence everywhere.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  std::mt19937_64 engine_;
};

// What a window can deliver: mostly over the picture, often a drag just beyond it, sometimes a
// drag far out to the 16-bit limits of the display's coordinates, both signs.
int pixel(Dice& dice, int interior_px) {
  constexpr int farthest_px = 65535;
  const int pick = dice.below(10);
  if (pick < 6) return dice.below(interior_px);
  if (pick < 8) return dice.between(-2000, interior_px + 2000);
  if (pick < 9) return dice.between(-farthest_px, farthest_px);
  return dice.below(2) == 0 ? -farthest_px : farthest_px;
}

// Per million events: keys 350000, moves 300000, clicks 70000, Esc 44 and double clicks 44, the
// rest ticks; so about half the runs end by a quit and half play to the end.
Event random_event(Dice& dice) {
  static constexpr char commands[] = {'-', '+', ',', '/', '*', '.', ' '};
  const int pick = dice.below(1000000);
  if (pick < 44) return {Event::key, key_escape};
  if (pick < 88) return {Event::double_click};
  // Three keys in five a command character, else any other 8-bit code.
  if (pick < 350000) {
    int code = commands[dice.below(static_cast<int>(sizeof commands))];
    if (dice.below(5) >= 3) {
      do code = dice.below(256);
      while (code == key_escape);
    }
    return {Event::key, static_cast<std::int16_t>(code)};
  }
  if (pick < 650000) return {Event::move, 0, pixel(dice, window::interior_width_px), pixel(dice, window::interior_height_px)};
  if (pick < 720000) return {Event::click};
  return {Event::tick};
}

std::vector<Event> random_run(std::uint64_t seed) {
  Dice dice(seed);
  std::vector<Event> events;
  events.reserve(events_per_run);
  for (int i = 0; i < events_per_run; ++i) events.push_back(random_event(dice));
  return events;
}

TEST(RandomInput, EveryTickKeepsTheLoopsInvariantsAndEveryQuitEndsTheRun) {
  std::vector<std::uint64_t> seeds;
  if (const char* chosen = std::getenv(seed_variable)) {
    seeds.push_back(std::strtoull(chosen, nullptr, 10));
  } else {
    for (int r = 0; r < run_count; ++r) seeds.push_back(first_seed + static_cast<std::uint64_t>(r));
  }
  int quits = 0;
  long ticks = 0;
  for (const std::uint64_t seed : seeds) {
    const RunResult r = play(random_run(seed));
    ASSERT_TRUE(r.violation.empty()) << "seed " << seed << ": " << r.violation << "\n  replay with " << seed_variable
                                     << "=" << seed;
    quits += r.quit ? 1 : 0;
    ticks += r.ticks;
  }
  std::printf("%d runs, %d quit, %ld ticks\n", static_cast<int>(seeds.size()), quits, ticks);
  // The mix must reach both ends: runs that quit and runs that play to the end, and many ticks.
  if (seeds.size() > 1) {
    EXPECT_GT(quits, run_count / 4) << "too few runs ended by a quit to test it";
    EXPECT_LT(quits, run_count * 3 / 4) << "too few runs played to the end";
    EXPECT_GT(ticks, 100L * run_count) << "too few ticks";
  }
}

// The speed-mode product is stored in single precision; only a product beyond its range, or no
// number at all, stops the program. No window coordinates come near (see loop_properties.h).
TEST(Pointer, OnlyAProductBeyondSinglePrecisionIsAnErrorStop) {
  constexpr float big = std::numeric_limits<float>::max();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const window::SurfacePoint far = window::to_surface_units(65535, 65535);
  const window::SurfacePoint far_back = window::to_surface_units(-65535, -65535);
  struct Row {
    const char* what;
    int nm;  // pointer mode
    float x, y;
    bool stops;
  };
  const Row rows[] = {
      {"farthest pixel a display reports", 0, far.x, far.y, false},
      {"farthest pixel, both negative", 0, far_back.x, far_back.y, false},
      {"product just inside the range", 0, 1.0f, big / 30.0f, false},
      {"product twice the range", 0, 2.0f, big / 30.0f, true},
      {"negative product beyond the range", 0, -2.0f, big / 30.0f, true},
      {"both huge", 0, 3e19f, 3e19f, true},
      {"infinite coordinate", 0, inf, 1.0f, true},
      {"zero times infinity", 0, 0.0f, inf, true},
      {"not a number", 0, nan, 1.0f, true},
      {"scrub mode forms no product", 1, 3e19f, 3e19f, false},
  };
  for (const Row& r : rows) {
    testing::FakePorts ports;
    Form form(ports, ports);
    form.nm = r.nm;
    bool stopped = false;
    try {
      form.Picture1_MouseMove(0, 0, r.x, r.y);
    } catch (const ErrorStop&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, r.stops) << r.what << ": x " << r.x << ", y " << r.y;
    if (!stopped) {
      EXPECT_TRUE(std::isfinite(form.k)) << r.what << ": k " << form.k;
    }
  }
}

}  // namespace
}  // namespace zintara::anim
