// The platform seam on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <timeapi.h>

#include <cstdlib>

#include "window/platform.h"

// Windows 10 1803 and later; older headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace zintara::window {
namespace {

std::int64_t performance_frequency() {
  LARGE_INTEGER f{};
  QueryPerformanceFrequency(&f);  // never fails on Windows XP and later
  return f.QuadPart;
}

// The waitable timer a thread sleeps on, made once a thread. A high-resolution timer wakes within
// a fraction of a millisecond; where the system has none, a plain timer with the system's timer
// period set to 1 ms for as long as the thread lives (the default period is 15.6 ms).
class ThreadTimer {
 public:
  ThreadTimer() {
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (handle_ == nullptr) {
      handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
      coarse_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
  }
  ~ThreadTimer() {
    if (handle_ != nullptr) CloseHandle(handle_);
    if (coarse_) timeEndPeriod(1);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  // Sleeps about `counts` (100 ns each), or returns false if it cannot sleep at all.
  bool sleep(std::int64_t counts) {
    if (handle_ == nullptr) return false;
    LARGE_INTEGER due{};
    due.QuadPart = -counts;  // negative: relative to now, in units of 100 ns
    return SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) != 0 &&
           WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_ = nullptr;
  bool coarse_ = false;
};

ThreadTimer& this_thread_timer() {
  thread_local ThreadTimer timer;
  return timer;
}

}  // namespace

SteadyClock::SteadyClock() { this_thread_timer(); }

std::int64_t SteadyClock::now_counts() {
  static const std::int64_t frequency = performance_frequency();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Whole seconds and the rest apart, so that the product cannot overflow.
  return now.QuadPart / frequency * anim::counts_per_s + now.QuadPart % frequency * anim::counts_per_s / frequency;
}

void SteadyClock::wait_until(std::int64_t deadline_counts) {
  ThreadTimer& timer = this_thread_timer();
  // A timer may fire a little before the performance counter reaches the deadline; then it
  // sleeps again for what is left, so no wait ends early.
  for (std::int64_t now = now_counts(); now < deadline_counts; now = now_counts()) {
    if (!timer.sleep(deadline_counts - now)) {
      Sleep(1);  // no timer to be had: the system's own sleep, which still spends no CPU
    }
  }
}

std::uint8_t* allocate_picture_block(std::size_t bytes) {
  // Committed pages take memory only once touched; large pages would take all of them at once,
  // and the tile store touches only the part its tiles fill.
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void free_picture_block(std::uint8_t* block, std::size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

void set_env_default(const char* name, const char* value) {
  // Set but empty counts as set; only a variable that is not there at all is given the default.
  // A successful call leaves the last error as it was, so it starts clear.
  SetLastError(ERROR_SUCCESS);
  if (GetEnvironmentVariableA(name, nullptr, 0) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    _putenv_s(name, value);
  }
}

namespace {

// The icon group's resource number in zintara.rc.
constexpr WORD icon_group_id = 1;

BOOL CALLBACK set_icons(HWND window, LPARAM) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  // Each size picks its own image from the group; SDL's class icon would take the small one from
  // the large image where ExtractIconEx does so (Wine).
  const struct {
    WPARAM which;
    int width_metric, height_metric;
  } sizes[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
  for (const auto& size : sizes) {
    HANDLE icon = LoadImageW(program, MAKEINTRESOURCEW(icon_group_id), IMAGE_ICON, GetSystemMetrics(size.width_metric),
                             GetSystemMetrics(size.height_metric), LR_SHARED);
    if (icon != nullptr) SendMessageW(window, WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
  }
  return TRUE;
}

}  // namespace

void lower_thread_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

bool use_program_file_icons() {
  EnumThreadWindows(GetCurrentThreadId(), set_icons, 0);
  return true;
}

}  // namespace zintara::window
