// The program itself in a real X server, seen and driven from outside as a user would.
#include <gtest/gtest.h>

#include <array>

#include <thread>

#include "slot_sequences.h"
#include "x_session.h"

namespace zintara::realwindow {
namespace {

// The first tick, which shows slot 1, comes 3 s after the title; each later one lasts 0.1 s.
constexpr milliseconds past_startup = startup_pause + milliseconds(400);

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(window, 0u) << "no window with the caption"; }
  // Waits until the cycle is playing and the given slot is on screen.
  void wait_for_slot(int slot, milliseconds limit = milliseconds(6000)) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (auto g = grab(x.display(), window); g && shown_slot(*g) == slot) return;
      std::this_thread::sleep_for(milliseconds(5));
    }
    FAIL() << "slot " << slot << " never shown";
  }
  void key(const std::string& name) { ASSERT_TRUE(xdotool(x, {"key", name})); }

  Session s;
  Xvfb& x = s.x;
  std::optional<Program>& program = s.program;
  Window& window = s.window;
};

TEST_F(RealWindow, HasTheFixedClientSizeAndTheCaption) {
  const auto g = geometry(x.display(), window);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->width, 904);
  EXPECT_EQ(g->height, 602);
  EXPECT_EQ(window_caption(x.display(), window), program_caption);
  EXPECT_EQ(program_caption.size(), 94u);
  EXPECT_TRUE(g->fixed_size) << "window must not be resizable";
  EXPECT_EQ((std::array{g->min_width, g->min_height, g->max_width, g->max_height}),
            (std::array{904, 602, 904, 602}));
}

TEST_F(RealWindow, ShowsTheTitlePictureExactlyAtTwoTwoWithinASecondWithItsEdge) {
  std::optional<Grab> g;
  while (Clock::now() - program->started() < milliseconds(1000)) {
    g = grab(x.display(), window);
    if (g && shown_slot(*g) == title_slot) break;
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(shown_slot(*g), title_slot) << "title not on screen within 1 s of launch";
  // A sunken edge: darker on the left and top than on the right.
  EXPECT_LT(g->at(0, 300) & 0xFF, g->at(903, 300) & 0xFF);
  EXPECT_LT(g->at(300, 0) & 0xFF, g->at(903, 300) & 0xFF);
  EXPECT_NE(g->at(1, 300), g->at(0, 300)) << "the edge has two rings";
}

// A window passing over ours in the pause takes the title's pixels with it; the program must paint
// them back then, not three seconds later with the first frame.
TEST_F(RealWindow, AWindowPassingOverDuringThePauseLeavesTheTitleBehindIt) {
  wait_for_slot(title_slot, milliseconds(1000));
  ASSERT_TRUE(pass_window_over(x.display(), window, milliseconds(100)));
  wait_for_slot(title_slot, milliseconds(1000));  // painted back within 1 s of the cover's going
  EXPECT_LT(Clock::now() - program->started(), startup_pause) << "checked too late: the pause was over";
}

TEST_F(RealWindow, AfterThePauseTheFramesAdvanceOneATick) {
  const auto seen = watch_slots(x.display(), window, past_startup + milliseconds(900));
  ASSERT_GE(seen.size(), 8u) << text(seen);
  EXPECT_EQ(seen[0], title_slot) << text(seen);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>(i)) << text(seen);
}

TEST_F(RealWindow, TheCloseControlEndsTheProgramWithStatusZero) {
  wait_for_slot(2);
  send_close(x.display(), window);
  EXPECT_EQ(program->wait_exit(milliseconds(1000)), std::optional<int>(0));
}

TEST_F(RealWindow, PlusSpinsForwardTwoThenOneAndStarStops) {
  wait_for_slot(2);
  key("plus");
  EXPECT_TRUE(spins(watch_slots(x.display(), window, milliseconds(700)), 2, 1));

  key("asterisk");
  std::this_thread::sleep_for(milliseconds(250));
  const auto still = watch_slots(x.display(), window, milliseconds(600));
  EXPECT_EQ(still.size(), 1u) << "frames after * : " << text(still);
}

TEST_F(RealWindow, MinusSpinsBackward) {
  wait_for_slot(2);
  key("minus");
  EXPECT_TRUE(spins(watch_slots(x.display(), window, milliseconds(700)), -2, -1));
}

TEST_F(RealWindow, SpaceShowsTheTitleAndASecondSpaceTheFrameReachedMeanwhile) {
  wait_for_slot(3);
  key("space");
  std::this_thread::sleep_for(milliseconds(250));
  auto g = grab(x.display(), window);
  ASSERT_TRUE(g);
  EXPECT_EQ(shown_slot(*g), title_slot);
  std::this_thread::sleep_for(milliseconds(500));
  key("space");
  std::this_thread::sleep_for(milliseconds(250));
  g = grab(x.display(), window);
  ASSERT_TRUE(g);
  const int back = shown_slot(*g);
  // About a second at ten frames a second has passed since slot 3.
  const int moved_on = (back - 3 + 18) % 18;
  EXPECT_TRUE(moved_on >= 6 && moved_on <= 14) << "returned to slot " << back << ", not to the frame reached meanwhile";
}

TEST_F(RealWindow, MovingThePointerIntoThePictureSpeedsTheCycleUp) {
  wait_for_slot(2);
  ASSERT_TRUE(xdotool(x, {"mousemove", "--window", std::to_string(window), "120", "90"}));
  std::this_thread::sleep_for(milliseconds(100));
  const auto seen = watch_slots(x.display(), window, milliseconds(500), 2);
  // At the start-up pace 0.5 s shows five frames; near the top-left corner a tick is far shorter.
  EXPECT_GE(seen.size(), 12u) << text(seen);
}

TEST_F(RealWindow, AClickThenSmallDownwardMovesStepOneFrameEach) {
  ASSERT_TRUE(xdotool(x, {"mousemove", "--window", std::to_string(window), "400", "200"}));
  wait_for_slot(2);
  ASSERT_TRUE(xdotool(x, {"click", "1"}));
  ASSERT_TRUE(xdotool(x, {"mousemove_relative", "--", "0", "3"}));  // first move: one step and still
  std::this_thread::sleep_for(milliseconds(250));
  auto g = grab(x.display(), window);
  ASSERT_TRUE(g);
  int at = shown_slot(*g);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(xdotool(x, {"mousemove_relative", "--", "0", "3"}));
    std::this_thread::sleep_for(milliseconds(150));
    g = grab(x.display(), window);
    ASSERT_TRUE(g);
    const int now = shown_slot(*g);
    EXPECT_EQ(step(at, now), 1) << "move " << i << ": " << at << " -> " << now;
    at = now;
  }
}

// In scrub mode a tick lasts a millisecond, so moves sent 15 ms apart (far more than a tick, but
// under two refreshes: the loop sleeps between them) each arrive in a tick of their own and each
// step one frame: seven down, then five up. (Closer gaps let a loaded machine bunch the moves up
// on their way, and moves in one tick rightly make one step.)
TEST_F(RealWindow, InScrubModeEachMoveStepsOneFrameEvenAFewMillisecondsApart) {
  ASSERT_TRUE(xdotool(x, {"mousemove", "--window", std::to_string(window), "400", "200"}));
  wait_for_slot(2);
  ASSERT_TRUE(xdotool(x, {"click", "1"}));
  ASSERT_TRUE(xdotool(x, {"mousemove_relative", "--", "0", "3"}));  // first move: one step and still
  std::this_thread::sleep_for(milliseconds(250));
  auto shown_now = [&] {
    auto g = grab(x.display(), window);
    return g ? shown_slot(*g) : -1;
  };
  struct Burst {
    int moves, dy, frames;
  };
  int at = shown_now();
  for (const Burst& b : {Burst{7, 2, 7}, Burst{5, -2, -5}}) {
    std::string script;
    for (int i = 0; i < b.moves; ++i) script += "mousemove_relative -- 0 " + std::to_string(b.dy) + "\nsleep 0.015\n";
    XdotoolScript burst(x, script);
    ASSERT_TRUE(burst.wait()) << burst.complaints();
    std::this_thread::sleep_for(milliseconds(250));
    const int now = shown_now();
    EXPECT_EQ(step(at, now), b.frames) << b.moves << " moves of " << b.dy << " px: " << at << " -> " << now;
    at = now;
  }
}

TEST_F(RealWindow, ADoubleClickEndsTheProgramWithStatusZero) {
  ASSERT_TRUE(xdotool(x, {"mousemove", "--window", std::to_string(window), "300", "300"}));
  wait_for_slot(2);
  ASSERT_TRUE(xdotool(x, {"click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_EQ(program->wait_exit(milliseconds(1000)), std::optional<int>(0));
}

TEST_F(RealWindow, EscTypedDuringTheStartUpPauseEndsItAtTheFirstTick) {
  std::this_thread::sleep_for(milliseconds(800));
  key("Escape");
  EXPECT_FALSE(program->wait_exit(startup_pause - milliseconds(1200)).has_value()) << "ended during the pause";
  EXPECT_EQ(program->wait_exit(milliseconds(1500)), std::optional<int>(0));
}

TEST_F(RealWindow, TwoClicksASecondApartDuringThePauseDoNotEndIt) {
  ASSERT_TRUE(xdotool(x, {"mousemove", "--window", std::to_string(window), "300", "300"}));
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(xdotool(x, {"click", "1"}));
  std::this_thread::sleep_for(milliseconds(1000));
  ASSERT_TRUE(xdotool(x, {"click", "1"}));
  const auto left = past_startup + milliseconds(600) - (Clock::now() - program->started());
  EXPECT_FALSE(program->wait_exit(std::chrono::duration_cast<milliseconds>(left)).has_value())
      << "two single clicks were taken for a double click";
}

}  // namespace
}  // namespace zintara::realwindow
