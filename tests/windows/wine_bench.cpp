// Figures of the Windows program under Wine (tools/bench windows): the program file's size, the time
// from launch to the title picture on screen with the wineserver already running, and the CPU the
// program, the wineserver and the X server use at the start-up pace and at a pointer pace.
// A benchmark: it reports, it does not judge. Run it on an otherwise idle machine.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wine_session.h"

namespace zintara::windows_test {
namespace {

using realwindow::Program;

constexpr int launches = 10;
constexpr milliseconds cpu_window{10000};

struct Launched {
  std::unique_ptr<Program> program;
  realwindow::Window window = 0;
  double to_title_ms = -1;
};

// Starts the program and waits for its title picture on screen, watching from outside.
Launched launch(const WineDesktop& desktop) {
  Launched l;
  l.program = std::make_unique<Program>(desktop.x(), under_wine());
  l.window = find_client(desktop.display(), realwindow::program_caption, milliseconds(20000));
  if (l.window == 0) return l;
  const auto until = Clock::now() + milliseconds(20000);
  while (Clock::now() < until) {
    if (auto g = realwindow::grab(desktop.display(), l.window); g && realwindow::shown_slot(*g) == realwindow::title_slot) {
      l.to_title_ms = std::chrono::duration<double, std::milli>(Clock::now() - l.program->started()).count();
      break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return l;
}

// Ends it as the close button would, which needs no keyboard focus, and waits until it has gone.
void end(const WineDesktop& desktop, Launched& l) {
  if (l.window != 0) realwindow::send_close(desktop.display(), l.window);
  l.program->wait_exit(milliseconds(5000));
  l.program.reset();
}

struct Cpu {
  double program = 0, wineserver = 0, x_server = 0;
};

// The share of one core each used over `span`, in per cent.
Cpu cpu_over(const WineDesktop& desktop, Program& program, milliseconds span) {
  const double p0 = program.cpu_seconds(), w0 = realwindow::cpu_seconds(desktop.wineserver_pid()),
               x0 = realwindow::cpu_seconds(desktop.x_server_pid());
  std::this_thread::sleep_for(span);
  const double seconds = std::chrono::duration<double>(span).count();
  return {100 * (program.cpu_seconds() - p0) / seconds,
          100 * (realwindow::cpu_seconds(desktop.wineserver_pid()) - w0) / seconds,
          100 * (realwindow::cpu_seconds(desktop.x_server_pid()) - x0) / seconds};
}

void print_cpu(const char* what, const Cpu& c) {
  std::printf("%-58s %6.2f %% %6.2f %% %6.2f %% %6.2f %%\n", what, c.program, c.wineserver, c.x_server,
              c.program + c.wineserver + c.x_server);
}

}  // namespace
}  // namespace zintara::windows_test

int main() {
  using namespace zintara::windows_test;
  namespace rw = zintara::realwindow;
  struct stat st {};
  if (stat(ZINTARA_EXE, &st) == 0) {
    std::printf("%-58s %.2f MB (%lld bytes)\n", "zintara.exe, stripped, static", static_cast<double>(st.st_size) / 1e6,
                static_cast<long long>(st.st_size));
  }
  rw::reference_pictures();
  const WineDesktop desktop;

  // The first launch also starts Wine's own processes; it is not counted.
  Launched first = launch(desktop);
  std::printf("%-58s %.0f ms\n", "launch to the title, first launch (Wine starting up)", first.to_title_ms);
  end(desktop, first);

  std::vector<double> times;
  for (int i = 0; i < launches; ++i) {
    Launched l = launch(desktop);
    if (l.to_title_ms >= 0) times.push_back(l.to_title_ms);
    end(desktop, l);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    std::printf("%-58s %.0f ms (%.0f to %.0f, %zu launches)\n", "launch to the title, warm wineserver, median",
                times[times.size() / 2], times.front(), times.back(), times.size());
  }

  std::printf("\n%-58s %8s %8s %8s %8s\n", "CPU, share of one core over 10 s", "program", "wineserv", "Xvfb",
              "together");
  Launched l = launch(desktop);
  if (l.window == 0) return 1;
  // Past the start-up pause: the cycle plays ten frames a second.
  std::this_thread::sleep_for(rw::startup_pause + milliseconds(1000));
  print_cpu("playing at the start-up pace (0.1 s a tick)", cpu_over(desktop, *l.program, cpu_window));
  // The pointer on the picture's centre: 30 x X x Y = 2616 counts, 0.26 ms a tick.
  if (auto at = rw::client_origin(desktop.display(), l.window)) {
    rw::xdotool(desktop.x(), {"mousemove", std::to_string(at->x + 2 + 450), std::to_string(at->y + 2 + 300)});
    std::this_thread::sleep_for(milliseconds(1000));
    print_cpu("playing at the pointer pace of the centre (0.26 ms a tick)", cpu_over(desktop, *l.program, cpu_window));
  }
  end(desktop, l);
  return 0;
}
