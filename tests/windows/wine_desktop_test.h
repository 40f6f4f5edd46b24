// The Wine desktop a suite of tests shares: started before its first test, ended after its last,
// with the stored pictures decoded before any clock starts.
#pragma once

#include <gtest/gtest.h>

#include "wine_session.h"

namespace zintara::windows_test {

class OnWineDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    realwindow::reference_pictures();
    desktop = new WineDesktop();
  }
  static void TearDownTestSuite() {
    delete desktop;
    desktop = nullptr;
  }

  inline static WineDesktop* desktop = nullptr;
};

}  // namespace zintara::windows_test
