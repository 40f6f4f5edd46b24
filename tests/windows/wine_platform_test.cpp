// The Windows side of the platform seam checked on Windows, under Wine: zintara_platform_check.exe
// (tests/windows/platform_check.cpp), built beside the program, reports each check and a tally.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "wine_session.h"

namespace zintara::windows_test {
namespace {

TEST(OnWindows, ThePlatformSeamPassesItsChecks) {
  const WineDesktop desktop;  // the prefix and a wineserver of its own
  const Ran check = run_to_end({"wine", ZINTARA_PLATFORM_CHECK}, desktop.x().display_name());
  const std::string& text = check.output;
  EXPECT_EQ(check.status, 0) << text;
  std::smatch tally;
  ASSERT_TRUE(std::regex_search(text, tally, std::regex(R"((\d+) passed, (\d+) failed)"))) << text;
  EXPECT_EQ(tally[2], "0") << text;
  EXPECT_GE(std::stoi(tally[1]), 15) << "checks left out: " << text;
}

}  // namespace
}  // namespace zintara::windows_test
