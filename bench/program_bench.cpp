// The running program measured from outside, in a private X server: time from launch to the
// title on screen (next to feh showing the same picture, launched and watched the same way), the
// memory it adds to the system while it plays (next to feh and gifview playing the same frames),
// peak memory, and the CPU it takes while it plays and while it stands still. Prints a table with
// each figure's goal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pictures/pictures.h"
#include "x_session.h"

using namespace zintara::realwindow;

namespace {

constexpr int launches = 15;
constexpr milliseconds cpu_window{10000};
constexpr milliseconds give_up{5000};
const std::string feh_caption = "zintara-bench-feh";
// feh decodes with its own library, which rounds and upsamples a little differently from ours:
// its title picture differs from ours by 0.4 of a step per channel on average.
constexpr double mean_channel_difference_limit = 2.0;
constexpr int strip_rows = 4;
constexpr std::chrono::microseconds poll_gap{1000};
constexpr double launch_ratio_goal = 1.0;
constexpr double launch_ratio_busy_goal = 1.3;  // with one core kept busy by another process
constexpr double cpu_to_title_ratio_goal = 1.5;
constexpr double peak_mib_goal = 56.0;
constexpr double scale_2_peak_mib_goal = 30.0;
constexpr double memory_added_mib_goal = 20.0;
// Each viewer's memory is read this long after its launch, its CPU over the span after that.
constexpr milliseconds memory_at{6000};
constexpr milliseconds viewer_cpu_window{5000};
constexpr milliseconds server_settle{500};
constexpr int frame_delay_cs = 10;  // the start-up pace: ten frames a second
constexpr double cpu_percent_goal = 0.5;
constexpr milliseconds pace_window{5000};
constexpr double pointer_pace_cpu_goal = 3.0;   // program and X server together
constexpr double standing_still_cpu_goal = 0.2;  // program and X server together
constexpr int key_presses = 10;
constexpr double refresh_ms = 1000.0 / 60.0;

// The program to measure: this build's, or another build named by ZINTARA_BENCH_PROGRAM, so that
// two builds can be measured side by side on the same machine.
Launch program_launch() {
  Launch how;
  if (const char* other = std::getenv("ZINTARA_BENCH_PROGRAM"); other != nullptr) how.program = other;
  return how;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Whether `g`, taken from client (gx, gy), shows `picture` placed with its top-left pixel at
// client (x0, y0): the channels differ by little on average, as a different decoder's rounding
// makes them, where a picture not yet or only partly drawn differs by far more. Both programs
// are judged alike.
bool shows(const Grab& g, int gx, int gy, const std::vector<std::uint32_t>& picture, int x0, int y0) {
  const int w = zintara::pictures::width_px;
  double sum = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const std::uint32_t a = g.at(x, y);
      const std::uint32_t b = picture[static_cast<std::size_t>((gy + y - y0) * w + (gx + x - x0))];
      for (int shift = 0; shift <= 16; shift += 8) {
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
      }
    }
  }
  return sum / (3.0 * g.width * g.height) <= mean_channel_difference_limit;
}

// Polls the screen from launch until the window with `caption` shows the title picture at
// (x0, y0); milliseconds from launch, or -1 if it never did. The window is awaited without
// asking the server anything, then a strip across the picture is watched, so the watching does
// not slow the server the program talks to; the whole picture is checked once the strip matches.
double until_title_shown(Display* d, MapWatch& watch, Clock::time_point launched, const std::string& caption, int x0,
                         int y0) {
  const Window w = watch.await(caption, give_up);
  const auto& title = reference_pictures()[title_slot];
  const int strip_x = x0, strip_y = y0 + zintara::pictures::height_px / 2;
  while (w != 0 && ms_since(launched) < static_cast<double>(give_up.count())) {
    if (auto strip = grab_area(d, w, strip_x, strip_y, zintara::pictures::width_px, strip_rows);
        strip && shows(*strip, strip_x, strip_y, title, x0, y0)) {
      const double at = ms_since(launched);
      auto whole = grab_area(d, w, x0, y0, zintara::pictures::width_px, zintara::pictures::height_px);
      if (whole && shows(*whole, x0, y0, title, x0, y0)) return at;
    }
    std::this_thread::sleep_for(poll_gap);
  }
  return -1;
}

// One launch's time to the title, and the CPU time it took to get there (all its threads,
// up to the moment it is stopped once the title is seen).
struct Launched {
  double ms = -1;
  double cpu_ms = -1;
};

Launched zintara_to_title(const Xvfb& x) {
  MapWatch watch(x.display());
  Program p(x, program_launch());
  Launched out;
  out.ms = until_title_shown(x.display(), watch, p.started(), program_caption, 2, 2);
  kill(p.pid(), SIGKILL);
  if (p.wait_exit(give_up)) out.cpu_ms = p.cpu_seconds() * 1e3;
  return out;
}

// feh showing the title picture from a file, in a window of its own size, like ours.
Launched feh_to_title(const Xvfb& x, const std::string& file) {
  MapWatch watch(x.display());
  const auto launched = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", x.display_name().c_str(), 1);
    execlp("feh", "feh", "--title", feh_caption.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Launched out;
  out.ms = until_title_shown(x.display(), watch, launched, feh_caption, 0, 0);
  kill(pid, SIGKILL);
  rusage usage{};
  if (wait4(pid, nullptr, 0, &usage) == pid) out.cpu_ms = cpu_seconds(usage) * 1e3;
  return out;
}

// Median wall time of running `exe` to its end, over `runs` runs.
double run_to_end_ms(const char* exe, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execl(exe, exe, static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    if (waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0) ms.push_back(ms_since(t0));
  }
  return median(ms);
}

// Share of one core over `span`, in percent.
double cpu_share(Program& p, milliseconds span) {
  const double before = p.cpu_seconds();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(span);
  return 100.0 * (p.cpu_seconds() - before) / (ms_since(t0) / 1000.0);
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// Shares of one core, in percent, that the program and the X server take over the same span.
struct Shares {
  double program = 0, server = 0;
  double both() const { return program + server; }
};
Shares cpu_shares(Program& p, const Xvfb& x, milliseconds span) {
  const double program0 = p.cpu_seconds(), server0 = cpu_seconds(x.pid());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(span);
  const double seconds = ms_since(t0) / 1000.0;
  return {100.0 * (p.cpu_seconds() - program0) / seconds, 100.0 * (cpu_seconds(x.pid()) - server0) / seconds};
}

// Milliseconds from a space typed (through XTEST, at once) until the window shows the title
// picture, and from a second space until it shows a frame again; all the samples.
std::vector<double> key_to_screen_ms(Display* d, Window w, int presses) {
  const auto& title = reference_pictures()[title_slot];
  const int w_px = zintara::pictures::width_px, strip_y = 2 + zintara::pictures::height_px / 2;
  std::vector<double> samples;
  for (int i = 0; i < presses; ++i) {
    const bool want_title = i % 2 == 0;
    const auto t0 = Clock::now();
    if (!fake_key(d, "space")) return {};
    while (ms_since(t0) < 1000) {
      auto strip = grab_area(d, w, 2, strip_y, w_px, strip_rows);
      if (strip && shows(*strip, 2, strip_y, title, 2, 2) == want_title) {
        samples.push_back(ms_since(t0));
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(milliseconds(150));
  }
  return samples;
}

// The program at a desktop scale, in a server large enough for its window at that scale: the CPU
// it and the server take playing at the start-up pace, and its peak memory by then.
struct ScaledRun {
  const char* scale;
  std::string resources;
  int width = 0, height = 0;
  Shares start_pace;
  double peak_mib = -1;
};

void run_scaled(ScaledRun& run) {
  Xvfb x(2560, 1600);
  if (!run.resources.empty()) set_resources(x.display(), run.resources);
  Program p(x, program_launch());
  const Window w = find_window(x.display(), program_caption, give_up);
  std::this_thread::sleep_until(p.started() + startup_pause + milliseconds(500));
  if (const auto g = geometry(x.display(), w)) {
    run.width = g->width;
    run.height = g->height;
  }
  run.start_pace = cpu_shares(p, x, cpu_window);
  run.peak_mib = static_cast<double>(status_kib(p.pid(), "VmHWM")) / 1024.0;
}

// A proportional set size of /proc/PID/smaps_rollup (shared pages split among the processes
// sharing them), in KiB: "Pss" for all of it, "Pss_Anon" and so on; -1 if the process is not there.
long pss_kib(pid_t pid, const std::string& field = "Pss") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The X server's own memory and its share of memory shared with its clients: its anonymous and
// shared-memory PSS. Its libraries' pages are left out, as their share moves whenever another
// process on the machine maps the same libraries.
long server_pss_kib(pid_t pid) {
  const long anon = pss_kib(pid, "Pss_Anon"), shmem = pss_kib(pid, "Pss_Shmem");
  return anon < 0 || shmem < 0 ? -1 : anon + shmem;
}

// The 18 frames as files for the other viewers: the very JPEG streams the program carries, and
// an animated GIF of them at ten frames a second, made with netpbm and gifsicle. Removed at the end.
struct FrameFiles {
  std::string dir;
  std::vector<std::string> jpegs;
  std::string gif;  // empty if it could not be made
  FrameFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zintara-bench-frames-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    std::string gif_frames;
    for (int slot = 0; slot < zintara::pictures::frame_count; ++slot) {
      const auto& stream = zintara::pictures::stored_streams()[static_cast<std::size_t>(slot)];
      const std::string name = dir + "/frame" + std::to_string(100 + slot).substr(1);
      std::ofstream(name + ".jpg", std::ios::binary).write(reinterpret_cast<const char*>(stream.data),
                                                           static_cast<std::streamsize>(stream.size));
      jpegs.push_back(name + ".jpg");
      const std::string to_gif = "jpegtopnm -quiet " + name + ".jpg | pnmquant -quiet 256 | pamtogif -quiet > " + name + ".gif";
      if (std::system(to_gif.c_str()) != 0) return;
      gif_frames += " " + name + ".gif";
    }
    const std::string animate = "gifsicle --no-warnings --delay " + std::to_string(frame_delay_cs) + " --loopcount=forever" +
                                gif_frames + " > " + dir + "/frames.gif";
    if (std::system(animate.c_str()) == 0) gif = dir + "/frames.gif";
  }
  ~FrameFiles() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

// A viewer playing the frames in a server of its own: what it adds to the system's memory, its
// own PSS and the server's growth in anonymous and shared PSS, `memory_at` after its launch, and
// the CPU it and the server take over the span after that.
struct MemoryRun {
  const char* viewer;
  double own_mib = -1, server_growth_mib = -1;
  Shares cpu;
  double added_mib() const { return own_mib + server_growth_mib; }
};

// `command` empty: ours.
void run_memory(MemoryRun& run, const std::vector<std::string>& command) {
  Xvfb x;
  std::this_thread::sleep_for(server_settle);
  const long server_before = server_pss_kib(x.pid());
  std::optional<Program> ours;
  pid_t pid = -1;
  if (command.empty()) {
    ours.emplace(x, program_launch());
    pid = ours->pid();
  } else {
    pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", x.display_name().c_str(), 1);
      std::vector<char*> args;
      for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  const auto launched = Clock::now();
  std::this_thread::sleep_until(launched + memory_at);
  const long own = pss_kib(pid), server_after = server_pss_kib(x.pid());
  if (own >= 0 && server_before >= 0 && server_after >= 0) {
    run.own_mib = static_cast<double>(own) / 1024.0;
    run.server_growth_mib = static_cast<double>(server_after - server_before) / 1024.0;
  }
  const double own0 = cpu_seconds(pid), server0 = cpu_seconds(x.pid());
  std::this_thread::sleep_for(viewer_cpu_window);
  const double seconds = ms_since(launched + memory_at) / 1000.0;
  run.cpu = {100.0 * (cpu_seconds(pid) - own0) / seconds, 100.0 * (cpu_seconds(x.pid()) - server0) / seconds};
  if (!ours) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Memory added while playing, each viewer in a fresh server: ours, feh showing the frames one
// after another at ten a second (it decodes each again), gifview playing them as a GIF (it keeps
// every frame in the X server).
std::vector<MemoryRun> memory_runs() {
  const FrameFiles files;
  std::vector<std::string> feh_command = {"feh", "--title", feh_caption, "--slideshow-delay", "0.1"};
  feh_command.insert(feh_command.end(), files.jpegs.begin(), files.jpegs.end());
  std::vector<MemoryRun> memory = {{"Zintara", -1, -1, {}}, {"feh (decodes each frame again)", -1, -1, {}},
                                   {"gifview (keeps every frame in the X server)", -1, -1, {}}};
  run_memory(memory[0], {});
  if (files.jpegs.size() == static_cast<std::size_t>(zintara::pictures::frame_count)) run_memory(memory[1], feh_command);
  if (!files.gif.empty()) run_memory(memory[2], {"gifview", "--animate", files.gif});
  return memory;
}

void print_memory_rows(const std::vector<MemoryRun>& memory) {
  const std::string goal = "at most " + std::to_string(static_cast<int>(memory_added_mib_goal)) + " MB";
  for (const MemoryRun& run : memory) {
    const bool ours_row = &run == &memory.front();
    if (run.own_mib < 0) {
      std::printf("| memory added while playing: %s | did not run | | |\n", run.viewer);
      continue;
    }
    std::printf("| memory added while playing, %lld s in: %s: own PSS + X server's anonymous and shared PSS growth; CPU over the next "
                "%lld s, own + X server | %.1f MB + %.1f MB = %.1f MB; %.2f %% + %.2f %% | %s | %s |\n",
                static_cast<long long>(memory_at.count() / 1000), run.viewer,
                static_cast<long long>(viewer_cpu_window.count() / 1000), run.own_mib, run.server_growth_mib,
                run.added_mib(), run.cpu.program, run.cpu.server,
                ours_row ? goal.c_str() : "", ours_row ? verdict(run.added_mib() <= memory_added_mib_goal) : "");
  }
}

void print_scale_2_peak(double peak_mib) {
  std::printf("| peak memory (VmHWM) at scale 2 | %.1f MB | at most %.0f MB | %s |\n", peak_mib, scale_2_peak_mib_goal,
              verdict(peak_mib > 0 && peak_mib <= scale_2_peak_mib_goal));
}

struct PaceRow {
  const char* where;
  int px, py;  // picture pixel under the pointer
  double k;
  Shares playing, still;
  std::vector<double> key_ms;
};

}  // namespace

int main(int argc, char** argv) {
  // With --launch, only the launches next to feh's: what a change to start-up is judged by; with
  // --memory, only the memory added next to feh's and gifview's, and the peak at scale 2.
  const bool launch_only = argc > 1 && std::string(argv[1]) == "--launch";
  const bool memory_only = argc > 1 && std::string(argv[1]) == "--memory";
  if (memory_only) {
    const std::vector<MemoryRun> memory = memory_runs();
    ScaledRun at_2{"2 (Xft.dpi 192)", "Xft.dpi:\t192\n", 0, 0, {}, -1};
    run_scaled(at_2);
    std::printf("| measure | figure | goal | |\n|---|---|---|---|\n");
    print_memory_rows(memory);
    print_scale_2_peak(at_2.peak_mib);
    return 0;
  }
  Xvfb x;
  reference_pictures();

  // The title picture as a file for feh: the very stream the program carries.
  char title_file[] = "/tmp/zintara-bench-title-XXXXXX.jpg";
  const int fd = mkstemps(title_file, 4);
  const auto& title_stream = zintara::pictures::stored_streams()[title_slot];
  const bool have_file = fd >= 0 && write(fd, title_stream.data, title_stream.size) ==
                                        static_cast<ssize_t>(title_stream.size);
  if (fd >= 0) close(fd);

  // Taken in turns, so both meet the same machine: first as it is, then with one core kept busy.
  std::vector<double> ours_ms, feh_ms, ours_cpu_ms, feh_cpu_ms, ours_busy_ms, feh_busy_ms;
  for (int round = 0; round < 2; ++round) {
    const pid_t spinner = round == 0 ? -1 : fork();
    if (spinner == 0) {
      // Kept busy until killed; the volatile store keeps the loop from being optimised away.
      volatile unsigned long spin = 0;
      for (;;) spin = 1 + static_cast<unsigned long>(spin);
    }
    for (int i = 0; i < launches; ++i) {
      const Launched ours_run = zintara_to_title(x);
      (round == 0 ? ours_ms : ours_busy_ms).push_back(ours_run.ms);
      if (round == 0) ours_cpu_ms.push_back(ours_run.cpu_ms);
      if (have_file) {
        const Launched feh_run = feh_to_title(x, title_file);
        (round == 0 ? feh_ms : feh_busy_ms).push_back(feh_run.ms);
        if (round == 0) feh_cpu_ms.push_back(feh_run.cpu_ms);
      }
    }
    if (spinner > 0) {
      kill(spinner, SIGKILL);
      waitpid(spinner, nullptr, 0);
    }
  }
  if (have_file) unlink(title_file);
  const double before_main_ms = run_to_end_ms(LINKED_ONLY_EXE, 30);
  const double ours = median(ours_ms), feh = median(feh_ms);
  const bool feh_ran = feh > 0 && std::none_of(feh_ms.begin(), feh_ms.end(), [](double v) { return v < 0; });

  auto print_launch_rows = [&] {
    std::printf("| measure | figure | goal | |\n|---|---|---|---|\n");
    std::printf("| launch to title on screen, median of %d (min, max) | %.1f ms (%.1f, %.1f) | | |\n", launches, ours,
                *std::min_element(ours_ms.begin(), ours_ms.end()), *std::max_element(ours_ms.begin(), ours_ms.end()));
    if (feh_ran) {
      std::printf("| feh showing title.jpg, the same way, median of %d (min, max) | %.1f ms (%.1f, %.1f) | | |\n",
                  launches, feh, *std::min_element(feh_ms.begin(), feh_ms.end()),
                  *std::max_element(feh_ms.begin(), feh_ms.end()));
      std::printf("| launch to title, ours over feh's | %.2f | at most %.1f | %s |\n", ours / feh, launch_ratio_goal,
                  verdict(ours > 0 && ours / feh <= launch_ratio_goal));
      const double busy_ratio = median(ours_busy_ms) / median(feh_busy_ms);
      std::printf("| with one core kept busy, median of %d: ours; feh's; ours over feh's | %.1f ms; %.1f ms; %.2f | at "
                  "most %.1f | %s |\n",
                  launches, median(ours_busy_ms), median(feh_busy_ms), busy_ratio, launch_ratio_busy_goal,
                  verdict(busy_ratio <= launch_ratio_busy_goal));
      const double cpu_ratio = median(ours_cpu_ms) / median(feh_cpu_ms);
      std::printf("| CPU time used until the title is up (all threads), median: ours; feh's; ours over feh's | %.1f ms; "
                  "%.1f ms; %.2f | at most %.1f | %s |\n",
                  median(ours_cpu_ms), median(feh_cpu_ms), cpu_ratio, cpu_to_title_ratio_goal,
                  verdict(cpu_ratio <= cpu_to_title_ratio_goal));
    } else {
      std::printf("| feh showing title.jpg | did not run (package feh) | | |\n");
    }
    std::printf("| of which before main: an empty program linked like ours, run to its end, median of 30 | %.1f ms | | |\n",
                before_main_ms);
  };
  if (launch_only) {
    print_launch_rows();
    return 0;
  }

  Program p(x, program_launch());
  const Window w = find_window(x.display(), program_caption, give_up);
  std::this_thread::sleep_until(p.started() + startup_pause + milliseconds(500));
  const Shares start_pace = cpu_shares(p, x, cpu_window);
  xdotool(x, {"key", "asterisk"});
  std::this_thread::sleep_for(milliseconds(300));
  const double still = cpu_share(p, cpu_window);

  // The pointer's paces: k = 30 X Y with the pointer over these picture pixels.
  std::vector<PaceRow> paces = {{"bottom-right", 899, 599, 10435.4, {}, {}, {}},
                                {"centre", 450, 300, 2616.1, {}, {}, {}},
                                {"5 px from the top-left corner", 5, 5, 0.73, {}, {}, {}}};
  const auto origin = client_origin(x.display(), w);
  for (PaceRow& row : paces) {
    if (!origin) break;
    xdotool(x, {"key", "plus"});
    xdotool(x, {"mousemove", std::to_string(origin->x + 2 + row.px), std::to_string(origin->y + 2 + row.py)});
    std::this_thread::sleep_for(milliseconds(300));
    row.playing = cpu_shares(p, x, pace_window);
    row.key_ms = key_to_screen_ms(x.display(), w, key_presses);
    xdotool(x, {"key", "asterisk"});
    std::this_thread::sleep_for(milliseconds(300));
    row.still = cpu_shares(p, x, pace_window);
  }
  const double peak_mib = static_cast<double>(status_kib(p.pid(), "VmHWM")) / 1024.0;
  const double now_mib = static_cast<double>(status_kib(p.pid(), "VmRSS")) / 1024.0;

  // Side by side, each in a fresh program: scale 1, twice (whole blocks) and one and a half (resampled).
  std::vector<ScaledRun> scaled = {{"1", "", 0, 0, {}, -1},
                                   {"2 (Xft.dpi 192)", "Xft.dpi:\t192\n", 0, 0, {}, -1},
                                   {"1.5 (Xft.dpi 144)", "Xft.dpi:\t144\n", 0, 0, {}, -1}};
  for (ScaledRun& run : scaled) run_scaled(run);

  const std::vector<MemoryRun> memory = memory_runs();

  print_launch_rows();
  std::printf("| peak memory (VmHWM); resident at the end (VmRSS) | %.1f MB; %.1f MB | under %.0f MB | %s |\n",
              peak_mib, now_mib, peak_mib_goal, verdict(peak_mib > 0 && peak_mib < peak_mib_goal));
  std::printf("| CPU, playing at the start-up pace, %lld s: ours; the X server's | %.2f %%; %.2f %% of one core | "
              "ours under %.1f %% | %s |\n",
              static_cast<long long>(cpu_window.count() / 1000), start_pace.program, start_pace.server,
              cpu_percent_goal, verdict(start_pace.program < cpu_percent_goal));
  std::printf("| CPU, standing still, %lld s | %.2f %% of one core | under %.1f %% | %s |\n",
              static_cast<long long>(cpu_window.count() / 1000), still, cpu_percent_goal,
              verdict(still < cpu_percent_goal));
  print_memory_rows(memory);
  for (const ScaledRun& run : scaled) {
    std::printf("| at scale %s, window %d x %d: CPU playing at the start-up pace, %lld s, ours; the X server's; "
                "peak memory (VmHWM) | %.2f %%; %.2f %% of one core; %.1f MB | | |\n",
                run.scale, run.width, run.height, static_cast<long long>(cpu_window.count() / 1000),
                run.start_pace.program, run.start_pace.server, run.peak_mib);
  }
  print_scale_2_peak(scaled[1].peak_mib);
  for (const PaceRow& row : paces) {
    std::printf("| pointer at the %s (k %.1f), playing, %lld s: ours + X server | %.2f %% + %.2f %% = %.2f %% | "
                "at most %.1f %% | %s |\n",
                row.where, row.k, static_cast<long long>(pace_window.count() / 1000), row.playing.program,
                row.playing.server, row.playing.both(), pointer_pace_cpu_goal,
                verdict(row.playing.both() <= pointer_pace_cpu_goal));
    std::printf("| the same pace, standing still after *, %lld s: ours + X server | %.3f %% + %.3f %% = %.3f %% | "
                "at most %.1f %% | %s |\n",
                static_cast<long long>(pace_window.count() / 1000), row.still.program, row.still.server,
                row.still.both(), standing_still_cpu_goal, verdict(row.still.both() <= standing_still_cpu_goal));
    if (!row.key_ms.empty()) {
      const double worst = *std::max_element(row.key_ms.begin(), row.key_ms.end());
      std::printf("| the same pace, a space typed until the screen shows it, median (max) of %zu | %.1f ms (%.1f) | "
                  "within two refreshes, %.1f ms | %s |\n",
                  row.key_ms.size(), median(row.key_ms), worst, 2 * refresh_ms, verdict(worst <= 2 * refresh_ms));
    }
  }
  return 0;
}
