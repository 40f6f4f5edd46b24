// The loop as it runs for real, running ticks nobody can see many at a time, against the same
// loop made to run every tick one by one: with input arriving at random times, at random paces and
// refresh rates, the state after every handled event and every paint must be the same in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loop_properties.h"
#include "timed_ports.h"

namespace zintara::anim::testing {
void PrintTo(const Painted& p, std::ostream* out) { *out << "slot " << p.slot << " at " << p.at; }
}  // namespace zintara::anim::testing

namespace zintara::anim {
namespace {

using testing::Arrival;
using testing::Event;
using testing::Painted;
using testing::RunOver;
using Ports = testing::TimedPorts<Event>;

constexpr std::int64_t startup_pause = startup_outer_counts * startup_inner_counts;
constexpr std::int64_t refresh_60hz = 166'667;

// What a handler left behind, and when: the time, the ticks run so far and the whole state.
struct Handled {
  std::int64_t at = 0, ticks = 0;
  int event = 0;
  float k = 0, yyy = 0;
  int l = 0, m = 0, mm = 0, n = 0, GH = 0, nm = 0, n1 = 0, mm1 = 0, m1 = 0;
  bool quit = false;
  bool operator==(const Handled&) const = default;
};

std::string describe(const Handled& h) {
  std::ostringstream out;
  out << "event " << h.event << " at " << h.at << " after " << h.ticks << " ticks: k " << h.k << " l " << h.l << " m "
      << h.m << " mm " << h.mm << " n " << h.n << " GH " << h.GH << " nm " << h.nm << " yyy " << h.yyy
      << (h.quit ? " quit" : "");
  return out.str();
}

struct Played {
  std::vector<Handled> handled;
  std::vector<Painted> paints;
  long waits = 0;
  std::int64_t ticks = 0;
  bool quit = false;
};

Played play(const std::vector<Arrival<Event>>& arrivals, bool lockstep, std::int64_t refresh, std::int64_t end_at) {
  Ports ports(lockstep, refresh, end_at);
  ports.arrivals = arrivals;
  Form form(ports, ports);
  Played out;
  int index = 0;
  auto record = [&](bool quit) {
    out.handled.push_back({ports.now, form.ticks_run(), index, form.k, form.yyy, form.l, form.m, form.mm, form.n,
                           form.GH, form.nm, form.n1, form.mm1, form.m1, quit});
  };
  ports.deliver = [&](const Event& e) {
    ++index;
    try {
      switch (e.kind) {
        case Event::key: form.Picture1_KeyPress(e.key_code); break;
        case Event::click: form.Picture1_Click(); break;
        case Event::double_click: form.Picture1_DblClick(); break;
        case Event::move: {
          const window::SurfacePoint p = window::to_surface_units(e.px, e.py);
          form.Picture1_MouseMove(0, 0, p.x, p.y);
          break;
        }
        case Event::tick: break;
      }
    } catch (const QuitRequested&) {
      record(true);
      throw;
    }
    record(false);
  };
  try {
    form.Form_Activate();
  } catch (const RunOver&) {
  } catch (const QuitRequested&) {
    out.quit = true;
  }
  out.paints = ports.paints;
  out.waits = ports.waits;
  out.ticks = form.ticks_run();
  return out;
}

// Where two runs first part, for the failure message.
template <typename T, typename Show>
std::string first_difference(const std::vector<T>& want, const std::vector<T>& got, Show show) {
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    if (i >= want.size()) return "extra in the stepped run: " + show(got[i]);
    if (i >= got.size()) return "missing from the stepped run: " + show(want[i]);
    if (!(want[i] == got[i])) return "tick by tick: " + show(want[i]) + "\n    stepped:      " + show(got[i]);
  }
  return {};
}

std::string describe_paint(const Painted& p) { return "slot " + std::to_string(p.slot) + " at " + std::to_string(p.at); }

// Printed by the test framework when runs differ.
void PrintTo(const Handled& h, std::ostream* out) { *out << describe(h); }

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(n)); }
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + below(hi - lo + 1); }
  template <typename T, std::size_t N>
  T pick(const T (&from)[N]) {
    return from[below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

// Pointer positions for every kind of pace: the top-left corner (k 0 and tiny), over the picture,
// and left of or above it (a drag: k negative).
Event random_event(Dice& dice) {
  static constexpr char keys[] = {'+', '+', ',', '-', '-', '*', '.', '/', ' ', 'a'};
  const std::int64_t roll = dice.below(1000);
  if (roll < 4) return {Event::key, key_escape};
  if (roll < 7) return {Event::double_click};
  if (roll < 400) return {Event::key, static_cast<std::int16_t>(dice.pick(keys))};
  if (roll < 480) return {Event::click};
  Event move{Event::move};
  switch (dice.below(4)) {
    case 0: move.px = static_cast<int>(dice.below(4)), move.py = static_cast<int>(dice.below(4)); break;
    case 1: move.px = static_cast<int>(dice.below(900)), move.py = static_cast<int>(dice.below(600)); break;
    case 2: move.px = static_cast<int>(dice.between(-300, -1)), move.py = static_cast<int>(dice.below(600)); break;
    default: move.px = static_cast<int>(dice.below(40)), move.py = static_cast<int>(dice.below(40)); break;
  }
  return move;
}

struct Scenario {
  std::vector<Arrival<Event>> arrivals;
  std::int64_t refresh = refresh_60hz;
  std::int64_t end_at = 0;
};

// Some input during the start-up pause, the rest after it; now and then several events at one
// time or a few counts apart, so that arrivals meet tick ends exactly.
Scenario random_scenario(std::uint64_t seed) {
  static constexpr std::int64_t refreshes[] = {refresh_60hz, 100'000, 16'667, 1'000, 7, 1};
  Dice dice(seed);
  Scenario s;
  s.refresh = dice.pick(refreshes);
  // The first tick after the pause runs at the start-up pace; then up to two more of its length.
  s.end_at = startup_pause + 1'000'001 * dice.between(1, 3) + dice.between(50'000, 600'000);
  const std::int64_t count = dice.below(40);
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t at = dice.below(8) == 0 ? dice.below(startup_pause + 2) : dice.between(startup_pause, s.end_at);
    if (i > 0 && dice.below(4) == 0) at = s.arrivals.back().at + dice.below(4);
    s.arrivals.push_back({at, random_event(dice)});
  }
  std::stable_sort(s.arrivals.begin(), s.arrivals.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return s;
}

TEST(SteppedLoop, EqualsTheLoopRunTickByTickForRandomInputPacesAndRefreshRates) {
  constexpr std::uint64_t first_seed = 20261213;
  constexpr int runs = 150;
  long stepped_waits = 0, lockstep_waits = 0;
  std::int64_t ticks = 0;
  int quits = 0;
  for (int r = 0; r < runs; ++r) {
    const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(r);
    const Scenario s = random_scenario(seed);
    const Played want = play(s.arrivals, true, s.refresh, s.end_at);
    const Played got = play(s.arrivals, false, s.refresh, s.end_at);
    ASSERT_EQ(got.handled, want.handled) << "seed " << seed << ", refresh " << s.refresh << "\n    "
                                         << first_difference(want.handled, got.handled, describe);
    ASSERT_EQ(got.paints, want.paints) << "seed " << seed << ", refresh " << s.refresh << "\n    "
                                       << first_difference(want.paints, got.paints, describe_paint);
    EXPECT_EQ(got.quit, want.quit) << "seed " << seed;
    for (std::size_t i = 1; i < got.paints.size(); ++i) {
      ASSERT_GE(got.paints[i].at - got.paints[i - 1].at, s.refresh) << "seed " << seed << ": two paints in one refresh";
    }
    // Refresh rates of a few counts make the stepped loop wake as often; count the real ones.
    if (s.refresh >= 16'667) {
      stepped_waits += got.waits;
      lockstep_waits += want.waits;
    }
    ticks += want.ticks;
    quits += want.quit ? 1 : 0;
  }
  std::printf("%d runs, %d quit, %lld ticks; at display refresh rates the loop slept %ld times tick by tick, %ld times "
              "stepped\n", runs, quits,
              static_cast<long long>(ticks), lockstep_waits, stepped_waits);
  // The mix must reach far: many ticks, some quits, and far fewer wake-ups when stepped.
  EXPECT_GT(ticks, 1'000'000);
  EXPECT_GT(quits, 0);
  EXPECT_LT(stepped_waits * 20, lockstep_waits);
}

// With the pointer at the top-left corner a tick lasts one count: ten million ticks a second,
// which the loop must count in full while it wakes only to paint, once a refresh.
TEST(SteppedLoop, TicksNobodySeesCostNothingEach) {
  constexpr std::int64_t second = 10'000'000;
  const std::int64_t moved_at = startup_pause + 5;
  const std::vector<Arrival<Event>> arrivals = {{moved_at, {Event::move, 0, 0, 0}}};
  const Played run = play(arrivals, false, refresh_60hz, moved_at + 2 * second);
  ASSERT_EQ(run.handled.size(), 1u);
  const std::int64_t after_move = run.ticks - run.handled[0].ticks;
  const std::int64_t counts_after_move = moved_at + 2 * second - run.handled[0].at;
  // Ticks are counted when the loop next wakes, so the last refresh's may not be counted yet.
  EXPECT_GE(after_move, counts_after_move - refresh_60hz - 2);
  EXPECT_LE(after_move, counts_after_move + 2);
  EXPECT_GT(after_move, second);
  EXPECT_GE(run.paints.size(), 2 * 55u);
  EXPECT_LE(run.paints.size(), 2 * 61u);
  EXPECT_LE(run.waits, 2 * 2 * 61 + 10) << "woke more often than the paints need";
}

// Standing still, the loop sleeps until input comes; the input is then handled at the end of the
// tick it arrived in, as tick by tick.
TEST(SteppedLoop, StandingStillSleepsUntilInput) {
  const std::int64_t t0 = startup_pause;
  const std::vector<Arrival<Event>> arrivals = {
      {t0 + 100, {Event::move, 0, 450, 300}},    // k 2616.1: ticks of 2617 counts
      {t0 + 20'000, {Event::key, '*'}},          // stop
      {t0 + 50'000'000, {Event::key, '+'}},      // five seconds later
  };
  const std::int64_t end_at = t0 + 50'100'000;
  const Played want = play(arrivals, true, refresh_60hz, end_at);
  const Played got = play(arrivals, false, refresh_60hz, end_at);
  ASSERT_EQ(got.handled, want.handled) << first_difference(want.handled, got.handled, describe);
  ASSERT_EQ(got.paints, want.paints) << first_difference(want.paints, got.paints, describe_paint);
  ASSERT_EQ(got.handled.size(), 3u);
  const std::int64_t tick = 2617;
  EXPECT_EQ((got.handled[2].at - (t0 + 1'000'001)) % tick, 0) << "handled off the tick ends";
  EXPECT_LT(got.handled[2].at - (t0 + 50'000'000), tick) << "handled later than the end of its tick";
  EXPECT_LE(got.waits, 40) << "woke while standing still";
}

}  // namespace
}  // namespace zintara::anim

