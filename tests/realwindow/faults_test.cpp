// The real program under faults: a flood of input while it pauses, its X server going away or
// never there, and SIGTERM. Each case starts its own X server and program.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace zintara::realwindow {
namespace {

constexpr int flood_keys = 10000;
constexpr int flood_moves = 10000;
// The first pass after the start-up pause comes after tick 1, which shows frame 1; a step
// command in that pass therefore stops the cycle on frame 2 (forward) or frame 0 (back).
constexpr int frame_after_step_forward = 2;
constexpr int frame_after_step_back = 0;
// Past this much of the pause, a flood still being sent is held off by stopping the program.
constexpr milliseconds hold_margin{400};
// A tick at the pace the flood leaves behind lasts about a millisecond; "at once" allows the
// screen to be read back a few times over.
constexpr milliseconds answer_limit{300};
constexpr milliseconds steady_watch{400};

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

std::string text(const std::vector<int>& v) {
  std::string t;
  for (int s : v) t += std::to_string(s) + " ";
  return t;
}

// Ten thousand keys: spaces at every odd place, the spin keys in turn at the even ones, with
// `last_spin` as the last spin key. An odd number of spaces puts it at the very end.
std::vector<std::string> ten_thousand_keys(bool odd_spaces, const std::string& last_spin) {
  static const std::vector<std::string> spins{"minus", "plus", "slash", "asterisk", "comma", "period"};
  std::vector<std::string> keys;
  for (int i = 0; i < flood_keys; ++i) {
    keys.push_back(i % 2 == 1 ? "space" : spins[static_cast<std::size_t>(i / 2) % spins.size()]);
  }
  keys[odd_spaces ? flood_keys - 1 : flood_keys - 2] = last_spin;
  return keys;
}

// Ten thousand moves over the picture, each to a new place, going down and up by turns and
// ending with a move `last_down` (down) or up.
std::vector<std::string> ten_thousand_moves(Point client, bool last_down) {
  std::vector<std::string> moves;
  for (int i = 0; i < flood_moves; ++i) {
    const bool down = (i % 2 == 1) == last_down;  // the last move, i odd, goes down iff last_down
    const int px = 100 + (i * 37) % 700;
    const int py = down ? 320 : 200;
    moves.push_back("mousemove " + std::to_string(client.x + 2 + px) + " " + std::to_string(client.y + 2 + py));
  }
  return moves;
}

std::string script(const std::vector<std::vector<std::string>>& parts) {
  std::string s;
  for (const auto& part : parts) {
    for (const auto& line : part) s += line + "\n";
  }
  return s;
}

// Key commands of many keys each, sent back to back; xdotool reads a script line in pieces of
// a few kilobytes, so the lines stay well under that.
std::vector<std::string> as_key_commands(const std::vector<std::string>& keys) {
  constexpr std::size_t keys_per_line = 200;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % keys_per_line == 0) lines.push_back("key --delay 0");
    lines.back() += " " + keys[i];
  }
  return lines;
}

class Faults : public ::testing::Test {
 protected:
  void start(const Launch& how = {}) {
    program.emplace(x, how);
    window = find_window(x.display(), program_caption, milliseconds(3000));
    ASSERT_NE(window, 0u) << "no window with the caption";
    const auto until = Clock::now() + milliseconds(3000);
    while (Clock::now() < until) {
      if (auto g = grab(x.display(), window); g && shown_slot(*g) == title_slot) {
        title_seen = Clock::now();
        return;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    FAIL() << "the title picture never came on screen";
  }
  // Waits until the first tick of the cycle has passed and its pump pass with it.
  void wait_past_first_pass() {
    std::this_thread::sleep_until(title_seen + startup_pause + startup_tick + milliseconds(300));
  }

  Xvfb x;
  std::optional<Program> program;
  Window window = 0;
  Clock::time_point title_seen;
};

// --- A flood of input queued while the program pauses -------------------------------------------

struct FloodCase {
  const char* name;
  // The flood as an xdotool script, given where the client area lies on the screen.
  std::string (*flood)(Point client);
  bool title_after;  // the pass leaves the title picture shown
  int still_frame;   // and the cycle standing still on this frame
};

const FloodCase flood_cases[] = {
    // Moves clear the title flag; the odd number of spaces after them sets it; "." steps forward.
    {"moves_then_keys_odd_spaces_last_step_forward",
     [](Point c) {
       return script({ten_thousand_moves(c, true), as_key_commands(ten_thousand_keys(true, "period"))});
     },
     true, frame_after_step_forward},
    // The click and the moves after the keys win: no title, and the last move (up) steps back,
    // where the last key alone would have spun the cycle backward.
    {"keys_last_spin_back_then_click_and_moves_last_up",
     [](Point c) {
       return script({as_key_commands(ten_thousand_keys(true, "minus")), {"click 1"}, ten_thousand_moves(c, false)});
     },
     false, frame_after_step_back},
    // The last key steps back, the last move (down) forward: the move comes later and wins.
    {"keys_last_step_back_then_click_and_moves_last_down",
     [](Point c) {
       return script({as_key_commands(ten_thousand_keys(false, "slash")), {"click 1"}, ten_thousand_moves(c, true)});
     },
     false, frame_after_step_forward},
};

class Flood : public Faults, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(Flood, AllOfItIsHandledInOrderInTheNextPassAndTheNextKeyAtOnce) {
  const FloodCase& row = GetParam();
  reference_pictures();  // decoded before the clock starts
  ASSERT_NO_FATAL_FAILURE(start());
  // Sent once the pause has begun, so none of it falls into the pass before the pause.
  std::this_thread::sleep_for(milliseconds(100));
  const auto client = client_origin(x.display(), window);
  ASSERT_TRUE(client);

  const auto sent_at = Clock::now();
  XdotoolScript flood(x, row.flood(*client));
  // A machine too slow to send it all within the pause gets the pause stretched: the program
  // is stopped while it waits, so the whole flood still lands in one pass.
  bool held = false;
  while (!flood.finished()) {
    if (!held && Clock::now() >= title_seen + startup_pause - hold_margin) {
      held = kill(program->pid(), SIGSTOP) == 0;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  const auto flood_ms = std::chrono::duration_cast<milliseconds>(Clock::now() - sent_at).count();
  if (held) kill(program->pid(), SIGCONT);
  ASSERT_TRUE(flood.wait()) << "xdotool failed";
  RecordProperty("flood_ms", static_cast<int>(flood_ms));
  RecordProperty("program_held", held ? 1 : 0);
  std::printf("flood of %d keys and %d moves sent in %lld ms%s\n", flood_keys, flood_moves,
              static_cast<long long>(flood_ms), held ? ", the program held in its pause meanwhile" : "");

  wait_past_first_pass();
  if (held) std::this_thread::sleep_for(startup_tick + milliseconds(300));
  const int before = row.title_after ? title_slot : row.still_frame;
  const auto first = watch_slots(x.display(), window, steady_watch);
  EXPECT_EQ(text(first), text({before})) << "after the pass: expected " << before << " standing, saw " << text(first);

  // The next key: space flips between the title and the frame the cycle stands on.
  const int after = row.title_after ? row.still_frame : title_slot;
  ASSERT_TRUE(xdotool(x, {"key", "space"}));
  const auto pressed = Clock::now();
  int now_shown = -1;
  while (Clock::now() - pressed < milliseconds(2000)) {
    if (auto g = grab(x.display(), window)) now_shown = shown_slot(*g);
    if (now_shown == after) break;
    std::this_thread::sleep_for(milliseconds(2));
  }
  const auto answer = std::chrono::duration_cast<milliseconds>(Clock::now() - pressed);
  RecordProperty("answer_ms", static_cast<int>(answer.count()));
  std::printf("the next key answered on screen after %lld ms\n", static_cast<long long>(answer.count()));
  EXPECT_EQ(now_shown, after) << "after the next space";
  EXPECT_LE(answer.count(), answer_limit.count()) << "the next key was answered only after " << answer.count() << " ms";
  const auto second = watch_slots(x.display(), window, steady_watch);
  EXPECT_EQ(text(second), text({after})) << "after the next space: expected " << after << " standing";
  EXPECT_TRUE(program->running());
}

INSTANTIATE_TEST_SUITE_P(Faults, Flood, ::testing::ValuesIn(flood_cases), case_name<FloodCase>);

// --- The X server going away --------------------------------------------------------------------

struct ServerLossCase {
  const char* name;
  int signal;          // how the server ends: SIGTERM as in a shutdown, SIGKILL as in a crash
  bool in_the_pause;   // during the start-up pause rather than while the cycle plays
};

const ServerLossCase server_loss_cases[] = {
    {"shut_down_while_playing", SIGTERM, false},
    {"killed_while_playing", SIGKILL, false},
    {"killed_during_the_start_up_pause", SIGKILL, true},
};

constexpr milliseconds loss_exit_limit{1000};
// Ending costs a few milliseconds of CPU; a loop left spinning on a dead connection would cost the
// whole second. (The total read after the end also holds the start-up's decoding thread, ~20 ms.)
constexpr double loss_cpu_limit_s = 0.2;

class ServerLoss : public Faults, public ::testing::WithParamInterface<ServerLossCase> {};

TEST_P(ServerLoss, EndsTheProgramWithinASecondWithAMessageAndAFailureStatus) {
  const ServerLossCase& row = GetParam();
  Launch how;
  how.keep_stderr = true;
  ASSERT_NO_FATAL_FAILURE(start(how));
  if (row.in_the_pause) {
    std::this_thread::sleep_for(milliseconds(500));
  } else {
    wait_past_first_pass();
  }
  const std::string display = x.display_name();
  const double cpu_before = program->cpu_seconds();
  const auto lost_at = Clock::now();
  x.stop(row.signal);
  const auto status = program->wait_exit(loss_exit_limit + milliseconds(2000));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - lost_at);
  const double cpu_spent = program->cpu_seconds() - cpu_before;

  ASSERT_TRUE(status.has_value()) << "still running 3 s after the server went";
  EXPECT_LE(took.count(), loss_exit_limit.count()) << "ended only after " << took.count() << " ms";
  EXPECT_NE(*status, 0) << "ended with success";
  EXPECT_LT(*status, 128) << "died of signal " << *status - 128 << " instead of ending by itself";
  const std::string said = program->error_output();
  EXPECT_NE(said.find("lost the display " + display), std::string::npos) << "said: " << said;
  EXPECT_LT(cpu_spent, loss_cpu_limit_s) << "CPU seconds spent while ending";
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerLoss, ::testing::ValuesIn(server_loss_cases), case_name<ServerLossCase>);

// --- No X server at all ----------------------------------------------------------------------------

struct NoServerCase {
  const char* name;
  bool display_named;  // DISPLAY names a server that has gone, rather than being unset
};

const NoServerCase no_server_cases[] = {
    {"display_unset", false},
    {"display_names_a_server_that_has_gone", true},
};

// Decoding and a failed connection take a fraction of this.
constexpr milliseconds no_server_exit_limit{2000};

class NoServer : public Faults, public ::testing::WithParamInterface<NoServerCase> {};

TEST_P(NoServer, EndsTheProgramAtOnceWithAMessageAndAFailureStatus) {
  const NoServerCase& row = GetParam();
  Xvfb gone;
  const std::string display = row.display_named ? gone.display_name() : "";
  gone.stop(SIGTERM);
  Launch how;
  how.keep_stderr = true;
  how.display = display;
  Program p(x, how);
  const auto status = p.wait_exit(no_server_exit_limit);
  ASSERT_TRUE(status.has_value()) << "still running " << no_server_exit_limit.count() << " ms after launch";
  EXPECT_NE(*status, 0);
  EXPECT_LT(*status, 128) << "died of signal " << *status - 128;
  const std::string said = p.error_output();
  EXPECT_NE(said.find("zintara: no display"), std::string::npos) << "said: " << said;
}

INSTANTIATE_TEST_SUITE_P(Faults, NoServer, ::testing::ValuesIn(no_server_cases), case_name<NoServerCase>);

// --- SIGTERM --------------------------------------------------------------------------------------

struct TerminateCase {
  const char* name;
  bool in_the_pause;
  milliseconds limit;  // the pause is not cut short: a signal there is answered at its end
};

const TerminateCase terminate_cases[] = {
    {"while_playing", false, milliseconds(1000)},
    {"during_the_start_up_pause", true, startup_pause + milliseconds(1000)},
};

class Terminate : public Faults, public ::testing::WithParamInterface<TerminateCase> {};

TEST_P(Terminate, EndsTheProgramWithStatusZero) {
  const TerminateCase& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  if (row.in_the_pause) {
    std::this_thread::sleep_for(milliseconds(500));
  } else {
    wait_past_first_pass();
  }
  ASSERT_EQ(kill(program->pid(), SIGTERM), 0);
  EXPECT_EQ(program->wait_exit(row.limit), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Faults, Terminate, ::testing::ValuesIn(terminate_cases), case_name<TerminateCase>);

}  // namespace
}  // namespace zintara::realwindow
