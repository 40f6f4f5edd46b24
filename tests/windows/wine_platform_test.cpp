// The Windows side of the platform seam checked on Windows, under Wine: zintara_platform_check.exe
// (tests/windows/platform_check.cpp), built beside the program, reports each check and a tally.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "wine_session.h"

namespace zintara::windows_test {
namespace {

TEST(OnWindows, ThePlatformSeamPassesItsChecks) {
  const WineDesktop desktop;  // the prefix and a wineserver of its own
  // Wine's own processes, started along, keep a pipe open for ever: the output goes to a file.
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(log), STDOUT_FILENO);
    dup2(fileno(log), STDERR_FILENO);
    execlp("wine", "wine", ZINTARA_PLATFORM_CHECK, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text;
  std::rewind(log);
  for (int c; (c = std::fgetc(log)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  std::smatch tally;
  ASSERT_TRUE(std::regex_search(text, tally, std::regex(R"((\d+) passed, (\d+) failed)"))) << text;
  EXPECT_EQ(tally[2], "0") << text;
  EXPECT_GE(std::stoi(tally[1]), 15) << "checks left out: " << text;
}

}  // namespace
}  // namespace zintara::windows_test
