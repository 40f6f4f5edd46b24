// The program under a Wayland compositor with no X server (a headless sway), seen and driven
// from outside as a user would: the screen read back, keys typed, the pointer moved and clicked,
// the window closed, the compositor lost.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <ostream>
#include <set>
#include <thread>

#include "anim/units.h"
#include "pictures/pictures.h"
#include "slot_sequences.h"
#include "wayland_session.h"
#include "window/core/surface.h"

namespace zintara::realwindow {
namespace {

// The first tick, which shows slot 1, comes 3 s after the title; each later one lasts 0.1 s.
constexpr milliseconds past_startup = startup_pause + milliseconds(600);
constexpr milliseconds playing_limit = startup_pause + milliseconds(3000);
constexpr milliseconds settle = milliseconds(250);  // a key's effect is on screen by then
constexpr milliseconds still_watch = milliseconds(600);
constexpr milliseconds spin_watch = milliseconds(700);
constexpr milliseconds exit_limit = milliseconds(1000);

std::string gap_text(const WaylandSession::Seen& seen) {
  return "(longest time between two reads of the screen: " + std::to_string(seen.longest_gap.count()) + " ms)";
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& i) {
  return i.param.name;
}

class OnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sway_installed()) GTEST_SKIP() << "sway is not installed (tools/setup test installs it): no compositor";
  }
  void start(const WaylandScreen& screen = {}) {
    s.emplace(screen);
    ASSERT_TRUE(s->window) << "no window of the program's within 10 s";
    EXPECT_EQ(s->window->width, window::client_width_px);
    EXPECT_EQ(s->window->height, window::client_height_px);
  }
  // Waits until the cycle plays and `slot` is on screen.
  void wait_for_slot(int slot) { ASSERT_EQ(s->wait_for(slot, playing_limit), slot) << "slot never shown"; }
  void key(const std::string& keysym) { ASSERT_TRUE(s->sway.key(keysym)) << "wtype -k " << keysym; }

  std::optional<WaylandSession> s;
};

// Stops the cycle, then steps through it a frame at a time: each of the 18 frames must fill the
// client area pixel for pixel inside the edge, each pixel a `factor` x `factor` block.
void expect_every_frame(const WaylandSession& s, int factor) {
  ASSERT_TRUE(s.sway.key("asterisk"));
  std::this_thread::sleep_for(settle);
  int at = s.shown_now();
  std::set<int> seen;
  for (int i = 0; i < 20 && seen.size() < pictures::frame_count; ++i) {
    ASSERT_GE(at, 0) << "step " << i << ": no picture shown pixel for pixel at factor " << factor;
    const auto g = s.grab_now();
    ASSERT_TRUE(g);
    EXPECT_TRUE(shows_client_area(*g, at, factor)) << "step " << i;
    seen.insert(at);
    ASSERT_TRUE(s.sway.key("period"));
    at = s.wait_for(-1, milliseconds(2000), at);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(pictures::frame_count)) << "frames seen at factor " << factor;
}

TEST_F(OnWayland, TheTitleComesFirstPixelForPixelThenFramesOneTwoThree) {
  ASSERT_NO_FATAL_FAILURE(start());
  int slot = -1;
  while (slot < 0 && Clock::now() - s->program->started() < startup_pause) slot = s->shown_now();
  const auto title_seen = Clock::now();
  ASSERT_EQ(slot, title_slot) << "the first picture shown";
  const std::optional<Grab> first = s->grab_now();  // the title stays for the start-up pause
  ASSERT_TRUE(first);
  EXPECT_TRUE(shows_client_area(*first, title_slot, 1));
  const auto seen = s->watch(std::chrono::duration_cast<milliseconds>(past_startup - (Clock::now() - title_seen)));
  const std::vector<int> first_four(seen.slots.begin(),
                                    seen.slots.begin() + std::min<std::size_t>(seen.slots.size(), 4));
  EXPECT_EQ(text(first_four), text({title_slot, 1, 2, 3})) << gap_text(seen);
}

// The window is painted from the program's own buffers: no OpenGL driver (tens of megabytes) is
// loaded for a window nothing draws on with it.
TEST_F(OnWayland, TheWindowLoadsNoOpenGLDriver) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(s->wait_for(title_slot, milliseconds(2000)), title_slot) << "title not shown";
  std::ifstream maps("/proc/" + std::to_string(s->program->pid()) + "/maps");
  ASSERT_TRUE(maps) << "cannot read the program's memory map";
  std::set<std::string> gl;
  for (std::string line; std::getline(maps, line);) {
    for (const char* name : {"libEGL", "libGL", "_dri.so", "libLLVM"}) {
      if (line.find(name) != std::string::npos) gl.insert(line.substr(line.rfind(' ') + 1));
    }
  }
  std::string loaded;
  for (const std::string& g : gl) loaded += " " + g;
  EXPECT_TRUE(gl.empty()) << "loaded:" << loaded;
}

// The whole output at twice the scale: every picture pixel a 2 x 2 block of the output's.
TEST_F(OnWayland, AtOutputScaleTwoTheTitleAndEveryFrameAreDoubledPixelForPixel) {
  ASSERT_NO_FATAL_FAILURE(start({2560, 1600, 2}));
  ASSERT_EQ(s->wait_for(title_slot, milliseconds(2000)), title_slot) << "title not shown doubled";
  const auto title = s->grab_now();
  ASSERT_TRUE(title);
  EXPECT_TRUE(shows_client_area(*title, title_slot, 2));
  ASSERT_GE(s->wait_for(-1, playing_limit, title_slot), 0) << "no frame shown doubled after the pause";
  expect_every_frame(*s, 2);
}

// --- Keys, typed while the start-up spin plays ------------------------------------------------------

enum class Effect {
  steps,        // the first press stops the spin on the frame shown, the second steps `frames`
  spins,        // one jump of twice `frames`, then `frames` each tick
  shows_title,  // the title picture comes back
};
struct KeyCase {
  const char* name;
  const char* keysym;  // as wtype -k names it
  Effect effect;
  int frames;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase key_cases[] = {
    {"period", "period", Effect::steps, 1},   {"asterisk", "asterisk", Effect::steps, 1},
    {"slash", "slash", Effect::steps, -1},    {"plus", "plus", Effect::spins, 1},
    {"comma", "comma", Effect::spins, 1},     {"minus", "minus", Effect::spins, -1},
    {"space", "space", Effect::shows_title, 0},
};

class Keys : public OnWayland, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, DoWhatTheyDoOnEveryDesktop) {
  const KeyCase& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(wait_for_slot(2));
  switch (row.effect) {
    case Effect::steps: {
      ASSERT_NO_FATAL_FAILURE(key(row.keysym));
      std::this_thread::sleep_for(settle);
      const int at = s->shown_now();
      ASSERT_NO_FATAL_FAILURE(key(row.keysym));
      std::this_thread::sleep_for(settle);
      const int now = s->shown_now();
      EXPECT_EQ(step(at, now), row.frames) << at << " -> " << now;
      EXPECT_EQ(text(s->watch(still_watch).slots), text({now})) << "expected it to stand still";
      break;
    }
    case Effect::spins: {
      // Watched from before the key, as wtype takes a while to type it: no frame goes unseen.
      auto typed = std::async(std::launch::async, [&] { return s->sway.key(row.keysym); });
      const auto seen = s->watch(spin_watch);
      ASSERT_TRUE(typed.get()) << "wtype -k " << row.keysym;
      EXPECT_TRUE(spins(seen.slots, 2 * row.frames, row.frames)) << gap_text(seen);
      break;
    }
    case Effect::shows_title:
      ASSERT_NO_FATAL_FAILURE(key(row.keysym));
      std::this_thread::sleep_for(settle);
      EXPECT_EQ(s->shown_now(), title_slot);
      break;
  }
  EXPECT_TRUE(s->program->running());
}

INSTANTIATE_TEST_SUITE_P(OnWayland, Keys, ::testing::ValuesIn(key_cases), case_name<KeyCase>);

// --- The pointer (wayvnc's, at output scale 1) -------------------------------------------------------

// How often the picture moved other than one frame on within less than a tick at the start-up
// pace: never at that pace, and at almost every read where ticks are far shorter. (Reads of the
// screen come too seldom to see every frame of a fast cycle.)
int quick_jumps(const WaylandSession::Seen& seen) {
  int jumps = 0;
  for (std::size_t i = 1; i < seen.slots.size(); ++i) {
    if (step(seen.slots[i - 1], seen.slots[i]) != 1 && seen.after[i] < startup_tick) ++jumps;
  }
  return jumps;
}

// A point of the client area, in the output's pixels.
Point on_window(const WaylandSession& s, int x, int y) { return {s.window->x + x, s.window->y + y}; }

TEST_F(OnWayland, ThePointerNearThePicturesTopLeftSpeedsTheCycleUp) {
  WaylandScreen screen;
  screen.pointer = true;
  ASSERT_NO_FATAL_FAILURE(start(screen));
  ASSERT_NO_FATAL_FAILURE(wait_for_slot(2));
  EXPECT_EQ(quick_jumps(s->watch(milliseconds(1000))), 0) << "at the start-up pace";
  const Point near_corner = on_window(*s, 120, 90);
  ASSERT_TRUE(s->pointer->move(near_corner.x, near_corner.y));
  std::this_thread::sleep_for(milliseconds(100));
  const auto seen = s->watch(milliseconds(2000));
  EXPECT_GE(quick_jumps(seen), 5) << text(seen.slots) << gap_text(seen);
}

TEST_F(OnWayland, AClickThenSmallDownwardMovesStepOneFrameEach) {
  WaylandScreen screen;
  screen.pointer = true;
  ASSERT_NO_FATAL_FAILURE(start(screen));
  Point at_px = on_window(*s, 400, 200);
  ASSERT_TRUE(s->pointer->move(at_px.x, at_px.y));
  // At the pointer's pace a frame may come and go between two reads: any frame shows it plays.
  ASSERT_GE(s->wait_for(-1, playing_limit, title_slot), 0) << "no frame after the start-up pause";
  ASSERT_TRUE(s->pointer->click(at_px.x, at_px.y));
  at_px.y += 3;
  ASSERT_TRUE(s->pointer->move(at_px.x, at_px.y));  // first move: one step and still
  std::this_thread::sleep_for(settle);
  int at = s->shown_now();
  for (int i = 0; i < 4; ++i) {
    at_px.y += 3;
    ASSERT_TRUE(s->pointer->move(at_px.x, at_px.y));
    std::this_thread::sleep_for(milliseconds(150));
    const int now = s->shown_now();
    EXPECT_EQ(step(at, now), 1) << "move " << i << ": " << at << " -> " << now;
    at = now;
  }
  EXPECT_EQ(text(s->watch(still_watch).slots), text({at})) << "expected it to stand still between moves";
}

// --- Quitting ---------------------------------------------------------------------------------------

struct QuitCase {
  const char* name;
  bool close_request;  // the compositor's close (xdg_toplevel.close) rather than Esc
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

const QuitCase quit_cases[] = {
    {"escape", false},
    {"close_request", true},
};

class Quit : public OnWayland, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(Quit, EndsTheProgramWithStatusZero) {
  const QuitCase& row = GetParam();
  WaylandScreen screen;
  screen.keep_stderr = true;
  ASSERT_NO_FATAL_FAILURE(start(screen));
  ASSERT_NO_FATAL_FAILURE(wait_for_slot(2));
  if (row.close_request) {
    ASSERT_TRUE(s->sway.run({"swaymsg", "[pid=" + std::to_string(s->program->pid()) + "]", "kill"}));
  } else {
    ASSERT_NO_FATAL_FAILURE(key("Escape"));
  }
  EXPECT_EQ(s->program->wait_exit(exit_limit), std::optional<int>(anim::exit_status_quit));
  // Nothing went wrong, so nothing is said (the keyboard's compose table included).
  EXPECT_EQ(s->program->error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(OnWayland, Quit, ::testing::ValuesIn(quit_cases), case_name<QuitCase>);

// --- The compositor going away ----------------------------------------------------------------------

struct LossCase {
  const char* name;
  int signal;  // SIGTERM as at a logout, SIGKILL as in a crash
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

const LossCase loss_cases[] = {
    {"shut_down_while_playing", SIGTERM},
    {"killed_while_playing", SIGKILL},
};

class CompositorLoss : public OnWayland, public ::testing::WithParamInterface<LossCase> {};

TEST_P(CompositorLoss, EndsTheProgramWithinASecondWithAMessageAndTheErrorStatus) {
  const LossCase& row = GetParam();
  WaylandScreen screen;
  screen.keep_stderr = true;
  ASSERT_NO_FATAL_FAILURE(start(screen));
  ASSERT_NO_FATAL_FAILURE(wait_for_slot(2));
  const std::string display = s->sway.socket_name();
  const auto lost_at = Clock::now();
  s->sway.stop(row.signal);
  const auto status = s->program->wait_exit(exit_limit + milliseconds(2000));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - lost_at);
  ASSERT_TRUE(status.has_value()) << "still running 3 s after the compositor went";
  EXPECT_LE(took.count(), exit_limit.count()) << "ended only after " << took.count() << " ms";
  EXPECT_EQ(*status, anim::exit_status_error) << "after " << took.count() << " ms";
  const std::string said = s->program->error_output();
  EXPECT_NE(said.find("lost the display " + display), std::string::npos) << "said: " << said;
}

INSTANTIATE_TEST_SUITE_P(OnWayland, CompositorLoss, ::testing::ValuesIn(loss_cases), case_name<LossCase>);

}  // namespace
}  // namespace zintara::realwindow
