// The program's own XOpenDisplay: a display it opens already knows every atom SDL asks for one at
// a time as it starts, so asking for one again sends the server nothing.
// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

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

}  // namespace
}  // namespace zintara::realwindow
