// The program wired as main.cpp wires it, with the loop's own count of ticks written out for the
// soak (soak_bench), which cannot see ticks of a fraction of a millisecond on the screen: about
// once a second of the clock, at a pump pass, a line "<clock counts> <ticks run> <counts a tick
// asked> <keys taken>" on stdout.
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <string>

#include "anim/form.h"
#include "window/platform.h"
#include "anim/units.h"
#include "window/sdl_window.h"

namespace zintara {
namespace {

constexpr std::int64_t counts_per_s = 10'000'000;

// The real window, unchanged, with each pump pass reporting the count when a second has passed.
class Counted final : public anim::Window {
 public:
  Counted(window::MainWindow& real, anim::Clock& clock) : real_(real), clock_(clock) {}
  void attach(anim::Form& form) { form_ = &form; }

  const anim::Picture& holder_picture(int holder) const override { return real_.holder_picture(holder); }
  void ShowPicture(const anim::Picture& p) override { real_.ShowPicture(p); }
  void Paint() override { real_.Paint(); }
  void PumpEvents() override {
    real_.PumpEvents();
    const std::int64_t now = clock_.now_counts();
    if (now - reported_ < counts_per_s) return;
    reported_ = now;
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%lld %lld %lld %lld\n", static_cast<long long>(now),
                                static_cast<long long>(form_->ticks_run()),
                                static_cast<long long>(anim::pause_counts(form_->k)),
                                static_cast<long long>(form_->keys_taken()));
    if (n > 0 && write(STDOUT_FILENO, line, static_cast<std::size_t>(n)) != n) reported_ = 0;  // tried again
  }
  bool input_pending() override { return real_.input_pending(); }
  bool wait_for_input(std::int64_t timeout) override { return real_.wait_for_input(timeout); }
  void wait_repainting(std::int64_t timeout) override { real_.wait_repainting(timeout); }
  std::int64_t refresh_counts() const override { return real_.refresh_counts(); }

 private:
  window::MainWindow& real_;
  anim::Clock& clock_;
  anim::Form* form_ = nullptr;
  std::int64_t reported_ = 0;
};

}  // namespace
}  // namespace zintara

int main() {
  using namespace zintara;
  auto started = window::MainWindow::create();
  if (!started.ok()) {
    window::report_error(started.failure().message);
    return anim::exit_status_error;
  }
  std::unique_ptr<window::MainWindow> win = std::move(started.value());
  window::SteadyClock clock;
  Counted counted(*win, clock);
  anim::Form form(counted, clock);
  counted.attach(form);
  win->attach(form);
  try {
    win->show();
    form.Form_Activate();
  } catch (const anim::QuitRequested&) {
    return anim::exit_status_quit;
  } catch (const anim::ErrorStop& stop) {
    window::report_error(stop.what());
    return anim::exit_status_error;
  }
  return 0;
}
