// The program in a desktop as it really goes: started in the same instant as its window manager,
// as a session's autostart starts both; the window manager replaced, restarted, or stopped and
// started again, with and without a compositor; and every core kept busy by other work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "slot_sequences.h"
#include "x_session.h"

namespace zintara::realwindow {
namespace {

// The window comes up within this, or the program says why and ends.
constexpr milliseconds show_limit{10000};
// Room for the program's own give-up to be seen from outside.
constexpr milliseconds show_limit_margin{3000};
// A session's autostart starts the program this long after the window manager, at most.
constexpr int start_spread_ms = 40;
constexpr int default_starts = 20;
// After a change of window manager, how long the window may take to be back.
constexpr milliseconds back_limit{5000};
constexpr milliseconds key_answer_limit{1000};
constexpr int frame_count = 18;
// The start-up pace watched over this many ticks, with both cores busy, and how near it must be.
constexpr int busy_pace_ticks = 50;
constexpr double busy_pace_tolerance = 0.02;
constexpr milliseconds key_gap{250};

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v == nullptr || *v == 0 ? fallback : std::atoi(v);
}

// The slot on screen now; -1 if the window shows none of the pictures.
int slot_now(Display* d, Window w) {
  const auto g = grab(d, w);
  return g ? shown_slot(*g) : -1;
}

// Waits until the window shows a slot for which `wanted` holds; that slot, or -1.
int wait_for_slot(Display* d, Window w, const std::function<bool(int)>& wanted, milliseconds limit) {
  const auto until = Clock::now() + limit;
  do {
    if (const int s = slot_now(d, w); s >= 0 && wanted(s)) return s;
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < until);
  return -1;
}

// The program's window, shown (viewable, also inside a frame), or 0 if it is not within `limit`.
Window shown_window(Display* d, milliseconds limit) {
  const auto found = find_windows(d, program_caption, 1, limit);
  return found.empty() ? 0 : found.front();
}

// Gives the window the keyboard focus as a user would, by clicking its title bar, unless it has
// it already: a window manager started anew need not give it back. False if it has no title bar.
bool focus_by_title_bar(const Xvfb& x, Window w) {
  Display* d = x.display();
  if (input_focus(d) == w) return true;
  const auto origin = client_origin(d, w);
  const auto frame = frame_extents(d, w);
  if (!origin || !frame || frame->top <= 0) return false;
  const bool clicked = fake_click(d, origin->x + 200, origin->y - frame->top / 2);
  // Back off the window, so the cycle plays on at the start-up pace.
  return clicked && xdotool(x, {"mousemove", "1279", "1023"});
}

// --- Started beside a starting window manager -------------------------------------------------

struct StartCase {
  const char* name;
  const Manager* manager;
};

const StartCase start_cases[] = {
    {"openbox", &openbox},
    {"xfwm4_compositing", &xfwm4_compositing},
};

class StartsBesideTheWindowManager : public ::testing::TestWithParam<StartCase> {};

// Each start gets a fresh server, the window manager and the program started together; each must
// end in the window on screen showing the title. ZINTARA_STARTS sets how many (200 by hand).
TEST_P(StartsBesideTheWindowManager, EveryStartEndsInTheWindowShowingTheTitle) {
  const StartCase& row = GetParam();
  const int starts = env_int("ZINTARA_STARTS", default_starts);
  reference_pictures();  // decoded before the clocks start
  std::mt19937 random(std::random_device{}());
  int shown = 0;
  std::vector<std::string> failures;
  for (int i = 0; i < starts; ++i) {
    const int after_ms = std::uniform_int_distribution<int>(0, start_spread_ms - 1)(random);
    Xvfb x;
    WindowManager wm(x, *row.manager, WindowManager::Start::at_once);
    std::this_thread::sleep_for(milliseconds(after_ms));
    Launch how;
    how.keep_stderr = true;
    Program program(x, how);
    const Window w = shown_window(x.display(), show_limit);
    const bool title = w != 0 && wait_for_slot(x.display(), w, [](int s) { return s == title_slot; },
                                               milliseconds(2000)) == title_slot;
    if (title) {
      ++shown;
    } else {
      const auto status = program.wait_exit(milliseconds(0));
      failures.push_back("start " + std::to_string(i) + " (" + std::to_string(after_ms) + " ms after the manager): " +
                         (w == 0 ? "no window" : "no title") + ", " +
                         (status ? "ended with " + std::to_string(*status) + ": " + program.error_output()
                                 : std::string("still running")));
    }
  }
  std::printf("%s: %d of %d starts showed the window\n", row.name, shown, starts);
  RecordProperty("shown", shown);
  EXPECT_EQ(shown, starts) << [&] {
    std::string all;
    for (const auto& f : failures) all += f + "\n";
    return all;
  }();
}

INSTANTIATE_TEST_SUITE_P(Managers, StartsBesideTheWindowManager, ::testing::ValuesIn(start_cases),
                         case_name<StartCase>);

// A window manager that takes every map request and answers none: the program gives up on its
// window and says so, naming the display, instead of waiting for ever.
TEST(NoWindowEver, EndsTheProgramWithAnErrorNamingTheDisplay) {
  Xvfb x;
  ASSERT_TRUE(redirect_maps(x.display()));
  Launch how;
  how.keep_stderr = true;
  Program program(x, how);
  const auto status = program.wait_exit(show_limit + show_limit_margin);
  ASSERT_TRUE(status.has_value()) << "still running " << (show_limit + show_limit_margin).count() << " ms after launch";
  EXPECT_EQ(*status, 1);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - program.started());
  EXPECT_GE(took.count(), show_limit.count()) << "gave up before the limit";
  const std::string said = program.error_output();
  EXPECT_NE(said.find("display " + x.display_name()), std::string::npos) << "said: " << said;
}

// --- The window manager comes and goes -------------------------------------------------------

enum class Change {
  replaced,          // another one started with --replace; the one before ends by itself
  restarted,         // ended as the user quits it (SIGTERM), at once started again
  killed_and_back,   // killed as in a crash (SIGKILL), a second with none, then started again
};

struct ComeAndGoCase {
  const char* name;
  Change change;
  // The managers in turn: the first at the start, then one after another at each change.
  std::vector<const Manager*> managers;
  int changes;
};

const ComeAndGoCase come_and_go_cases[] = {
    {"openbox_replaced_ten_times", Change::replaced, {&openbox}, 10},
    {"xfwm4_replaced_ten_times_compositor_on_and_off", Change::replaced, {&xfwm4, &xfwm4_compositing}, 10},
    {"openbox_and_xfwm4_replacing_each_other", Change::replaced, {&openbox, &xfwm4_compositing}, 4},
    {"openbox_restarted", Change::restarted, {&openbox}, 3},
    {"xfwm4_compositing_restarted", Change::restarted, {&xfwm4_compositing}, 3},
    {"openbox_killed_and_started_again", Change::killed_and_back, {&openbox}, 3},
    {"xfwm4_killed_and_started_again_compositor_on_and_off", Change::killed_and_back, {&xfwm4_compositing, &xfwm4}, 3},
};

class WindowManagerComesAndGoes : public ::testing::TestWithParam<ComeAndGoCase> {};

TEST_P(WindowManagerComesAndGoes, TheWindowStaysPaintsAndTakesKeysEveryTime) {
  const ComeAndGoCase& row = GetParam();
  reference_pictures();
  Xvfb x;
  Display* d = x.display();
  std::optional<WindowManager> wm;
  wm.emplace(x, *row.managers[0]);
  // The pointer rests off the window, so the cycle plays at the start-up pace.
  ASSERT_TRUE(xdotool(x, {"mousemove", "1279", "1023"}));
  Program program(x);
  ASSERT_NE(shown_window(d, show_limit), 0u);
  // Past the start-up pause, so frames and keys are answered as they come.
  std::this_thread::sleep_until(program.started() + startup_pause + milliseconds(500));
  for (int round = 0; round <= row.changes; ++round) {
    const Manager& now = *row.managers[static_cast<std::size_t>(round) % row.managers.size()];
    if (round > 0) {
      switch (row.change) {
        case Change::replaced: {
          WindowManager next = WindowManager::replacing(x, now);
          EXPECT_TRUE(wm->ended_within(milliseconds(3000))) << "round " << round << ": the one replaced still runs";
          wm.emplace(std::move(next));
          break;
        }
        case Change::restarted:
          wm->stop(SIGTERM);
          wm.emplace(x, now);
          break;
        case Change::killed_and_back:
          wm->stop(SIGKILL);
          std::this_thread::sleep_for(milliseconds(1000));
          wm.emplace(x, now);
          break;
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + " under " + now.name);
    const Window w = shown_window(d, back_limit);
    ASSERT_NE(w, 0u) << "the window is not back";
    // Painting: the frames go on (a loaded machine may show one tick's frame too late to be seen).
    const auto seen = watch_slots(d, w, milliseconds(600));
    ASSERT_GE(seen.size(), 3u) << text(seen);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(step(seen[i - 1], seen[i]), 0) << text(seen);
    // Keys: space shows the title, a second space the frames again.
    ASSERT_TRUE(focus_by_title_bar(x, w));
    ASSERT_TRUE(xdotool(x, {"key", "space"}));
    EXPECT_EQ(wait_for_slot(d, w, [](int s) { return s == title_slot; }, key_answer_limit), title_slot)
        << "the first space was not answered";
    ASSERT_TRUE(xdotool(x, {"key", "space"}));
    EXPECT_GE(wait_for_slot(d, w, [](int s) { return s != title_slot; }, key_answer_limit), 0)
        << "the second space was not answered";
    ASSERT_TRUE(program.running());
  }
  ASSERT_TRUE(xdotool(x, {"key", "Escape"}));
  EXPECT_EQ(program.wait_exit(milliseconds(1000)), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Managers, WindowManagerComesAndGoes, ::testing::ValuesIn(come_and_go_cases),
                         case_name<ComeAndGoCase>);

// --- Every core kept busy by other work -------------------------------------------------------

struct SeenAt {
  int slot;
  Clock::time_point at;  // when the screen was first seen showing it
};

// Each change of the picture on screen and when it was seen, until `count` changes or `limit`.
std::vector<SeenAt> watch_changes(Display* d, Window w, std::size_t count, milliseconds limit) {
  std::vector<SeenAt> seen;
  const auto until = Clock::now() + limit;
  while (seen.size() < count && Clock::now() < until) {
    if (const int s = slot_now(d, w); s >= 0 && (seen.empty() || seen.back().slot != s)) {
      seen.push_back({s, Clock::now()});
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return seen;
}

TEST(BusyCores, TheStartUpPaceHoldsAndKeysAreHandledInOrder) {
  reference_pictures();
  Xvfb x;
  Display* d = x.display();
  // The pointer rests off the window, so the cycle plays at the start-up pace.
  ASSERT_TRUE(xdotool(x, {"mousemove", "1279", "1023"}));
  const BusyCores busy(0);
  Program program(x);
  const Window w = shown_window(d, show_limit);
  ASSERT_NE(w, 0u);

  // The pace: from the first frame seen to the one `busy_pace_ticks` later, each one in turn.
  ASSERT_GE(wait_for_slot(d, w, [](int s) { return s != title_slot; }, startup_pause + milliseconds(2000)), 0);
  const auto seen = watch_changes(d, w, busy_pace_ticks + 1, startup_tick * (busy_pace_ticks + 10));
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(busy_pace_ticks + 1)) << "frames stopped";
  std::vector<int> slots;
  for (const SeenAt& s : seen) slots.push_back(s.slot);
  for (std::size_t i = 1; i < slots.size(); ++i) EXPECT_EQ(step(slots[i - 1], slots[i]), 1) << text(slots);
  const double tick_ms =
      std::chrono::duration<double, std::milli>(seen.back().at - seen.front().at).count() / busy_pace_ticks;
  std::printf("with both cores busy: a tick of %.2f ms over %d ticks\n", tick_ms, busy_pace_ticks);
  RecordProperty("tick_us", static_cast<int>(tick_ms * 1000));
  EXPECT_NEAR(tick_ms, static_cast<double>(startup_tick.count()), startup_tick.count() * busy_pace_tolerance);

  // Keys in order: "*" stops the cycle on the frame shown; then each "*" steps forward, each "/" back.
  ASSERT_TRUE(xdotool(x, {"key", "asterisk"}));
  std::this_thread::sleep_for(key_gap * 2);
  const int stopped = slot_now(d, w);
  ASSERT_GE(stopped, 0);
  ASSERT_NE(stopped, title_slot);
  const std::vector<std::pair<std::string, int>> keys{{"asterisk", 1},  {"asterisk", 1}, {"slash", -1},
                                                      {"asterisk", 1},  {"slash", -1},   {"slash", -1},
                                                      {"slash", -1},    {"asterisk", 1}};
  std::string script = "sleep 0.25\n";
  std::vector<int> expected{stopped};
  for (const auto& [key, by] : keys) {
    script += "key " + key + "\nsleep " + std::to_string(key_gap.count() / 1000.0) + "\n";
    expected.push_back(((expected.back() + by) % frame_count + frame_count) % frame_count);
  }
  XdotoolScript typed(x, script);
  const auto shown = watch_slots(d, w, key_gap * static_cast<int>(keys.size() + 3));
  ASSERT_TRUE(typed.wait()) << typed.complaints();
  EXPECT_EQ(text(shown), text(expected)) << "keys lost, doubled or out of order";
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace zintara::realwindow
