// The one seam to the operating system: time, the pictures' memory and the environment. Each
// system has one file behind it (platform_posix.cpp, platform_windows.cpp; what all share is in
// platform_common.cpp); nothing else in the
// program calls the system directly, but for window/x11/, which exists only where X11 does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "anim/units.h"
#include "anim/window_port.h"

namespace zintara::window {

// The monotonic clock in counts. Owns no thread; may tune the calling thread's timer.
class SteadyClock final : public anim::Clock {
 public:
  SteadyClock();  // on the thread that will wait: asks for wake-ups as close to the deadline as can be
  std::int64_t now_counts() override;
  // Sleeps to the absolute deadline: late by the system's timer slack at most, never early, and
  // spending no CPU meanwhile.
  void wait_until(std::int64_t deadline_counts) override;
};

// A block of `bytes` for the pictures' tile store, backed by memory only where it is
// touched; null if there is no memory for it. Give it back with free_picture_block.
std::uint8_t* allocate_picture_block(std::size_t bytes);
void free_picture_block(std::uint8_t* block, std::size_t bytes);

// Sets the environment variable `name` to `value` unless the user has set it. Only before any
// other thread runs.
void set_env_default(const char* name, const char* value);

// Lowers the calling thread below the program's others, for work in the background that must not
// slow the thread that talks to the display while both want a core. Best effort: where the system
// cannot lower one thread alone, nothing changes.
void lower_thread_priority();

// Ends the process at once with `status`, from any thread, once `say_why` has told the user:
// for faults met where no unwinding reaches the loop (the display lost, a damaged frame found by
// the decoding thread), so nothing is torn down. Should a second thread get here meanwhile, it
// waits for the first to end the process.
[[noreturn]] void end_process_now(int status, const std::function<void()>& say_why);

// Where the system keeps a program's icons in its program file (Windows), gives the calling
// thread's windows the icon group's own images at the system's large and small icon sizes, and
// says true; elsewhere does nothing and says false, and the caller hands the window its icon.
bool use_program_file_icons();

}  // namespace zintara::window
