// The pure parts of the window layer: pointer units and click timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/clicks.h"
#include "window/pointer_units.h"

namespace zintara::window {
namespace {

TEST(PointerUnits, KnownPixelsAgainstTheirUnits) {
  struct Row {
    const char* where;
    int px, py;
    float x, y, product;
  };
  const Row rows[] = {
      {"top-left pixel", 0, 0, 0.0f, 0.0f, 0.0f},
      {"top row, right end", 899, 0, 14.866270f, 0.0f, 0.0f},
      {"left column, bottom", 0, 599, 0.0f, 23.398438f, 0.0f},
      {"centre pixel", 450, 300, 7.441403f, 11.71875f, 2616.1f},
      {"bottom-right pixel", 899, 599, 14.866270f, 23.398438f, 10435.4f},
      {"one pixel left of the interior", -1, 300, -0.0165365f, 11.71875f, -5.8136f},
  };
  for (const Row& r : rows) {
    const SurfacePoint p = to_surface_units(r.px, r.py);
    EXPECT_NEAR(p.x, r.x, 1e-6f) << r.where;
    EXPECT_NEAR(p.y, r.y, 1e-6f) << r.where;
    EXPECT_NEAR(30.0 * p.x * p.y, r.product, 0.05) << r.where;
  }
  // One Y unit is exactly 25.6 pixels, and the width's limit is the single-precision 14.882807.
  EXPECT_EQ(to_surface_units(0, 256).y, 10.0f);
  EXPECT_EQ(to_surface_units(900, 0).x, 14.882807f);
}

TEST(PointerUnits, OnlyTheInteriorCountsWithoutAButton) {
  EXPECT_TRUE(over_interior(0, 0));
  EXPECT_TRUE(over_interior(899, 763));
  EXPECT_FALSE(over_interior(-1, 10));
  EXPECT_FALSE(over_interior(10, -2));
  EXPECT_FALSE(over_interior(900, 10));
}

// A row is a sequence of button events: "p<ms>" press at a time, "r" release over the surface,
// "o" release outside it; the result is the actions raised, "." none, "c" click, "d" double click.
TEST(Clicks, SequencesAsTable) {
  struct Row {
    const char* name;
    std::vector<std::string> events;
    std::string actions;
  };
  const Row rows[] = {
      {"one click, raised on the release", {"p0", "r"}, ".c"},
      {"a second press within the time is a double click", {"p0", "r", "p300", "r"}, ".cd."},
      {"right at the limit still counts", {"p0", "r", "p500", "r"}, ".cd."},
      {"just past the limit is two clicks", {"p0", "r", "p501", "r"}, ".c.c"},
      {"a second apart: two clicks", {"p0", "r", "p1000", "r"}, ".c.c"},
      {"the press after a double click starts afresh", {"p0", "r", "p100", "r", "p200", "r"}, ".cd..c"},
      {"three quick clicks: double, then a click", {"p0", "r", "p100", "r", "p200", "r", "p300", "r"}, ".cd..cd."},
      {"release outside: no click, nothing to double", {"p0", "o", "p100", "r"}, "...c"},
      {"a release with no press raises nothing", {"r", "p0", "r"}, "..c"},
      {"the clock wrapping round", {"p4294967200", "r", "p100", "r"}, ".cd."},
  };
  for (const Row& row : rows) {
    ClickTracker t(500);
    std::string got;
    for (const std::string& e : row.events) {
      ClickAction a = ClickAction::none;
      if (e[0] == 'p') a = t.press(static_cast<std::uint32_t>(std::stoul(e.substr(1))));
      if (e[0] == 'r') a = t.release(true);
      if (e[0] == 'o') a = t.release(false);
      got += a == ClickAction::click ? 'c' : a == ClickAction::double_click ? 'd' : '.';
    }
    EXPECT_EQ(got, row.actions) << row.name;
  }
}

}  // namespace
}  // namespace zintara::window
