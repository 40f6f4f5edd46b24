// The program natively on Wayland, under a headless sway of its own, at the pointer's paces: the
// CPU of the program and of sway over 10 s with the pointer resting at each place, and of wayvnc,
// whose virtual pointer it is (headless sway has none of its own). Run by tools/bench wayland.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "wayland_session.h"
#include "window/core/surface.h"

namespace {

using namespace zintara;
using std::chrono::milliseconds;

constexpr milliseconds past_startup = milliseconds(4000);
constexpr milliseconds settle = milliseconds(1000);
constexpr milliseconds measured = milliseconds(10000);

// CPU time `pid` has used so far, in clock ticks; -1 if it has gone.
long long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(stat, all)) return -1;
  std::istringstream fields(all.substr(all.rfind(')') + 2));  // past the command's name
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

double percent(long long ticks) {
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
         std::chrono::duration<double>(measured).count();
}

}  // namespace

int main() {
  using namespace zintara::realwindow;
  if (!sway_installed()) {
    std::fprintf(stderr, "sway is not installed (tools/setup test installs it)\n");
    return 1;
  }
  WaylandScreen screen;
  screen.pointer = true;
  WaylandSession s(screen);
  if (!s.window || !s.pointer) {
    std::fprintf(stderr, "no window of the program's, or no pointer\n");
    return 1;
  }
  std::this_thread::sleep_for(past_startup);
  struct Place {
    const char* name;
    int x, y;  // picture pixels
  };
  const Place places[] = {{"bottom-right", 899, 599}, {"centre", 450, 300}, {"5 px from the top-left", 5, 5}};
  const pid_t program = s.program->pid();
  const pid_t sway = s.sway.pid();
  for (const Place& p : places) {
    s.window = window_placement(s.sway, program).value_or(*s.window);
    s.pointer->move(s.window->x + window::edge_px + p.x, s.window->y + window::edge_px + p.y);
    std::this_thread::sleep_for(settle);
    const long long a = cpu_ticks(program), b = cpu_ticks(sway), c = cpu_ticks(s.pointer->pid());
    std::this_thread::sleep_for(measured);
    const long long d = cpu_ticks(program), e = cpu_ticks(sway), f = cpu_ticks(s.pointer->pid());
    std::printf("pointer at %s: program %.2f %%, sway %.2f %%, together %.2f %% (goal: at most 3 %%); wayvnc %.2f %%\n",
                p.name, percent(d - a), percent(e - b), percent(d - a + e - b), percent(f - c));
    std::fflush(stdout);
  }
  // wayvnc, a VNC server, has sway copy out what it shows; gone, the program keeps its last pace.
  s.pointer.reset();
  std::this_thread::sleep_for(settle);
  const long long a = cpu_ticks(program), b = cpu_ticks(sway);
  std::this_thread::sleep_for(measured);
  const long long d = cpu_ticks(program), e = cpu_ticks(sway);
  std::printf("the last pace kept, wayvnc gone: program %.2f %%, sway %.2f %%, together %.2f %%\n", percent(d - a),
              percent(e - b), percent(d - a + e - b));
  return 0;
}
