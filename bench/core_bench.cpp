// Start-up decoding, one tick's show and repaint, and how closely pauses keep to their length.
#include <benchmark/benchmark.h>
#include <time.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "window/platform.h"
#include "pictures/pictures.h"
#include "window/core/changed_tiles.h"
#include "window/core/tile_store.h"
#include "window/core/scale.h"
#include "window/core/scaled_paint.h"
#include "window/sdl_window.h"

namespace zintara {
namespace {

constexpr double tjbench_benchtime_s = 1.0;

// libjpeg-turbo's own benchmark, tjbench, on the same stream with the same pixel layout and
// decode flags: seconds per decode, from the frame rate it reports. Nothing if it cannot run.
std::optional<double> tjbench_seconds(const pictures::Stream& stream) {
  static std::map<std::string_view, std::optional<double>> known;
  if (auto it = known.find(stream.name); it != known.end()) return it->second;
  std::optional<double> seconds;
  // tjbench decides from the name's ending that the file is a JPEG to decompress.
  char path[] = "/tmp/zintara-tjbench-XXXXXX.jpg";
  const int fd = mkstemps(path, 4);
  if (fd >= 0) {
    const bool written = write(fd, stream.data, stream.size) == static_cast<ssize_t>(stream.size);
    close(fd);
    const std::string command = std::string("tjbench ") + path +
                                " -bgrx -stoponwarning -limitscans -nowrite -warmup 0.2 -benchtime " +
                                std::to_string(tjbench_benchtime_s) + " 2>/dev/null";
    if (std::FILE* out = written ? popen(command.c_str(), "r") : nullptr) {
      char line[512];
      while (std::fgets(line, sizeof line, out) != nullptr) {
        double fps = 0;
        const char* at = std::strstr(line, "Frame rate:");
        if (at != nullptr && std::sscanf(at, "Frame rate: %lf", &fps) == 1 && fps > 0) seconds = 1.0 / fps;
      }
      if (pclose(out) != 0) seconds.reset();
    }
    unlink(path);
  }
  known[stream.name] = seconds;
  return seconds;
}

double now_s() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Our decode of the given slots, timed per round, next to tjbench's time for the same streams.
void decode_against_tjbench(benchmark::State& state, int first, int last) {
  const auto streams = pictures::stored_streams();
  std::vector<std::uint8_t> out(pictures::width_px * pictures::height_px * 4);
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = now_s();
    for (int slot = first; slot < last; ++slot) {
      if (pictures::decode(streams[slot], pictures::PixelLayout::bgrx, out.data(), pictures::width_px * 4) !=
          pictures::DecodeError::none) {
        state.SkipWithError("decode failed");
        return;
      }
    }
    benchmark::DoNotOptimize(out.data());
    ours_s += now_s() - t0;
  }
  double theirs_s = 0;
  for (int slot = first; slot < last; ++slot) {
    const auto t = tjbench_seconds(streams[slot]);
    if (!t) {
      state.SkipWithError("tjbench did not run (package libjpeg-turbo-progs)");
      return;
    }
    theirs_s += *t;
  }
  const double ours_per_round_s = ours_s / static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_per_round_s * 1e3;
  state.counters["tjbench_ms"] = theirs_s * 1e3;
  state.counters["ours_over_tjbench"] = ours_per_round_s / theirs_s;
  state.SetLabel(last - first == 1 ? std::string(streams[first].name) : "all 19");
}

void DecodeAll19(benchmark::State& state) { decode_against_tjbench(state, 0, pictures::count); }
BENCHMARK(DecodeAll19)->Unit(benchmark::kMillisecond);

void DecodeOne(benchmark::State& state) {
  const int slot = static_cast<int>(state.range(0));
  decode_against_tjbench(state, slot, slot + 1);
}
BENCHMARK(DecodeOne)->DenseRange(0, pictures::count - 1)->Unit(benchmark::kMillisecond);

// All 19 decoded the way start-up does it: slots handed out one at a time to `threads` threads,
// into a fresh block of memory advised to take large pages, which the kernel must first find
// and clear. Next to DecodeAll19 (one thread, memory reused) it shows what fresh memory and a
// second core are worth on this machine.
void DecodeAll19AsAtStartUp(benchmark::State& state) {
  const auto streams = pictures::stored_streams();
  const int threads = static_cast<int>(state.range(0));
  constexpr std::size_t large_page_bytes = std::size_t{2} << 20;
  constexpr std::size_t picture_bytes = std::size_t{pictures::width_px} * pictures::height_px * 4;
  constexpr std::size_t block_bytes =
      (picture_bytes * pictures::count + large_page_bytes - 1) / large_page_bytes * large_page_bytes;
  bool failed = false;
  for (auto _ : state) {
    auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(large_page_bytes, block_bytes));
    if (block == nullptr) {
      state.SkipWithError("no memory");
      return;
    }
    madvise(block, block_bytes, MADV_HUGEPAGE);
    std::atomic<int> next{0};
    auto work = [&] {
      for (int slot = next.fetch_add(1); slot < pictures::count; slot = next.fetch_add(1)) {
        if (pictures::decode(streams[slot], pictures::PixelLayout::bgrx, block + slot * picture_bytes,
                             pictures::width_px * 4) != pictures::DecodeError::none) {
          failed = true;
        }
      }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
    for (auto& h : helpers) h.join();
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  if (failed) state.SkipWithError("decode failed");
}
BENCHMARK(DecodeAll19AsAtStartUp)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Everything the window does in one tick: take the next picture and paint it to the X server.
void ShowAndRepaintOneTick(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display (tools/bench starts one)");
    return;
  }
  auto started = window::MainWindow::create();
  if (!started.ok()) {
    state.SkipWithError(started.failure().message.c_str());
    return;
  }
  std::unique_ptr<window::MainWindow> w = std::move(started.value());
  w->show();
  w->PumpEvents();
  int holder = 1;
  for (auto _ : state) {
    w->ShowPicture(w->holder_picture(holder));
    w->Paint();
    w->PumpEvents();
    holder = holder % 18 + 1;
  }
}
BENCHMARK(ShowAndRepaintOneTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

constexpr int cycle_max_tiles =
    pictures::frame_count * (pictures::width_px / window::tile_px) * (pictures::height_px / window::tile_px);

// The cycle's frames taken into a tile store of their own: a table each, none if a picture does
// not decode.
struct CycleTiles {
  CycleTiles() {
    constexpr int w = pictures::width_px, h = pictures::height_px;
    std::vector<std::uint8_t> picture(std::size_t{w} * h * 4);
    for (int slot = 0; slot < pictures::frame_count; ++slot) {
      if (pictures::decode(pictures::stored_streams()[slot], pictures::PixelLayout::bgrx, picture.data(), w * 4) !=
          pictures::DecodeError::none) {
        tables.clear();
        return;
      }
      tables.push_back(store.add({picture.data(), w, h, w * 4, 4}));
    }
  }
  std::vector<std::uint8_t> atlas = std::vector<std::uint8_t>(window::TileStore::atlas_bytes(cycle_max_tiles));
  window::TileStore store{atlas.data(), cycle_max_tiles};
  std::vector<window::TileTable> tables;
};

// Working out one paint's copies, as every paint does: from each frame of the cycle to each other
// one, the pointer's pace deciding which frame the next paint finds.
void TileCopiesOnePaint(benchmark::State& state) {
  const CycleTiles cycle;
  const std::vector<window::TileTable>& tables = cycle.tables;
  if (tables.empty()) {
    state.SkipWithError("a picture did not decode");
    return;
  }
  std::size_t from = 0, to = 1, copies = 0;
  for (auto _ : state) {
    const std::vector<window::TileCopy> c = window::tile_copies(&tables[from], tables[to]);
    copies += c.size();
    benchmark::DoNotOptimize(c.data());
    to = (to + 1) % tables.size();
    if (to == from) {
      from = (from + 1) % tables.size();
      to = (from + 1) % tables.size();
    }
  }
  state.counters["copies a paint"] = benchmark::Counter(static_cast<double>(copies) / static_cast<double>(state.iterations()));
}
BENCHMARK(TileCopiesOnePaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Painting the picture of each tick at another scale, in this process alone (the X server's share
// is in program_bench): the tiles that change from one frame of the cycle to the next, copied
// from the tile store's atlas into the one picture the scaled painter reads, then scaled into a
// window's pixels. The argument is the scale in hundredths.
void PaintOneTickScaled(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  constexpr int w = pictures::width_px, h = pictures::height_px;
  const CycleTiles cycle;
  const std::vector<window::TileTable>& tables = cycle.tables;
  if (tables.empty()) {
    state.SkipWithError("a picture did not decode");
    return;
  }
  std::vector<std::uint8_t> picture(std::size_t{w} * h * 4);
  const window::Layout layout(scale, window::client_size(scale));
  const window::ScaledPainter painter(w, h, layout.picture());
  std::vector<std::uint8_t> screen(std::size_t{4} * layout.window().w * layout.window().h);
  const window::PixelTarget to{screen.data(), layout.window().w, layout.window().h, layout.window().w * 4};
  std::vector<std::vector<window::TileCopy>> changes;
  for (int slot = 0; slot < pictures::frame_count; ++slot) {
    changes.push_back(window::tile_copies(&tables[slot], tables[(slot + 1) % pictures::frame_count]));
  }
  window::copy_tiles(cycle.store.atlas(), window::tile_copies(nullptr, tables[0]), picture.data(), w * 4, 0, 0);
  int slot = 0;
  std::int64_t pixels = 0;
  std::vector<window::PixelRect> parts;
  for (auto _ : state) {
    const int next = (slot + 1) % pictures::frame_count;
    window::copy_tiles(cycle.store.atlas(), changes[slot], picture.data(), w * 4, 0, 0);
    parts.clear();
    for (const window::TileCopy& c : changes[slot]) parts.push_back(c.to());
    for (const auto& r : painter.paint({picture.data(), w, h, w * 4, 4}, to, parts)) pixels += r.w * r.h;
    benchmark::DoNotOptimize(screen.data());
    slot = next;
  }
  state.counters["window px a tick"] = benchmark::Counter(static_cast<double>(pixels) / static_cast<double>(state.iterations()));
}
BENCHMARK(PaintOneTickScaled)->Arg(200)->Arg(150)->Arg(125)->Arg(88)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

// Pauses of floor(k) + 1 counts one after another on the loop's absolute schedule, each deadline
// the last plus the pause: the mean pause over asked (lateness does not add up, so this is the
// pace), and how late a single wake-up is, median in microseconds.
void DelayAccuracy(benchmark::State& state) {
  const std::int64_t k = state.range(0);
  const std::int64_t counts = k + 1;
  window::SteadyClock clock;
  std::vector<double> late_us;
  const std::int64_t t0 = now_ns();
  std::int64_t deadline = clock.now_counts();
  const std::int64_t first = deadline;
  for (auto _ : state) {
    deadline += counts;
    clock.wait_until(deadline);
    late_us.push_back(static_cast<double>(clock.now_counts() - deadline) * anim::count_ns / 1e3);
  }
  const double asked_ns = static_cast<double>((deadline - first) * anim::count_ns);
  state.counters["mean_over_asked"] = static_cast<double>(now_ns() - t0) / asked_ns;
  std::nth_element(late_us.begin(), late_us.begin() + static_cast<long>(late_us.size() / 2), late_us.end());
  state.counters["median_late_us"] = late_us[late_us.size() / 2];
}
BENCHMARK(DelayAccuracy)->Arg(0)->Arg(99)->Arg(9999)->Arg(999999)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

constexpr double decode_ratio_goal = 1.2;
constexpr double delay_tolerance = 0.01;
constexpr std::int64_t delay_goal_from_k = 9999;

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// The console table as usual, then each figure next to its goal.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) runs_[run.benchmark_name()] = run;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n| measure | figure | goal | |\n|---|---|---|---|\n");
    if (const Run* all = find("DecodeAll19")) {
      const double ratio = counter(*all, "ours_over_tjbench");
      std::printf("| decoding all 19 pictures: ours; tjbench on the same streams | %.2f ms; %.2f ms | | |\n",
                  counter(*all, "ours_ms"), counter(*all, "tjbench_ms"));
      std::printf("| ours over tjbench | %.2f | at most %.1f | %s |\n", ratio, decode_ratio_goal,
                  verdict(ratio <= decode_ratio_goal));
    }
    const Run* one = find("DecodeAll19AsAtStartUp/1/real_time");
    const Run* two = find("DecodeAll19AsAtStartUp/2/real_time");
    if (one != nullptr && two != nullptr) {
      std::printf("| decoding all 19 as at start-up, into fresh memory: one thread; two | %.2f ms; %.2f ms "
                  "(two threads %.2f times as fast) | | |\n",
                  one->GetAdjustedRealTime(), two->GetAdjustedRealTime(),
                  one->GetAdjustedRealTime() / two->GetAdjustedRealTime());
    }
    if (const Run* tick = find("ShowAndRepaintOneTick/min_time:2.000")) {
      std::printf("| one tick's show and repaint | %.0f us (%.0f us of CPU) | | |\n", tick->GetAdjustedRealTime(),
                  tick->GetAdjustedCPUTime());
    }
    std::string figures;
    bool met = true;
    bool any = false;
    for (const std::int64_t k : {0, 99, 9999, 999999}) {
      const Run* run = find("DelayAccuracy/" + std::to_string(k) + "/min_time:1.000");
      if (run == nullptr) continue;
      const double ratio = counter(*run, "mean_over_asked");
      figures += (figures.empty() ? "" : "; ") + std::string("k = ") + std::to_string(k) + ": " +
                 format("%.4f", ratio) + " (" + format("%.0f", counter(*run, "median_late_us")) + " us)";
      if (k >= delay_goal_from_k) met = met && ratio >= 1.0 - delay_tolerance && ratio <= 1.0 + delay_tolerance;
      any = true;
    }
    if (any) {
      std::printf("| pauses on the absolute schedule, mean over asked (a wake-up's median lateness) | %s | within "
                  "%.0f %% for k >= %lld | %s |\n",
                  figures.c_str(), delay_tolerance * 100, static_cast<long long>(delay_goal_from_k), verdict(met));
    }
  }

 private:
  const Run* find(const std::string& name) const {
    const auto it = runs_.find(name);
    return it == runs_.end() ? nullptr : &it->second;
  }
  static double counter(const Run& run, const std::string& name) {
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
  }
  static std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
  }

  std::map<std::string, Run> runs_;
};

}  // namespace
}  // namespace zintara

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zintara::GoalReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
