// Start-up decoding, one tick's show and repaint, and how closely pauses keep to their length.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "anim/steady_clock.h"
#include "pictures/pictures.h"
#include "window/main_window.h"

namespace zintara {
namespace {

void DecodeAll19(benchmark::State& state) {
  std::vector<std::uint8_t> out(pictures::width_px * pictures::height_px * 4);
  for (auto _ : state) {
    for (const auto& stream : pictures::stored_streams()) {
      if (pictures::decode(stream, pictures::PixelLayout::bgrx, out.data(), pictures::width_px * 4) !=
          pictures::DecodeError::none) {
        state.SkipWithError("decode failed");
        return;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(DecodeAll19)->Unit(benchmark::kMillisecond);

// Everything the window does in one tick: take the next picture and paint it to the X server.
void ShowAndRepaintOneTick(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (tools/bench starts one)");
    return;
  }
  window::StartError error = window::StartError::none;
  std::string message;
  auto w = window::MainWindow::create(&error, &message);
  if (w == nullptr) {
    state.SkipWithError(message.c_str());
    return;
  }
  w->show();
  w->PumpEvents();
  int holder = 1;
  for (auto _ : state) {
    w->ShowPicture(w->holder_picture(holder));
    w->PumpEvents();
    holder = holder % 18 + 1;
  }
}
BENCHMARK(ShowAndRepaintOneTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

// The pause of a tick with pause k: floor(k) + 1 counts. Reports the median of measured / asked.
void DelayAccuracy(benchmark::State& state) {
  const std::int64_t k = state.range(0);
  const std::int64_t counts = k + 1;
  anim::SteadyClock clock;
  std::vector<double> ratios;
  for (auto _ : state) {
    const std::int64_t t0 = now_ns();
    clock.wait_counts(counts);
    const std::int64_t t1 = now_ns();
    ratios.push_back(static_cast<double>(t1 - t0) / static_cast<double>(counts * anim::count_ns));
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(ratios.size() / 2), ratios.end());
  state.counters["median_measured_over_asked"] = ratios[ratios.size() / 2];
}
BENCHMARK(DelayAccuracy)->Arg(0)->Arg(99)->Arg(9999)->Arg(999999)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace zintara

BENCHMARK_MAIN();
