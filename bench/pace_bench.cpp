// The real loop with the real clock and the real window, the pointer put at one place after
// another: ticks a second as the loop counts them, paints a second, and how late the pauses wake
// at the start-up pace. Input comes from a script at set times, handed over in pump passes as a
// user's would be. Needs a display (tools/bench starts one). Prints a table with each goal.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/form.h"
#include "window/platform.h"
#include "window/sdl_window.h"
#include "window/core/surface.h"

namespace zintara {
namespace {

constexpr std::int64_t phase_counts = 3 * anim::counts_per_s;
constexpr int start_pace_ticks = 100;
constexpr double pace_tolerance = 0.01;
constexpr double fast_pace_goal_ticks_per_s = 1e6;
constexpr double start_mean_tolerance = 0.001;
constexpr double start_late_goal_ms = 0.3;

struct Done {};

double cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One place for the pointer, held for a phase.
struct Phase {
  const char* what;
  int px, py;  // interior pixel; negative is a drag beyond the left edge
  // Measured: the pace k the move set, and between the phase's first and last paint the ticks
  // and paints a second; the CPU of this whole process (the X server's not included).
  float k = 0;
  double ticks_per_s = 0, paints_per_s = 0, cpu_percent = 0;
};

// The real window with the script's moves handed over as input when their time comes.
class Scripted final : public anim::Window {
 public:
  Scripted(window::MainWindow& real, anim::Clock& clock, std::vector<Phase>& phases)
      : real_(real), clock_(clock), phases_(phases) {}
  void attach(anim::Form& form) { form_ = &form; }

  const anim::Picture& holder_picture(int holder) const override { return real_.holder_picture(holder); }
  void ShowPicture(const anim::Picture& p) override { real_.ShowPicture(p); }
  void Paint() override {
    // The loop's wake-up is when it asks for the paint; the paint's own time comes after.
    const std::int64_t now = clock_.now_counts();
    real_.Paint();
    if (!started_) {
      // At the start-up pace every tick is painted as it begins: the first few settle, the next
      // hundred are watched for when they came against when they were due.
      if (++start_paints_ > 3) start_pace.push_back({now, now - deadline_});
      if (start_pace.size() >= start_pace_ticks + 1) begin_phase();
      return;
    }
    marks_.push_back({now, form_->ticks_run(), ++paints_, cpu_s()});
    if (now >= phase_end_) end_phase();
  }
  void PumpEvents() override {
    if (move_due_) {
      move_due_ = false;
      const window::SurfacePoint p = window::to_surface_units(phases_[next_].px, phases_[next_].py);
      form_->Picture1_MouseMove(0, 0, p.x, p.y);
      phases_[next_].k = form_->k;
    }
    real_.PumpEvents();
  }
  bool input_pending() override { return move_due_ || real_.input_pending(); }
  bool wait_for_input(std::int64_t timeout) override {
    deadline_ = timeout == anim::never_counts ? timeout : clock_.now_counts() + timeout;
    return move_due_ || real_.wait_for_input(timeout);
  }
  void wait_repainting(std::int64_t timeout) override { real_.wait_repainting(timeout); }
  std::int64_t refresh_counts() const override { return real_.refresh_counts(); }

  struct Woke {
    std::int64_t at, late;  // counts
  };
  std::vector<Woke> start_pace;

 private:
  struct Mark {
    std::int64_t at, ticks, paints;
    double cpu;
  };
  void begin_phase() {
    started_ = true;
    move_due_ = true;
    marks_.clear();
    phase_end_ = clock_.now_counts() + phase_counts;
  }
  void end_phase() {
    // The first paints after the move settle the pace; measure from the tenth.
    if (marks_.size() > 20) {
      const Mark& a = marks_[10];
      const Mark& b = marks_.back();
      const double s = static_cast<double>(b.at - a.at) / anim::counts_per_s;
      Phase& p = phases_[next_];
      p.ticks_per_s = static_cast<double>(b.ticks - a.ticks) / s;
      p.paints_per_s = static_cast<double>(b.paints - a.paints) / s;
      p.cpu_percent = 100.0 * (b.cpu - a.cpu) / s;
    }
    if (++next_ >= phases_.size()) throw Done{};
    begin_phase();
  }

  window::MainWindow& real_;
  anim::Clock& clock_;
  std::vector<Phase>& phases_;
  anim::Form* form_ = nullptr;
  std::size_t next_ = 0;
  bool started_ = false, move_due_ = false;
  int start_paints_ = 0;
  std::int64_t phase_end_ = 0, paints_ = 0, deadline_ = 0;
  std::vector<Mark> marks_;
};

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// How late the steady clock's bare sleep wakes, `count` sleeps to deadlines 10 ms apart, sorted:
// the floor under any loop's wake-ups on this machine.
std::vector<std::int64_t> bare_sleep_lateness(int count) {
  window::SteadyClock clock;
  constexpr std::int64_t gap_counts = 100'000;
  std::vector<std::int64_t> late;
  std::int64_t deadline = clock.now_counts();
  for (int i = 0; i < count; ++i) {
    deadline += gap_counts;
    clock.wait_until(deadline);
    late.push_back(clock.now_counts() - deadline);
  }
  std::sort(late.begin(), late.end());
  return late;
}

}  // namespace
}  // namespace zintara

int main() {
  using namespace zintara;
  auto started = window::MainWindow::create();
  if (!started.ok()) {
    std::fprintf(stderr, "pace_bench: %s\n", started.failure().message.c_str());
    return 1;
  }
  std::unique_ptr<window::MainWindow> real = std::move(started.value());
  std::vector<Phase> phases = {
      {"pointer at the bottom-right pixel", 899, 599},
      {"pointer at the centre", 450, 300},
      {"pointer 5 px from the top-left corner", 5, 5},
      {"pointer at (40, 40)", 40, 40},
      {"pointer at (1, 1)", 1, 1},
      {"pointer on the top row", 300, 0},
      {"a drag left of the picture", -40, 300},
  };
  window::SteadyClock clock;
  Scripted scripted(*real, clock, phases);
  anim::Form form(scripted, clock);
  scripted.attach(form);
  real->attach(form);
  real->show();
  try {
    form.Form_Activate();
  } catch (const Done&) {
  } catch (const anim::QuitRequested&) {
    std::fprintf(stderr, "pace_bench: the window was closed\n");
    return 1;
  }

  const double refresh_hz = static_cast<double>(anim::counts_per_s) / static_cast<double>(real->refresh_counts());
  std::printf("| measure | figure | goal | |\n|---|---|---|---|\n");
  for (const Phase& p : phases) {
    const double want = static_cast<double>(anim::counts_per_s) / static_cast<double>(anim::pause_counts(p.k) > 0 ? anim::pause_counts(p.k) : 1);
    // Within 1 % of the pace asked; where more than a million ticks a second are asked, a million.
    const bool fast = want > fast_pace_goal_ticks_per_s;
    const bool pace_met = fast ? p.ticks_per_s >= fast_pace_goal_ticks_per_s
                               : std::fabs(p.ticks_per_s / want - 1.0) <= pace_tolerance;
    std::printf("| %s, k %.2f: ticks a second the loop counts; asked | %.0f; %.0f | %s | %s |\n", p.what, p.k,
                p.ticks_per_s, want, fast ? "at least 1,000,000" : "within 1 %", verdict(pace_met));
    std::printf("| the same: paints a second; CPU of this process (X server not included) | %.1f; %.2f %% | paints at "
                "most %.0f | %s |\n",
                p.paints_per_s, p.cpu_percent, refresh_hz + 1, verdict(p.paints_per_s <= refresh_hz + 1));
  }
  const auto& woke = scripted.start_pace;
  if (woke.size() > start_pace_ticks) {
    const double mean_ms = static_cast<double>(woke.back().at - woke.front().at) / start_pace_ticks / 1e4;
    const double asked_ms = static_cast<double>(anim::pause_counts(anim::startup_pause_counts)) / 1e4;
    std::vector<std::int64_t> late;
    for (const auto& w : woke) late.push_back(w.late);
    std::sort(late.begin(), late.end());
    const std::int64_t worst = late.back();
    const std::vector<std::int64_t> bare = bare_sleep_lateness(start_pace_ticks);
    std::printf("| start-up pace: wake-up after its tick's end, median; 99th of 100 | %.3f ms; %.3f ms | | |\n",
                static_cast<double>(late[late.size() / 2]) / 1e4, static_cast<double>(late[late.size() * 99 / 100]) / 1e4);
    std::printf("| the system's own sleep to a deadline, in this run, median; 99th; latest of %d | %.3f ms; %.3f ms; "
                "%.3f ms | | |\n",
                start_pace_ticks, static_cast<double>(bare[bare.size() / 2]) / 1e4,
                static_cast<double>(bare[bare.size() * 99 / 100]) / 1e4, static_cast<double>(bare.back()) / 1e4);
    const bool mean_met = std::fabs(mean_ms / asked_ms - 1.0) <= start_mean_tolerance;
    std::printf("| start-up pace, %d ticks: mean tick; asked | %.4f ms; %.4f ms | within 0.1 %% | %s |\n",
                start_pace_ticks, mean_ms, asked_ms, verdict(mean_met));
    std::printf("| start-up pace: latest wake-up after its tick's end | %.3f ms | at most %.1f ms | %s |\n",
                static_cast<double>(worst) / 1e4, start_late_goal_ms,
                verdict(static_cast<double>(worst) / 1e4 <= start_late_goal_ms));
  }
  return 0;
}
