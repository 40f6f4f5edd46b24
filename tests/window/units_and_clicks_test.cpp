// The pure parts of the window layer: pointer units and click timing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/core/clicks.h"
#include "window/core/surface.h"

namespace zintara::window {
namespace {

TEST(PointerUnits, KnownPixelsAgainstTheirUnits) {
  struct Row {
    const char* where;
    int px, py;
    float x, y, product;
  };
  // X grows by 14.882807 / 900 ≈ 0.0165365 a pixel and Y by 1 / 25.6, so 599 px down is 23.398438;
  // x = -1 maps along the same line to a negative unit, without clamping.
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
    // Checks the two units together as well: at the centre, 30 × 7.441403 × 11.71875 ≈ 2616.1.
    EXPECT_NEAR(30.0 * p.x * p.y, r.product, 0.05) << r.where;
  }
  // One Y unit is exactly 25.6 pixels, and the width's limit is the single-precision 14.882807.
  EXPECT_EQ(to_surface_units(0, 256).y, 10.0f);
  EXPECT_EQ(to_surface_units(900, 0).x, 14.882807f);
}

// x from 0 to 899 and y from 0 to at least 763 count as over the interior; one pixel left, two
// above, or x = 900 do not.
TEST(PointerUnits, OnlyTheInteriorCountsWithoutAButton) {
  EXPECT_TRUE(over_interior(0, 0));
  EXPECT_TRUE(over_interior(899, 763));
  EXPECT_FALSE(over_interior(-1, 10));
  EXPECT_FALSE(over_interior(10, -2));
  EXPECT_FALSE(over_interior(900, 10));
}

// A row is a sequence of button events: "p<ms>" press at a time at (100, 100), "p<ms>@x,y" one
// elsewhere, "r" release over the surface, "o" release outside it; the result is the actions
// raised, "." none, "c" click, "d" double click. The double-click distance is 4 px each way.
ClickAction apply(ClickTracker& t, const std::string& e) {
  if (e[0] == 'r') return t.release(true);
  if (e[0] == 'o') return t.release(false);
  // Presses land at (100, 100) unless the event names a place after '@'.
  int x = 100, y = 100;
  const std::size_t at = e.find('@');
  if (at != std::string::npos) {
    const std::size_t comma = e.find(',', at);
    // x lies between '@' and the comma, y after it: "p150@103,97" presses at (103, 97).
    x = std::stoi(e.substr(at + 1, comma - at - 1));
    y = std::stoi(e.substr(comma + 1));
  }
  // The number runs from after the letter up to '@' or the end: "p500" gives "500", "n2@102,102"
  // gives "2".
  const std::string number = e.substr(1, at == std::string::npos ? std::string::npos : at - 1);
  if (e[0] == 'n') return t.press_counted(std::stoi(number), x, y);  // "n<clicks>": counted by the platform
  // Parsed as unsigned long and cast to 32 bits, so a time like 4294967200 fits where stoi would
  // throw.
  return t.press(static_cast<std::uint32_t>(std::stoul(number)), x, y);
}

TEST(Clicks, SequencesAsTable) {
  struct Row {
    const char* name;
    std::vector<std::string> events;
    std::string actions;
  };
  // The wrapping row is 196 ms apart: 4294967296 − 4294967200 = 96 ms to the wrap, then 100 more,
  // inside the 500 ms limit.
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
      {"150 px apart within 200 ms: two clicks", {"p0", "r", "p200@250,100", "r"}, ".c.c"},
      {"3 px apart: a double click", {"p0", "r", "p150@103,97", "r"}, ".cd."},
      {"4 px each way is still near", {"p0", "r", "p150@104,96", "r"}, ".cd."},
      {"5 px across is too far", {"p0", "r", "p150@105,100", "r"}, ".c.c"},
      {"5 px down is too far", {"p0", "r", "p150@100,105", "r"}, ".c.c"},
      {"far, then near the second click: its double", {"p0", "r", "p100@300,100", "r", "p200@302,101", "r"}, ".c.cd."},
      {"counted by the platform, near: a double click", {"n1", "r", "n2@102,102", "r"}, ".cd."},
      {"counted by the platform, far: two clicks", {"n1", "r", "n2@400,100", "r"}, ".c.c"},
  };
  for (const Row& row : rows) {
    // A 500 ms limit and a 4 px distance, which the rows probe from both sides: 500 ms doubles and
    // 501 does not, 4 px each way does and 5 does not.
    ClickTracker t(500, 4);
    std::string got;
    for (const std::string& e : row.events) {
      const ClickAction a = apply(t, e);
      // Every event adds exactly one character, so the result has as many characters as the row
      // has events.
      got += a == ClickAction::click ? 'c' : a == ClickAction::double_click ? 'd' : '.';
    }
    EXPECT_EQ(got, row.actions) << row.name;
  }
}

// After set_distance(d), a second press d px away still doubles and one at d + 1 does not; at 0
// only the same pixel doubles.
TEST(Clicks, TheDistanceGrowsWithTheScaleItIsSetTo) {
  struct Row {
    double distance;
    int dx;
    bool doubled;
  };
  for (const Row& r : {Row{8, 8, true}, Row{8, 9, false}, Row{6, 6, true}, Row{6, 7, false}, Row{0, 0, true},
                       Row{0, 1, false}}) {
    ClickTracker t(500, 4);
    t.set_distance(r.distance);
    t.press(0, 100, 100);
    t.release(true);
    // The second press comes 100 ms after the first, well within 500 ms, so only the distance
    // decides.
    const bool doubled = t.press(100, 100 + r.dx, 100) == ClickAction::double_click;
    EXPECT_EQ(doubled, r.doubled) << "distance " << r.distance << ", second press " << r.dx << " px away";
  }
}

}  // namespace
}  // namespace zintara::window
