// The one seam to the operating system: time, the pictures' memory and the environment. Each
// system has one file behind it (platform_posix.cpp, platform_windows.cpp); nothing else in the
// program calls the system directly, but for the X11 extras, which exist only where X11 does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/window_port.h"

namespace zintara::window {

// The real length of one count, the unit of every pause.
inline constexpr std::int64_t count_ns = 100;

// The monotonic clock in counts. Owns no thread; may tune the calling thread's timer.
class SteadyClock final : public anim::Clock {
 public:
  SteadyClock();  // on the thread that will wait: asks for wake-ups as close to the deadline as can be
  std::int64_t now_counts() override;
  // Sleeps to the absolute deadline: late by the system's timer slack at most, never early, and
  // spending no CPU meanwhile.
  void wait_until(std::int64_t deadline_counts) override;
};

// A block of `bytes` for all the pictures' pixels, which the system may back with large pages;
// null if there is no memory for it. Give it back with free_picture_block.
std::uint8_t* allocate_picture_block(std::size_t bytes);
void free_picture_block(std::uint8_t* block, std::size_t bytes);

// Sets the environment variable `name` to `value` unless the user has set it. Only before any
// other thread runs.
void set_env_default(const char* name, const char* value);

// Lowers the calling thread below the program's others, for work in the background that must not
// slow the thread that talks to the display while both want a core. Best effort: where the system
// cannot lower one thread alone, nothing changes.
void lower_thread_priority();

// Where the system keeps a program's icons in its program file (Windows), gives the calling
// thread's windows the icon group's own images at the system's large and small icon sizes, and
// says true; elsewhere does nothing and says false, and the caller hands the window its icon.
bool use_program_file_icons();

}  // namespace zintara::window
