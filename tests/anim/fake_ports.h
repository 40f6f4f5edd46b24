// A window and a clock for running the real loop without a display or real waiting.
// Everything they see goes into one log, so tests can check the order of shows, waits and pumps.
// Input counts as always queued, so the loop runs every tick one by one, as the tests' pump
// passes expect; timed_ports.h has the fake in which input arrives at given times.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "anim/form.h"

class zintara::anim::Picture {
 public:
  int holder = 0;
};

namespace zintara::anim::testing {

struct Step {
  enum Kind { show, wait, pump, repaint_wait } kind;
  // show: slot number (holder - 1); wait, repaint_wait: counts; pump: index of the pass
  std::int64_t value;
  bool operator==(const Step&) const = default;
};

// Thrown by the fake window to end a run after the pump passes a test asked for.
struct RunOver {};

class FakePorts final : public Window, public Clock {
 public:
  FakePorts() {
    for (int i = 0; i < holder_count; ++i) pictures_[i].holder = i + 1;
  }

  const Picture& holder_picture(int holder) const override { return pictures_.at(holder - 1); }
  void ShowPicture(const Picture& picture) override {
    log.push_back({Step::show, picture.holder - 1});
    if (on_show) on_show(picture.holder - 1);
  }
  void Paint() override { ++paints; }
  bool input_pending() override { return true; }
  bool wait_for_input(std::int64_t) override { return true; }
  // Returns at once, as it may: the clock's wait must still make up the whole time.
  void wait_repainting(std::int64_t timeout) override { log.push_back({Step::repaint_wait, timeout}); }
  // Every show may be painted at once: no refresh to wait for.
  std::int64_t refresh_counts() const override { return 0; }
  void PumpEvents() override {
    const int pass = pumps++;
    log.push_back({Step::pump, pass});
    if (auto it = input.find(pass); it != input.end()) it->second();
    if (pumps >= stop_after_pumps) throw RunOver{};
  }
  std::int64_t now_counts() override { return now; }
  void wait_until(std::int64_t deadline) override {
    const std::int64_t counts = std::max<std::int64_t>(deadline - now, 0);
    log.push_back({Step::wait, counts});
    waited_counts += counts;
    now += counts;
  }

  // Slots shown, in order, leaving out the title shown at start-up.
  std::vector<int> frames() const {
    std::vector<int> out;
    bool started = false;
    for (const Step& s : log) {
      if (s.kind == Step::pump) started = true;
      if (s.kind == Step::show && started) out.push_back(static_cast<int>(s.value));
    }
    return out;
  }

  std::vector<Step> log;
  std::map<int, std::function<void()>> input;  // pump pass -> what the user did before it
  std::function<void(int)> on_show;
  int pumps = 0;
  int paints = 0;
  std::int64_t now = 0;
  int stop_after_pumps = 1 << 30;
  std::int64_t waited_counts = 0;

 private:
  std::array<Picture, holder_count> pictures_{};
};

// Runs the real activation until `passes` pump passes have run (pass 0 is the start-up pass).
inline void run_until(Form& form, FakePorts& ports, int passes) {
  ports.stop_after_pumps = passes;
  try {
    form.Form_Activate();
  } catch (const RunOver&) {
  }
}

}  // namespace zintara::anim::testing
