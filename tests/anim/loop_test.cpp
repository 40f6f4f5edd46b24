// The tick loop run for real against the fake window and clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_ports.h"

namespace zintara::anim {
namespace {

using testing::FakePorts;
using testing::run_until;
using testing::Step;

TEST(StartUp, ShowsTitleBeforeFillingSlotsThenPumpsOnceAndPausesThenShowsSlotOne) {
  FakePorts ports;
  Form form(ports, ports);
  std::vector<bool> cycle_slots_empty_at_show;
  // At each show this records whether every cycle slot of pics was still null. True at the title
  // show and false at slot 1 show that the title appears before the slots are filled.
  ports.on_show = [&](int) {
    bool empty = true;
    for (int s = 0; s < cycle_frames; ++s) empty = empty && form.pics[s] == nullptr;
    cycle_slots_empty_at_show.push_back(empty);
  };
  run_until(form, ports, 2);

  // The start-up pause of 30000 * 1000 counts appears twice: once as a repaint wait that returns
  // at once, then as a clock wait that makes up the whole time. After it comes slot 1 and its tick
  // wait of k + 1 = 1000001.
  const std::vector<Step> expected = {
      {Step::show, 18}, {Step::pump, 0}, {Step::repaint_wait, 30000 * 1000}, {Step::wait, 30000 * 1000},
      {Step::show, 1},  {Step::wait, 1000001}, {Step::pump, 1},
  };
  EXPECT_EQ(ports.log, expected);
  EXPECT_EQ(cycle_slots_empty_at_show, (std::vector<bool>{true, false}));
  // Every slot, the title included, is bound to its own holder, slot s to holder s + 1.
  for (int s = 0; s < slot_count; ++s) {
    ASSERT_NE(form.pics[s], nullptr) << "slot " << s;
    EXPECT_EQ(form.pics[s]->holder, s + 1) << "slot " << s;
  }
  EXPECT_EQ(form.k, 1000000.0f);
  EXPECT_EQ(form.n, 1);
}

TEST(StartUp, WithNoInputTheCyclePlaysForwardFromSlotOneAndWraps) {
  FakePorts ports;
  Form form(ports, ports);
  // 21 passes give 20 ticks: slots 1 to 17, then the wrap to 0, 1, 2.
  run_until(form, ports, 21);
  const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 1, 2};
  EXPECT_EQ(ports.frames(), expected);
}

TEST(StartUp, ActivationInsideAPumpPassStartsNoSecondLoop) {
  FakePorts ports;
  Form form(ports, ports);
  // Calling Form_Activate again inside pass 1 must not start a nested loop; the frames stay the
  // plain 1 2 3 of four passes.
  ports.input[1] = [&] { form.Form_Activate(); };
  run_until(form, ports, 4);
  EXPECT_EQ(ports.frames(), (std::vector<int>{1, 2, 3}));
}

// One tick from a given state: a row per rule, with the wraps at both ends.
struct TickCase {
  const char* name;
  int l, n, m, mm;          // before
  int want_l, want_n, want_m, want_mm;  // after
};

TEST(Tick, RulesAsTable) {
  // Each row gives l, n, m, mm before one Tick and then the values expected after it. For example,
  // "3 from 16 wraps": 16 + 2 = 18, which wraps to 0.
  const TickCase cases[] = {
      {"-1 from still: back 2, spinning backward", 5, -1, 0, 0, 3, 1, 1, 0},
      {"-1 wraps below 0", 1, -1, 0, 0, 17, 1, 1, 0},
      {"-1 from 0 wraps", 0, -1, 0, 1, 16, 1, 1, 0},
      {"3 from still: forward 2, spinning forward", 5, 3, 0, 0, 7, 1, 0, 1},
      {"3 wraps past 17", 17, 3, 1, 0, 1, 1, 0, 1},
      {"3 from 16 wraps", 16, 3, 0, 0, 0, 1, 0, 1},
      {"-2 from still steps back", 5, -2, 0, 0, 4, 0, 0, 0},
      {"-2 from 0 wraps to 17", 0, -2, 0, 0, 17, 0, 0, 0},
      {"-2 while spinning forward stops", 5, -2, 0, 1, 5, 0, 0, 0},
      {"-2 while spinning backward stops", 5, -2, 1, 0, 5, 0, 0, 0},
      {"-2 spinning forward at 17 stops there", 17, -2, 0, 1, 17, 0, 0, 0},
      {"2 from still steps forward", 5, 2, 0, 0, 6, 0, 0, 0},
      {"2 from 17 wraps to 0", 17, 2, 0, 0, 0, 0, 0, 0},
      {"2 while spinning forward stops", 5, 2, 0, 1, 5, 0, 0, 0},
      {"2 while spinning backward stops", 5, 2, 1, 0, 5, 0, 0, 0},
      {"2 spinning backward at 0 stops there", 0, 2, 1, 0, 0, 0, 0, 0},
      {"1 spinning forward: +1", 5, 1, 0, 1, 6, 1, 0, 1},
      {"1 spinning forward wraps", 17, 1, 0, 1, 0, 1, 0, 1},
      {"1 start-up spin: +1", 17, 1, 0, 0, 0, 1, 0, 0},
      {"1 spinning backward: -1", 5, 1, 1, 0, 4, 1, 1, 0},
      {"1 spinning backward wraps", 0, 1, 1, 0, 17, 1, 1, 0},
      {"0 still: no change", 5, 0, 0, 0, 5, 0, 0, 0},
  };
  for (const TickCase& c : cases) {
    FakePorts ports;
    Form form(ports, ports);
    // Binds each slot to its holder as start-up would, without running Form_Activate.
    for (int s = 0; s < slot_count; ++s) form.pics[s] = &ports.holder_picture(s + 1);
    form.l = c.l, form.n = c.n, form.m = c.m, form.mm = c.mm;
    form.Tick();
    EXPECT_EQ((std::array{form.l, form.n, form.m, form.mm}), (std::array{c.want_l, c.want_n, c.want_m, c.want_mm}))
        << c.name << " (l, n, m, mm)";
    // The first logged step must show the new l, so the show comes after the move, not before it.
    EXPECT_EQ(ports.log.front(), (Step{Step::show, c.want_l})) << c.name;
  }
}

TEST(Tick, TitleToggleShowsSlot18WhileTheFrameMovesOn) {
  FakePorts ports;
  Form form(ports, ports);
  for (int s = 0; s < slot_count; ++s) form.pics[s] = &ports.holder_picture(s + 1);
  // From 16, two ticks with GH 1 show the title twice while l still advances to 0; clearing GH
  // then shows frame 1.
  form.n = 1, form.l = 16, form.GH = 1;
  form.Tick();
  form.Tick();
  EXPECT_EQ(form.l, 0);
  form.GH = 0;
  form.Tick();
  std::vector<int> shown;
  for (const Step& step : ports.log) {
    if (step.kind == Step::show) shown.push_back(static_cast<int>(step.value));
  }
  EXPECT_EQ(shown, (std::vector<int>{18, 18, 1}));
}

TEST(Tick, SlotOutsideTheTableIsAnErrorStop) {
  FakePorts ports;
  Form form(ports, ports);
  for (int s = 0; s < slot_count; ++s) form.pics[s] = &ports.holder_picture(s + 1);
  form.hl = 1, form.l = 4;
  // hl 1 with l 4 is expected to throw before anything is shown.
  EXPECT_THROW(form.Tick(), ErrorStop);
  EXPECT_TRUE(ports.log.empty()) << "nothing may be shown for a bad slot";
}

// A tick's pause is floor(k) + 1 counts, none for a negative k; on the loop's schedule a tick with
// no pause still lasts one count, so that ticks follow one another in time.
TEST(Delay, PauseCountsForEachKindOfK) {
  struct Row {
    float k;
    std::int64_t pause, tick;
  };
  // pause is pause_counts(k) and tick is tick_counts(k), the length Delay actually waits. NaN
  // behaves like a negative k: no pause, but a one-count tick.
  const Row rows[] = {
      {1000000.0f, 1000001, 1000001}, {10000.0f, 10001, 10001}, {0.0f, 1, 1},    {0.75f, 1, 1},
      {2616.1f, 2617, 2617},          {10435.4f, 10436, 10436}, {-0.5f, 0, 1},   {-3000.0f, 0, 1},
      {std::numeric_limits<float>::quiet_NaN(), 0, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pause_counts(r.k), r.pause) << "k = " << r.k;
    EXPECT_EQ(tick_counts(r.k), r.tick) << "k = " << r.k;
    FakePorts ports;
    Form form(ports, ports);
    form.k = r.k;
    // A lone Delay on fresh ports waits one tick from time 0, then runs pump pass 0.
    form.Delay();
    EXPECT_EQ(ports.log, (std::vector<Step>{{Step::wait, r.tick}, {Step::pump, 0}})) << "k = " << r.k;
  }
}

// Each pause ends at the previous end plus the tick's length, so a late wake-up shortens the next
// wait instead of pushing every later tick back.
TEST(Delay, PausesRunOnAnAbsoluteSchedule) {
  FakePorts ports;
  Form form(ports, ports);
  form.k = 999.0f;
  form.Delay();
  // The first deadline is 1000 (999 + 1). After 300 extra counts, the second deadline of 2000 is
  // only 700 away. The third waits the full 1000 and ends at 3000.
  ports.now += 300;  // the pump pass, or a late wake-up, took 300 counts
  form.Delay();
  form.Delay();
  EXPECT_EQ(ports.log, (std::vector<Step>{{Step::wait, 1000}, {Step::pump, 0}, {Step::wait, 700}, {Step::pump, 1},
                                          {Step::wait, 1000}, {Step::pump, 2}}));
  EXPECT_EQ(ports.now, 3000);
}

}  // namespace
}  // namespace zintara::anim
