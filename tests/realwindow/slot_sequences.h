// The slots seen on screen one after another, as the real-window tests judge them: steps between
// frames, wrap-aware, and the run of frames a spin command should give. Shared by the tests of the
// Linux program and of the Windows one under Wine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zintara::realwindow {

inline int step(int from, int to) { return ((to - from) % 18 + 18 + 9) % 18 - 9; }  // -9..8, wrap-aware

inline std::string text(const std::vector<int>& v) {
  std::string t;
  for (int s : v) t += std::to_string(s) + " ";
  return t;
}

// Frames seen around a spin command: the start-up spin's +1 steps, then `jump` once, then `each` only.
inline ::testing::AssertionResult spins(const std::vector<int>& seen, int jump, int each) {
  std::size_t i = 1;
  while (i < seen.size() && step(seen[i - 1], seen[i]) == 1) ++i;
  bool ok = i < seen.size() && step(seen[i - 1], seen[i]) == jump && seen.size() - i >= 3;
  for (++i; ok && i < seen.size(); ++i) ok = step(seen[i - 1], seen[i]) == each;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected +1 steps, one " << jump << ", then " << each << " each; saw "
                                       << text(seen);
}

}  // namespace zintara::realwindow
