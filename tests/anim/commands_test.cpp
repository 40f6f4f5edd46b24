// Keyboard and pointer commands, handled inside the pump passes of the real loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_ports.h"

namespace zintara::anim {
namespace {

using testing::FakePorts;
using testing::run_until;

// What the user did just before one pump pass. Pass 0 is the start-up pass; input given during
// the start-up pause arrives at pass 1, after the first tick has shown slot 1.
struct Input {
  // The pump pass this input is delivered in. Several Inputs may name the same pass; play chains
  // them so they run in the order listed.
  int pass;
  std::string keys;        // typed characters, in order ("\x1b" is Esc)
  std::string pointer{};   // "c" click, "d" double click, "m" move to (x, y)
  // Every 'm' in pointer moves to this one position.
  float x = 0, y = 0;
};

struct Scenario {
  const char* name;
  std::vector<Input> inputs;
  int passes;              // pump passes to run
  std::vector<int> frames; // slots shown after start-up
  // True when the run is expected to end by QuitRequested rather than by using up its passes.
  bool quits = false;
};

struct Outcome {
  std::vector<int> frames;
  bool quit = false;
};

// Plays a scenario through the real Form_Activate loop. A caller may pass its own form and ports
// to inspect them afterwards; otherwise locals are used.
Outcome play(const Scenario& s, Form* out_form = nullptr, FakePorts* out_ports = nullptr) {
  FakePorts local_ports;
  FakePorts& ports = out_ports != nullptr ? *out_ports : local_ports;
  Form local_form(ports, ports);
  Form& form = out_form != nullptr ? *out_form : local_form;
  for (const Input& in : s.inputs) {
    // Keeps any handler already stored for this pass and calls it first, so an earlier Input for
    // the same pass is not overwritten.
    const auto previous = ports.input[in.pass];
    ports.input[in.pass] = [&form, in, previous] {
      if (previous) previous();
      // Each character is widened through unsigned char, so bytes above 127 arrive as 128..255
      // rather than as negative codes.
      for (char c : in.keys) form.Picture1_KeyPress(static_cast<std::int16_t>(static_cast<unsigned char>(c)));
      for (char p : in.pointer) {
        if (p == 'c') form.Picture1_Click();
        if (p == 'd') form.Picture1_DblClick();
        // The first two arguments are always 0 here; only x and y change.
        if (p == 'm') form.Picture1_MouseMove(0, 0, in.x, in.y);
      }
    };
  }
  Outcome o;
  // run_until catches only RunOver, so a QuitRequested reaches this handler. That is how a quit is
  // told apart from running out of passes.
  try {
    run_until(form, ports, s.passes);
  } catch (const QuitRequested&) {
    o.quit = true;
  }
  // frames() leaves out the title shown at start-up, so scenarios list only the shows after pass
  // 0.
  o.frames = ports.frames();
  return o;
}

::testing::AssertionResult plays_as_expected(const Scenario& s) {
  const Outcome o = play(s);
  // Formats a frame list as space-separated numbers for the failure message.
  auto text = [](const std::vector<int>& v) {
    std::string t;
    for (int f : v) t += std::to_string(f) + " ";
    return t;
  };
  if (o.frames == s.frames && o.quit == s.quits) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.name << "\n  expected frames " << text(s.frames)
                                       << (s.quits ? "then quit" : "") << "\n  actual frames   " << text(o.frames)
                                       << (o.quit ? "then quit" : "");
}

TEST(Keyboard, CommandsThroughTheLoop) {
  // Each row gives a name, the inputs, the pump passes to run and the expected frames. Without a
  // quit, p passes show p - 1 frames, one per tick after the start-up pass: "no input" runs 5
  // passes and shows 1 2 3 4.
  const Scenario scenarios[] = {
      {"no input", {}, 5, {1, 2, 3, 4}},
      {"+ in the start-up spin: +2, then +1 a tick", {{1, "+"}}, 5, {1, 3, 4, 5}},
      {", is +", {{1, ","}}, 4, {1, 3, 4}},
      {"+ then * stops on the frame shown", {{1, "+"}, {3, "*"}}, 6, {1, 3, 4, 4, 4}},
      {"+ then / stops on the frame shown", {{1, "+"}, {3, "/"}}, 6, {1, 3, 4, 4, 4}},
      {"* in the start-up spin: one more frame, then still", {{1, "*"}}, 5, {1, 2, 2, 2}},
      {". is *", {{1, "."}}, 4, {1, 2, 2}},
      {"/ in the start-up spin: one back, then still", {{1, "/"}}, 5, {1, 0, 0, 0}},
      {"- spins backward, -2 then -1 a tick, wrapping", {{1, "-"}}, 5, {1, 17, 16, 15}},
      {"- then * in one pass: only * acts", {{1, "-*"}}, 4, {1, 2, 2}},
      {"* then - in one pass: only - acts", {{1, "*-"}}, 4, {1, 17, 16}},
      {"still, then * and / step one frame each", {{1, "*"}, {2, "*"}, {3, "/"}, {4, "/"}, {5, "/"}}, 7,
       {1, 2, 3, 2, 1, 0}},
      {"letters, digits, < and > do nothing", {{1, "aZ5<>"}}, 4, {1, 2, 3}},
      {"space shows the title while the frame moves on", {{1, " "}, {3, " "}}, 6, {1, 18, 18, 4, 5}},
      {"two spaces in one pass cancel", {{1, "  "}}, 4, {1, 2, 3}},
      {"space and + in one pass both act", {{1, " +"}, {2, " "}}, 4, {1, 18, 4}},
      {"Esc ends the run with no further frame", {{2, "\x1b"}}, 6, {1, 2}, true},
      {"Esc typed during the start-up pause ends it after the first tick", {{1, "\x1b"}}, 6, {1}, true},
      {"Esc ends the run before the keys after it", {{1, "\x1b+"}}, 6, {1}, true},
      {"a space queued before the pause: first tick shows the title", {{0, " "}}, 3, {18, 18}},
      {"a key queued before the pause is replaced by the start-up spin", {{0, "-"}}, 3, {1, 2}},
  };
  // Each scenario builds fresh ports and a fresh form. EXPECT_TRUE goes on after a failing row, so
  // every failing row is reported.
  for (const Scenario& s : scenarios) EXPECT_TRUE(plays_as_expected(s));
}

TEST(Pointer, CommandsThroughTheLoop) {
  // Pointer rows give an empty keys string, then the pointer letters and the x, y used by each
  // 'm'.
  const Scenario scenarios[] = {
      {"click in the start-up spin: it runs on until a move", {{1, "", "c"}}, 4, {1, 2, 3}},
      {"start-up spin, scrub: first move steps once in its own direction and stops",
       {{1, "", "c"}, {2, "", "m", 1, 5}}, 5, {1, 2, 3, 3}},
      {"start-up spin, scrub: a first move up steps back and stops",
       {{1, "", "c"}, {2, "", "m", 1, 5}, {3, "", "m", 1, 2}}, 6, {1, 2, 3, 2, 2}},
      {"forward spin, scrub: first move stops, later moves step, upward steps back",
       {{1, "+"}, {2, "", "c"}, {3, "", "m", 1, 1}, {4, "", "m", 1, 2}, {5, "", "m", 1, 2}, {6, "", "m", 1, 0.5f}},
       9, {1, 3, 4, 4, 5, 6, 5, 5}},
      {"a sideways move steps forward",
       {{1, "*"}, {2, "", "c"}, {3, "", "m", 1, 0}, {4, "", "m", 9, 0}}, 6, {1, 2, 2, 3, 4}},
      {"several moves in one pass leave only the last command",
       {{1, "*"}, {2, "", "cmmm", 0, 0}}, 5, {1, 2, 3, 3}},
      {"click back resumes the spin that was running",
       {{1, "-"}, {2, "", "c"}, {3, "", "m", 1, 1}, {4, "", "c"}}, 7, {1, 17, 16, 16, 15, 14}},
      {"click back restores a command still pending when scrub mode began",
       {{1, "*", "c"}, {2, "", "m", 1, 1}, {3, "", "c"}}, 6, {1, 2, 3, 4, 4}},
      {"a click clears the title", {{1, " "}, {2, "", "c"}}, 4, {1, 18, 3}},
      {"a move clears the title", {{1, " "}, {2, "", "m", 3, 3}}, 4, {1, 18, 3}},
      {"a double click quits", {{2, "", "cd"}}, 6, {1, 2}, true},
      {"a double click quits in scrub mode", {{1, "", "c"}, {3, "", "cd"}}, 8, {1, 2, 3}, true},
      {"a click queued before the pause starts the run in scrub mode",
       {{0, "", "c"}, {1, "", "m", 1, 1}, {2, "", "m", 1, 0}}, 5, {1, 2, 1, 1}},
  };
  for (const Scenario& s : scenarios) EXPECT_TRUE(plays_as_expected(s));
}

// The expected k is x * 30 * y. For the centre pixel, 7.441403 * 30 * 11.71875 ≈ 2616.1, and
// pause_counts gives floor 2616 + 1 = 2617. The negative k left of the surface gives 0 counts.
TEST(Pointer, SpeedModeSetsThePauseFromThePosition) {
  struct Row {
    const char* where;
    float x, y;
    float k;
    std::int64_t counts;
  };
  const Row rows[] = {
      {"top-left pixel", 0.0f, 0.0f, 0.0f, 1},
      {"top row", 9.0f, 0.0f, 0.0f, 1},
      {"centre pixel", 7.441403f, 11.71875f, 2616.1f, 2617},
      {"bottom-right pixel", 14.866270f, 23.398438f, 10435.4f, 10436},
      {"left of the surface, in a drag", -0.0165365f, 11.71875f, -5.8136f, 0},
  };
  for (const Row& r : rows) {
    FakePorts ports;
    Form form(ports, ports);
    // Start-up runs first, because a move made before the start-up pause loses its pace to the
    // start-up pace.
    run_until(form, ports, 1);
    form.Picture1_MouseMove(0, 0, r.x, r.y);
    EXPECT_NEAR(form.k, r.k, 0.05f) << r.where;
    EXPECT_EQ(pause_counts(form.k), r.counts) << r.where;
  }
}

TEST(Pointer, TheSpeedProductIsRoundedOnceToSinglePrecision) {
  FakePorts ports;
  Form form(ports, ports);
  // The expected value is multiplied in double and rounded to float once. A chain of float
  // multiplications could round twice and differ in the last bit.
  const float x = 7.4414034f, y = 11.71875f;
  form.Picture1_MouseMove(0, 0, x, y);
  EXPECT_EQ(form.k, static_cast<float>(static_cast<double>(x) * 30.0 * static_cast<double>(y)));
}

// Clicks alternate entering and leaving scrub mode. The first stay records y 10. The move at y 2
// outside scrub mode leaves that height alone, so the later move to 5 is compared with 10 and
// counts as a step back.
TEST(Pointer, TheLastScrubHeightIsKeptBetweenStays) {
  FakePorts ports;
  Form form(ports, ports);
  form.Picture1_Click();
  form.Picture1_MouseMove(0, 0, 1, 10);
  form.Picture1_Click();
  form.Picture1_MouseMove(0, 0, 1, 2);  // speed mode: yyy untouched
  form.Picture1_Click();
  form.Picture1_MouseMove(0, 0, 1, 5);  // below 10 of the last stay: a step back
  EXPECT_EQ(form.n, -2);
  EXPECT_EQ(form.yyy, 5.0f);
  EXPECT_EQ(form.k, 10000.0f);
}

TEST(Pointer, AMoveQueuedBeforeThePauseLosesItsPaceToTheStartUpPace) {
  FakePorts ports;
  Form form(ports, ports);
  ports.input[0] = [&] { form.Picture1_MouseMove(0, 0, 7, 11); };
  run_until(form, ports, 2);
  // The entry before last is the wait before pass 1. It is 1000001 counts, the start-up k of
  // 1000000 plus one, not a pace derived from the move to 7, 11.
  EXPECT_EQ(ports.log[ports.log.size() - 2], (testing::Step{testing::Step::wait, 1000001}));
}

TEST(Pointer, AScrubMoveKeepsTheShortPaceAfterLeavingScrubMode) {
  FakePorts ports;
  Form form(ports, ports);
  ports.input[1] = [&] {
    form.Picture1_Click();
    form.Picture1_MouseMove(0, 0, 1, 1);
    form.Picture1_Click();
  };
  run_until(form, ports, 3);
  // Click, move, click all arrive in pass 1. The wait before pass 2 still uses the scrub pace: k
  // 10000, so 10001 counts.
  EXPECT_EQ(ports.log[ports.log.size() - 2], (testing::Step{testing::Step::wait, 10001}));
}

TEST(Pointer, AnOverflowingProductIsAnErrorStop) {
  FakePorts ports;
  Form form(ports, ports);
  // The product 3e30 * 30 * 3e30 is far past the float range. The test expects MouseMove to throw
  // ErrorStop.
  EXPECT_THROW(form.Picture1_MouseMove(0, 0, 3e30f, 3e30f), ErrorStop);
}

}  // namespace
}  // namespace zintara::anim
