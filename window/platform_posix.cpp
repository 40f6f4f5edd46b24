// The platform seam on Linux.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "window/platform.h"

namespace zintara::window {
namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;
constexpr std::size_t large_page_bytes = std::size_t{2} << 20;

}  // namespace

SteadyClock::SteadyClock() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

std::int64_t SteadyClock::now_counts() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (ts.tv_sec * ns_per_s + ts.tv_nsec) / anim::count_ns;
}

void SteadyClock::wait_until(std::int64_t deadline_counts) {
  // Far beyond any run; only keeps the conversion to nanoseconds defined.
  constexpr std::int64_t latest_counts = INT64_MAX / anim::count_ns;
  if (deadline_counts > latest_counts) deadline_counts = latest_counts;
  const std::int64_t deadline_ns = deadline_counts * anim::count_ns;
  const timespec at{static_cast<time_t>(deadline_ns / ns_per_s), static_cast<long>(deadline_ns % ns_per_s)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

std::uint8_t* allocate_picture_block(std::size_t bytes) {
  // aligned_alloc wants a whole number of alignments; one fault per 2 MiB instead of one per
  // 4 KiB makes start-up decoding about twice as fast.
  const std::size_t rounded = (bytes + large_page_bytes - 1) / large_page_bytes * large_page_bytes;
  auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(large_page_bytes, rounded));
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);  // a hint; refused is fine
  return block;
}

void free_picture_block(std::uint8_t* block, std::size_t) { std::free(block); }

void set_env_default(const char* name, const char* value) { setenv(name, value, 0); }

void lower_thread_priority() {
#if defined(__linux__)
  // Linux keeps a nice value for each thread; elsewhere this call would lower the whole process.
  constexpr int background_nice = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), background_nice);  // refused is fine
#endif
}

bool use_program_file_icons() { return false; }  // no icons in an ELF file that a desktop reads

}  // namespace zintara::window
