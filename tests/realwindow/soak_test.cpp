// The real program soaked in random keys, pointer moves, clicks and drags: it must neither crash
// nor grow. 30 s in the test pass; ZINTARA_SOAK_SECONDS sets another length (3600 for an hour),
// ZINTARA_SOAK_SEED replays a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace zintara::realwindow {
namespace {

constexpr long default_soak_s = 30;
// Memory at the end may exceed memory after start-up by no more than this.
constexpr long growth_limit_kib = 1024;
// Clicks are kept well apart, so no two ever make a double click (the longest usual time is 500 ms).
constexpr milliseconds click_gap{1500};
constexpr milliseconds batch_gap_max{60};
constexpr int batch_commands_max = 12;
constexpr milliseconds sample_every{1000};
constexpr std::chrono::seconds report_every{300};

// Every key that steers the program, their keypad twins, and keys it ignores; never Esc.
const std::vector<std::string> soak_keys{
    "minus", "plus", "comma", "slash", "asterisk", "period", "space", "space", "KP_Add", "KP_Subtract",
    "KP_Multiply", "KP_Divide", "a", "Z", "5", "Return", "Tab", "BackSpace", "Left", "Up", "F1", "shift+a"};

long env_long(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return fallback;
  return std::strtol(v, nullptr, 10);
}

class Soak {
 public:
  Soak(Point client, std::uint64_t seed) : client_(client), random_(seed) {}

  // The next batch of input as an xdotool script; clicks only once `click_gap` has passed.
  std::string batch(Clock::time_point now) {
    std::string s;
    const int commands = pick(1, batch_commands_max);
    bool clicked = false;
    for (int i = 0; i < commands; ++i) {
      const int what = pick(0, 99);
      if (what < 45) {
        const auto& key = soak_keys[static_cast<std::size_t>(pick(0, static_cast<int>(soak_keys.size()) - 1))];
        s += "key " + key + "\n";
        ++keys;
      } else if (what < 97 || clicked || now - last_click_ < click_gap) {
        s += "mousemove " + place() + "\n";
        ++moves;
      } else if (what < 99) {
        s += "click 1\n";
        ++clicks;
        clicked = true;
      } else {
        // A drag: pressed over the picture, let go anywhere, even off the window or the screen's edge.
        s += "mousemove " + place() + "\nmousedown 1\nmousemove " + anywhere() + "\nmousemove " + anywhere() +
             "\nmouseup 1\n";
        ++drags;
        moves += 3;
        clicked = true;
      }
    }
    if (clicked) last_click_ = now;
    return s;
  }
  milliseconds pause() { return milliseconds(pick(0, static_cast<int>(batch_gap_max.count()))); }

  long keys = 0, moves = 0, clicks = 0, drags = 0;

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  // Somewhere over the picture, which is where moves are delivered.
  std::string place() {
    return std::to_string(client_.x + 2 + pick(0, 899)) + " " + std::to_string(client_.y + 2 + pick(0, 599));
  }
  std::string anywhere() { return std::to_string(pick(0, 1279)) + " " + std::to_string(pick(0, 1023)); }

  Point client_;
  std::mt19937_64 random_;
  Clock::time_point last_click_{};
};

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// Resident memory and what it is made of: the program's own, the libraries' pages, the window's
// shared image.
std::string resident(pid_t pid) {
  char text[160];
  std::snprintf(text, sizeof text, "resident %.2f MB (own %.2f, files %.2f, shared %.2f)",
                mib(status_kib(pid, "VmRSS")), mib(status_kib(pid, "RssAnon")), mib(status_kib(pid, "RssFile")),
                mib(status_kib(pid, "RssShmem")));
  return text;
}

TEST(Soak, RandomInputNeitherCrashesNorGrowsTheProgram) {
  const long soak_s = env_long("ZINTARA_SOAK_SECONDS", default_soak_s);
  const auto seed =
      static_cast<std::uint64_t>(env_long("ZINTARA_SOAK_SEED", static_cast<long>(std::random_device{}())));
  RecordProperty("seed", std::to_string(seed));
  std::printf("soak of %ld s, seed %llu (ZINTARA_SOAK_SEED replays it)\n", soak_s,
              static_cast<unsigned long long>(seed));

  Xvfb x;
  Program program(x);
  const Window window = find_window(x.display(), program_caption, milliseconds(3000));
  ASSERT_NE(window, 0u);
  const auto client = client_origin(x.display(), window);
  ASSERT_TRUE(client);
  // After the start-up pause and the first tick have settled.
  std::this_thread::sleep_until(program.started() + startup_pause + milliseconds(1500));
  const long start_kib = status_kib(program.pid(), "VmRSS");
  ASSERT_GT(start_kib, 0);
  const std::string at_start = resident(program.pid());

  Soak soak(*client, seed);
  long most_kib = start_kib;
  const auto t0 = Clock::now();
  const auto until = t0 + std::chrono::seconds(soak_s);
  auto next_sample = t0 + sample_every;
  auto next_report = t0 + report_every;
  bool sent_all = true;
  while (Clock::now() < until && program.running()) {
    sent_all = XdotoolScript(x, soak.batch(Clock::now())).wait() && sent_all;
    std::this_thread::sleep_for(soak.pause());
    if (Clock::now() >= next_sample) {
      most_kib = std::max(most_kib, status_kib(program.pid(), "VmRSS"));
      next_sample += sample_every;
    }
    if (Clock::now() >= next_report) {
      std::printf("%4lld s: %s; %ld keys, %ld moves, %ld clicks, %ld drags\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count()),
                  resident(program.pid()).c_str(), soak.keys, soak.moves, soak.clicks, soak.drags);
      std::fflush(stdout);
      next_report += report_every;
    }
  }
  ASSERT_TRUE(program.running()) << "the program ended during the soak, status "
                                 << program.wait_exit(milliseconds(0)).value_or(-1);
  // Let the last batch be handled before memory is read.
  std::this_thread::sleep_for(milliseconds(300));
  const long end_kib = status_kib(program.pid(), "VmRSS");
  const long peak_kib = status_kib(program.pid(), "VmHWM");
  const double cpu_s = program.cpu_seconds();
  most_kib = std::max(most_kib, end_kib);

  std::printf("| soak | %ld s |\n|---|---|\n", soak_s);
  std::printf("| input sent | %ld keys, %ld moves, %ld clicks, %ld drags |\n", soak.keys, soak.moves, soak.clicks,
              soak.drags);
  std::printf("| resident after start-up, at the end, most seen | %.2f MB, %.2f MB, %.2f MB |\n", mib(start_kib),
              mib(end_kib), mib(most_kib));
  std::printf("| after start-up | %s |\n| at the end | %s |\n", at_start.c_str(), resident(program.pid()).c_str());
  std::printf("| peak (VmHWM) | %.2f MB |\n", mib(peak_kib));
  std::printf("| CPU used by the program, start-up and soak | %.1f s |\n", cpu_s);
  RecordProperty("start_kib", static_cast<int>(start_kib));
  RecordProperty("end_kib", static_cast<int>(end_kib));

  EXPECT_TRUE(sent_all) << "xdotool failed on some input";
  EXPECT_LE(end_kib - start_kib, growth_limit_kib)
      << "resident memory grew from " << start_kib << " KiB to " << end_kib << " KiB";
  // Still answering: Esc ends it, with success.
  ASSERT_TRUE(xdotool(x, {"key", "Escape"}));
  EXPECT_EQ(program.wait_exit(milliseconds(1000)), std::optional<int>(0));
}

}  // namespace
}  // namespace zintara::realwindow
