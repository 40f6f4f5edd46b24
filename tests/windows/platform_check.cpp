// The Windows side of the platform seam, checked on Windows itself (under Wine by the test pass):
// waits never end before their deadline and spend no CPU, the clock runs at its stated rate, the
// pictures' block is whole and writable, and environment defaults leave what the user set alone.
// A plain program, for GoogleTest is not built for Windows: one line a check, then the tally; the
// status is 1 if any check failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "window/platform.h"

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  (ok ? passed : failed) += 1;
}

double thread_cpu_ms() {
  FILETIME created{}, ended{}, kernel{}, user{};
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ms = [](FILETIME t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

std::string env(const char* name) {
  char value[64] = {};
  SetLastError(ERROR_SUCCESS);  // a call that succeeds leaves it as it was
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return "(unset)";
  return value;
}

}  // namespace

int main() {
  using zintara::window::SteadyClock;
  SteadyClock clock;

  const struct {
    const char* what;
    std::int64_t from_now_counts;
  } waits[] = {{"a deadline already past", -5000}, {"now", 0}, {"one count", 1}, {"0.1 ms", 1000},
               {"2 ms", 20000},                    {"20 ms", 200000}};
  for (const auto& w : waits) {
    const std::int64_t deadline = clock.now_counts() + w.from_now_counts;
    clock.wait_until(deadline);
    const std::int64_t now = clock.now_counts();
    check(now >= deadline, std::string("a wait to ") + w.what + " ends at or after it (" +
                               std::to_string(now - deadline) + " counts late)");
  }

  bool monotone = true;
  for (std::int64_t i = 0, last = clock.now_counts(); i < 100000; ++i) {
    const std::int64_t now = clock.now_counts();
    monotone &= now >= last;
    last = now;
  }
  check(monotone, "100000 readings never go back");

  // 300 ms of waiting: as long on the system's millisecond clock, and nearly no CPU.
  const ULONGLONG tick_before = GetTickCount64();
  const double cpu_before = thread_cpu_ms();
  const std::int64_t start = clock.now_counts();
  for (int i = 1; i <= 30; ++i) clock.wait_until(start + i * 100'000);
  const double counted_ms = static_cast<double>(clock.now_counts() - start) / 1e4;
  const double ticked_ms = static_cast<double>(GetTickCount64() - tick_before);
  const double cpu_ms = thread_cpu_ms() - cpu_before;
  check(counted_ms >= 300 && ticked_ms > 280 && ticked_ms < 360,
        "30 waits of 10 ms on an absolute schedule: " + std::to_string(counted_ms) + " ms counted, " +
            std::to_string(ticked_ms) + " ms on the system's tick clock");
  check(cpu_ms < 30, "those waits spend " + std::to_string(cpu_ms) + " ms of CPU (no spinning)");

  constexpr std::size_t block_bytes = std::size_t{900} * 600 * 4 * 19;
  std::uint8_t* block = zintara::window::allocate_picture_block(block_bytes);
  check(block != nullptr, "a block for 19 pictures");
  if (block != nullptr) {
    bool zero = true;
    for (std::size_t at = 0; at < block_bytes; at += 4096) {
      zero &= block[at] == 0;
      block[at] = 0xA5;
    }
    block[block_bytes - 1] = 0x5A;
    check(zero && block[block_bytes - 1] == 0x5A, "the block is zeroed and writable to its last byte");
    zintara::window::free_picture_block(block, block_bytes);
  }

  // As a user would leave them: one not set, one set (in the C runtime's copy too), one set empty.
  SetEnvironmentVariableA("ZINTARA_CHECK_UNSET", nullptr);
  _putenv_s("ZINTARA_CHECK_MINE", "mine");
  SetEnvironmentVariableA("ZINTARA_CHECK_EMPTY", "");
  const struct {
    const char* name;
    const char* after;
  } envs[] = {{"ZINTARA_CHECK_UNSET", "default"}, {"ZINTARA_CHECK_MINE", "mine"}, {"ZINTARA_CHECK_EMPTY", ""}};
  for (const auto& e : envs) {
    zintara::window::set_env_default(e.name, "default");
    check(env(e.name) == e.after, std::string(e.name) + " is \"" + env(e.name) + "\" after a default");
  }
  // The C runtime's copy, which libraries read with getenv, has the default too.
  const char* crt = std::getenv("ZINTARA_CHECK_UNSET");
  check(crt != nullptr && std::string(crt) == "default", "getenv sees the default");

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
