// The long run under load: the program (soak_program, which reports its loop's tick count) in a
// private Xvfb, the pointer on the picture's centre moved every 100 ms, a key every second, and
// other processes keeping every core busy. Each minute: resident memory, CPU, and the ticks the
// loop counted against those asked; every key's effect is read back from the screen. Prints a
// table with each goal. Run by tools/soak, which takes the length.
//   soak_bench SECONDS [NICENESS OF THE LOAD]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace zintara::realwindow {
namespace {

constexpr milliseconds move_every{100};
constexpr int moves_per_key = 10;  // a key a second
constexpr std::chrono::seconds minute{60};
constexpr double counts_per_s = 1e7;
constexpr double pace_tolerance = 0.01;
// Memory may move by a page or two between samples; growth beyond this after the first minute fails.
constexpr long growth_limit_kib = 64;
constexpr int frame_count = 18;
// The centre of the picture, in its own pixels; the two places the pointer takes in turn around it.
constexpr int centre_x_px = 450, centre_y_px = 300;

int step_of(int from, int to) { return ((to - from) % frame_count + frame_count + 9) % frame_count - 9; }

// The counted program, started in the server with its report on a pipe.
class Counted {
 public:
  explicit Counted(const Xvfb& x) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", x.display_name().c_str(), 1);
      dup2(fds[1], STDOUT_FILENO);
      execl(SOAK_PROGRAM_EXE, SOAK_PROGRAM_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Counted() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fd_);
  }
  pid_t pid() const { return pid_; }
  // The exit status once it has ended within `limit`; nothing while it runs.
  std::optional<int> wait_exit(milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  struct Report {
    double at_counts, ticks, tick_counts;
    long keys_taken;  // by the loop, counted as it took them
  };
  // The reports that came since the last call.
  std::vector<Report> reports() {
    char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) pending_.append(buffer, static_cast<std::size_t>(got));
    std::vector<Report> out;
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      std::istringstream line(pending_.substr(0, end));
      Report r{};
      if (line >> r.at_counts >> r.ticks >> r.tick_counts >> r.keys_taken) out.push_back(r);
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string pending_;
};

// One minute's figures.
struct Minute {
  long rss_kib = 0, own_kib = 0;  // resident in all; of it the program's own (not files' pages)
  double cpu_percent = 0;
  double ticks = 0, asked = 0;  // counted by the loop; asked by the pointer's pace over the same time
  double pace_error() const { return asked > 0 ? ticks / asked - 1.0 : 0; }
};

// The keys in turn, a second apart, and what each must leave on screen: "+" spins the cycle, "*"
// stops it on the frame shown, then "*" steps one forward and "/" one back. The keypad's keys,
// which type their characters without shift, as XTEST sends a key alone.
enum class After { moving, still, one_on, one_back };
struct Key {
  const char* name;
  After after;
};
constexpr Key keys[] = {{"KP_Add", After::moving}, {"KP_Multiply", After::still}, {"KP_Multiply", After::one_on},
                        {"KP_Divide", After::one_back}};

}  // namespace
}  // namespace zintara::realwindow

int main(int argc, char** argv) {
  using namespace zintara::realwindow;
  if (argc < 2) {
    std::fprintf(stderr, "usage: soak_bench SECONDS [NICENESS OF THE LOAD]\n");
    return 2;
  }
  const long soak_s = std::strtol(argv[1], nullptr, 10);
  const int load_nice = argc > 2 ? std::atoi(argv[2]) : 0;
  reference_pictures();
  Xvfb x;
  Display* d = x.display();
  xdotool(x, {"mousemove", "1279", "1023"});  // off the window until the pause is over
  const BusyCores busy(load_nice);
  Counted program(x);
  const Window w = find_window(d, program_caption, milliseconds(10000));
  const auto origin = w != 0 ? client_origin(d, w) : std::nullopt;
  if (!origin) {
    std::fprintf(stderr, "soak_bench: the window never came up\n");
    return 1;
  }
  std::this_thread::sleep_for(startup_pause + milliseconds(1000));
  std::printf("soak of %ld s: pointer on the centre moved every %lld ms, a key a second, %u busy processes at "
              "niceness %d\n",
              soak_s, static_cast<long long>(move_every.count()), std::max(1u, std::thread::hardware_concurrency()),
              load_nice);
  std::printf("| minute | resident MB (its own) | CPU %% | ticks a second: counted; asked | pace | keys sent; seen |\n");
  std::printf("|---|---|---|---|---|---|\n");
  std::fflush(stdout);

  auto slot_now = [&] {
    const auto g = grab(d, w);
    return g ? shown_slot(*g) : -1;
  };
  std::vector<Minute> minutes;
  long keys_sent = 0, keys_seen = 0;
  // A key whose effect was not seen in its second: what it was, and when and as which it was sent.
  struct Missed {
    std::string what;
    long ordinal;
    Clock::time_point sent;
    std::optional<std::string> taken;  // what the loop's count said of it, once it said it took it
  };
  std::vector<Missed> lost;
  Clock::time_point last_key_sent{};
  long keys_taken = 0;
  int still_slot = -1;
  std::size_t next_key = 0;
  std::optional<Counted::Report> last_report;
  Minute now_minute;
  double cpu_at_minute = cpu_seconds(program.pid());
  const auto t0 = Clock::now();
  auto minute_end = t0 + minute;
  auto next_move = t0;
  // A movement of one pixel each way in turn: the pace stays the centre's within 0.2 %.
  auto move_pointer = [&](long tick) {
    const int dx = tick % 2 == 0 ? -1 : 1;
    fake_motion(d, origin->x + 2 + centre_x_px + dx, origin->y + 2 + centre_y_px - dx);
  };
  // Checks the last key's effect on screen, just before the next key goes.
  auto check_key = [&](const Key& key) {
    bool ok = false;
    std::string saw;
    if (key.after == After::moving) {
      std::vector<int> seen;
      for (int i = 0; i < 6; ++i) {
        if (const int s = slot_now(); s >= 0 && std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
        std::this_thread::sleep_for(milliseconds(40));
      }
      ok = seen.size() >= 3;
      for (int v : seen) saw += std::to_string(v) + " ";
    } else if (key.after == After::still) {
      const int a = slot_now();
      std::this_thread::sleep_for(milliseconds(150));
      const int b = slot_now();
      ok = a >= 0 && a == b;
      still_slot = a;
      saw = std::to_string(a) + " then " + std::to_string(b);
    } else {
      const int s = slot_now();
      ok = still_slot >= 0 && s >= 0 && step_of(still_slot, s) == (key.after == After::one_on ? 1 : -1);
      saw = std::to_string(still_slot) + " to " + std::to_string(s);
      still_slot = s;
    }
    if (ok) {
      ++keys_seen;
    } else {
      lost.push_back({std::string(key.name) + " at " +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count()) +
                          " s: saw " + saw,
                      keys_sent, last_key_sent, std::nullopt});
      if (keys_taken >= keys_sent) lost.back().taken = "the loop had taken it";
    }
  };

  for (long tick = 0; Clock::now() < t0 + std::chrono::seconds(soak_s); ++tick) {
    std::this_thread::sleep_until(next_move);
    next_move += move_every;
    if (program.wait_exit(milliseconds(0))) {
      std::fprintf(stderr, "soak_bench: the program ended during the soak\n");
      return 1;
    }
    move_pointer(tick);
    if (tick % moves_per_key == moves_per_key - 1) {
      if (keys_sent > 0) check_key(keys[(next_key + std::size(keys) - 1) % std::size(keys)]);
      fake_key(d, keys[next_key].name);
      last_key_sent = Clock::now();
      next_key = (next_key + 1) % std::size(keys);
      ++keys_sent;
    }
    for (const Counted::Report& r : program.reports()) {
      // Only the time at the centre's pace counts: not the start-up pace before the pointer came.
      if (last_report && std::fabs(r.tick_counts / last_report->tick_counts - 1.0) < pace_tolerance) {
        now_minute.ticks += r.ticks - last_report->ticks;
        now_minute.asked += (r.at_counts - last_report->at_counts) / last_report->tick_counts;
      }
      last_report = r;
      // Tells a key taken late from one lost: the loop's count, a report a second, says when.
      keys_taken = r.keys_taken;
      for (Missed& m : lost) {
        if (m.taken || keys_taken < m.ordinal) continue;
        const auto late = std::chrono::duration_cast<milliseconds>(Clock::now() - m.sent);
        m.taken = "the loop took it within " + std::to_string(late.count()) + " ms of its sending";
      }
    }
    if (Clock::now() >= minute_end) {
      const double cpu = cpu_seconds(program.pid());
      now_minute.cpu_percent = 100.0 * (cpu - cpu_at_minute) / 60.0;
      cpu_at_minute = cpu;
      now_minute.rss_kib = status_kib(program.pid(), "VmRSS");
      now_minute.own_kib = status_kib(program.pid(), "RssAnon");
      minutes.push_back(now_minute);
      std::printf("| %zu | %.2f (%.2f) | %.2f | %.0f; %.0f | %+.3f %% | %ld; %ld |\n", minutes.size(),
                  static_cast<double>(now_minute.rss_kib) / 1024.0, static_cast<double>(now_minute.own_kib) / 1024.0,
                  now_minute.cpu_percent, now_minute.ticks / 60.0,
                  now_minute.asked / 60.0, 100.0 * now_minute.pace_error(), keys_sent, keys_seen);
      std::fflush(stdout);
      now_minute = Minute{};
      minute_end += minute;
    }
  }
  std::this_thread::sleep_until(next_move + move_every * (moves_per_key - 1));  // the last key's second
  if (keys_sent > 0) check_key(keys[(next_key + std::size(keys) - 1) % std::size(keys)]);
  // The loop's last count: a still cycle reports only when woken, as the pointer's moves wake it.
  for (long tick = 0; tick < 15; ++tick) {
    move_pointer(tick);
    std::this_thread::sleep_for(move_every);
  }
  for (const Counted::Report& r : program.reports()) keys_taken = r.keys_taken;
  fake_key(d, "Escape");
  const auto status = program.wait_exit(milliseconds(2000));

  std::printf("\n| measure | figure | goal | |\n|---|---|---|---|\n");
  if (minutes.size() >= 2) {
    const long after_first = minutes[0].rss_kib, own_after_first = minutes[0].own_kib;
    long most = after_first, own_most = own_after_first;
    double cpu_low = minutes[1].cpu_percent, cpu_high = cpu_low, worst_pace = 0;
    for (std::size_t i = 1; i < minutes.size(); ++i) {
      most = std::max(most, minutes[i].rss_kib);
      own_most = std::max(own_most, minutes[i].own_kib);
      cpu_low = std::min(cpu_low, minutes[i].cpu_percent);
      cpu_high = std::max(cpu_high, minutes[i].cpu_percent);
    }
    for (const Minute& m : minutes) worst_pace = std::max(worst_pace, std::fabs(m.pace_error()));
    const long growth = own_most - own_after_first;
    std::printf("| resident memory after the first minute; most after it; growth | %.2f MB; %.2f MB; %ld KiB | "
                "| |\n",
                static_cast<double>(after_first) / 1024.0, static_cast<double>(most) / 1024.0, most - after_first);
    std::printf("| the program's own of it (not the files' pages): after the first minute; growth | %.2f MB; %ld KiB "
                "| no growth (%ld KiB of page noise) | %s |\n",
                static_cast<double>(own_after_first) / 1024.0, growth, growth_limit_kib,
                growth <= growth_limit_kib ? "met" : "MISSED");
    std::printf("| CPU a minute, lowest and highest after the first | %.2f %% to %.2f %% | flat | |\n", cpu_low, cpu_high);
    std::printf("| the pace, worst minute against asked | %.3f %% | within 1 %% | %s |\n", 100.0 * worst_pace,
                worst_pace <= pace_tolerance ? "met" : "MISSED");
  }
  std::printf("| keys sent; their effect seen on screen | %ld; %ld | every one | %s |\n", keys_sent, keys_seen,
              keys_seen == keys_sent ? "met" : "MISSED");
  for (const Missed& l : lost) {
    std::printf("  not seen: %s; %s\n", l.what.c_str(), l.taken.value_or("the loop never took it").c_str());
  }
  std::printf("| keys the loop took, by its own count | %ld of %ld | every one | %s |\n", keys_taken, keys_sent,
              keys_taken == keys_sent ? "met" : "MISSED");
  std::printf("| the end on Esc | status %d | 0 | %s |\n", status.value_or(-1),
              status == std::optional<int>(0) ? "met" : "MISSED");
  return 0;
}
