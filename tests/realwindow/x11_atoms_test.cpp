// The program's own XOpenDisplay: a display it opens already knows every atom SDL asks for one at
// a time as it starts, so asking for one again sends the server nothing; and an event sent to a
// window already gone, as SDL's last wake-up can be, no longer ends the program.
// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>

#include "window/x11/x11_window.h"
#include "x_session.h"

namespace zintara::realwindow {
namespace {

TEST(AtomsAskedAtOpen, AreKnownOnceTheDisplayIsOpenWhereAnyOtherStillCostsARequest) {
  Xvfb x;
  Display* d = XOpenDisplay(x.display_name().c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(window::atoms_asked_at_open().empty());
  for (const char* name : window::atoms_asked_at_open()) {
    const unsigned long before = NextRequest(d);
    EXPECT_NE(XInternAtom(d, name, False), static_cast<Atom>(None)) << name;
    EXPECT_EQ(NextRequest(d), before) << name << " was asked of the server again";
  }
  // The check can tell: an atom outside the list goes to the server.
  const unsigned long before = NextRequest(d);
  XInternAtom(d, "ZINTARA_TEST_NOT_ASKED_AT_OPEN", False);
  EXPECT_EQ(NextRequest(d), before + 1);
  XCloseDisplay(d);
}

// A fresh process whose first display puts the program's error handler in over Xlib's, makes
// `request` to a window just destroyed: an event sent, as SDL's last wake-up can be, passes; any
// other error still ends it as Xlib's handler does.
struct ErrorCase {
  const char* request;
  int status;
  const char* said;  // on stderr
};

TEST(XErrors, AnEventSentToAGoneWindowPassesWhereAnyOtherErrorStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child only execs the probe
  Xvfb x;
  const ErrorCase cases[] = {{"send", 0, ""}, {"map", 1, "X_MapWindow"}};
  for (const ErrorCase& c : cases) {
    EXPECT_EXIT(
        {
          setenv("DISPLAY", x.display_name().c_str(), 1);
          execl(ZINTARA_X_ERROR_PROBE, ZINTARA_X_ERROR_PROBE, c.request, static_cast<char*>(nullptr));
          std::_Exit(2);
        },
        ::testing::ExitedWithCode(c.status), c.said)
        << c.request;
  }
}

}  // namespace
}  // namespace zintara::realwindow
