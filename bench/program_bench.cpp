// The running program measured from outside, in a private X server: time from launch to the
// title on screen, peak memory, and the CPU it takes while it plays and while it stands still.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

using namespace zintara::realwindow;

namespace {

const std::string caption =
    "       Morvalin Vindrel                       Use: SpaceBar + - / * mouse , .      ESC to Quit";
constexpr int launches = 10;
constexpr milliseconds cpu_window{10000};

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Milliseconds from launch until the title picture is on screen pixel for pixel.
double launch_to_title_ms(const Xvfb& x) {
  Program p(x);
  const Window w = find_window(x.display(), caption, milliseconds(5000));
  while (w != 0 && ms_since(p.started()) < 5000) {
    if (auto g = grab(x.display(), w); g && shown_slot(*g) == 18) return ms_since(p.started());
  }
  return -1;
}

long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Share of one core over `span`, in percent.
double cpu_share(pid_t pid, milliseconds span) {
  const double before = cpu_seconds(pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(span);
  return 100.0 * (cpu_seconds(pid) - before) / (ms_since(t0) / 1000.0);
}

}  // namespace

int main() {
  Xvfb x;
  reference_pictures();

  std::vector<double> title_ms;
  for (int i = 0; i < launches; ++i) title_ms.push_back(launch_to_title_ms(x));
  std::sort(title_ms.begin(), title_ms.end());

  Program p(x);
  const Window w = find_window(x.display(), caption, milliseconds(5000));
  std::this_thread::sleep_for(milliseconds(3500));  // past the start-up pause
  const double playing = cpu_share(p.pid(), cpu_window);
  xdotool(x, {"key", "asterisk"});
  std::this_thread::sleep_for(milliseconds(300));
  const double still = cpu_share(p.pid(), cpu_window);
  const long peak_kib = status_kib(p.pid(), "VmHWM");
  const long now_kib = status_kib(p.pid(), "VmRSS");
  (void)w;

  std::printf("| measure | figure |\n|---|---|\n");
  std::printf("| launch to title on screen, median of %d (min, max) | %.1f ms (%.1f, %.1f) |\n", launches,
              title_ms[title_ms.size() / 2], title_ms.front(), title_ms.back());
  std::printf("| peak memory (VmHWM), resident now (VmRSS) | %.1f MB, %.1f MB |\n", static_cast<double>(peak_kib) / 1024.0,
              static_cast<double>(now_kib) / 1024.0);
  std::printf("| CPU, playing at the start-up pace, %lld s | %.2f %% of one core |\n",
              static_cast<long long>(cpu_window.count() / 1000), playing);
  std::printf("| CPU, standing still, %lld s | %.2f %% of one core |\n",
              static_cast<long long>(cpu_window.count() / 1000), still);
  return 0;
}
