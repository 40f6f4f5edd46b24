// The real program under valgrind's memcheck, through a short run with every kind of input and a
// quit: no memory error and no definite leak. Slow (the program runs many times slower), so it
// carries its own label.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "x_session.h"

namespace zintara::realwindow {
namespace {

// Under memcheck start-up takes seconds; these bound it generously.
constexpr milliseconds memcheck_start_limit{40000};
constexpr milliseconds memcheck_exit_limit{40000};
constexpr milliseconds between_inputs{400};
constexpr milliseconds between_clicks{1500};  // never a double click

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Memcheck, AShortRunWithEveryInputHasNoErrorAndNoDefiniteLeak) {
  char log[] = "/tmp/zintara-memcheck-XXXXXX";
  const int fd = mkstemp(log);
  ASSERT_GE(fd, 0);
  close(fd);
  Launch how;
  how.wrapper = {"valgrind", "--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite",
                 "--error-exitcode=99", "--child-silent-after-fork=yes", "--num-callers=30",
                 std::string("--suppressions=") + ZINTARA_VALGRIND_SUPPRESSIONS, std::string("--log-file=") + log};
  Xvfb x;
  Program program(x, how);
  const Window window = find_window(x.display(), program_caption, memcheck_start_limit);
  ASSERT_NE(window, 0u) << read_file(log);
  const auto until = Clock::now() + memcheck_start_limit;
  Clock::time_point title_seen{};
  while (title_seen == Clock::time_point{} && Clock::now() < until) {
    if (auto g = grab(x.display(), window); g && shown_slot(*g) == title_slot) title_seen = Clock::now();
    std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_NE(title_seen, Clock::time_point{}) << "the title never came on screen";
  const auto client = client_origin(x.display(), window);
  ASSERT_TRUE(client);
  auto at = [&](int px, int py) {
    return std::vector<std::string>{"mousemove", std::to_string(client->x + 2 + px),
                                    std::to_string(client->y + 2 + py)};
  };

  // A key during the start-up pause, then the cycle's every command.
  EXPECT_TRUE(xdotool(x, {"key", "plus"}));
  std::this_thread::sleep_until(title_seen + startup_pause + milliseconds(1000));
  const std::vector<std::vector<std::string>> inputs{
      {"key", "minus"}, {"key", "slash"}, {"key", "asterisk"}, {"key", "comma"}, {"key", "period"},
      {"key", "space"}, {"key", "space"}, {"key", "KP_Add"},   at(450, 300),     at(120, 40),
      {"click", "1"},   at(120, 60),      at(120, 30),        {"key", "a"},      {"key", "Left"}};
  for (const auto& input : inputs) {
    EXPECT_TRUE(xdotool(x, input));
    std::this_thread::sleep_for(between_inputs);
  }
  std::this_thread::sleep_for(between_clicks);
  EXPECT_TRUE(xdotool(x, {"click", "1"}));
  std::this_thread::sleep_for(between_inputs);
  EXPECT_TRUE(xdotool(x, {"key", "Escape"}));

  const auto status = program.wait_exit(memcheck_exit_limit);
  const std::string report = read_file(log);
  unlink(log);
  ASSERT_TRUE(status.has_value()) << "still running after Esc";
  EXPECT_EQ(*status, 0) << "99 is memcheck's: an error or a definite leak\n" << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

}  // namespace
}  // namespace zintara::realwindow
