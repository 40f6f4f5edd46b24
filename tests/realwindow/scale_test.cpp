// The program on scaled and small displays, and among other windows: its size at the desktop's
// scale, what it shows there, fitting small screens, where a window manager puts it, double
// clicks that need the presses near each other, and full screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <thread>

#include "pictures/pictures.h"
#include "x_session.h"

namespace zintara::realwindow {
namespace {

constexpr int face_rgb = 0xF0F0F0;
constexpr int edge_outer_dark_rgb = 0xA0A0A0;
constexpr int edge_inner_dark_rgb = 0x696969;

// Waits until the window shows a picture doubled pixel for pixel from (x0, y0); its slot, or -1.
int wait_for_blown_up(Session& s, int x0, int y0, int factor, milliseconds limit, int not_slot = -1) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (auto g = s.grab_now()) {
      const int slot = shown_slot(*g, x0, y0, factor);
      if (slot >= 0 && slot != not_slot) return slot;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return -1;
}

// Once the cycle plays, stops it and steps through it a frame at a time: each of the 18 frames
// must show pixel for pixel at (x0, y0), each pixel a `factor` x `factor` block. Each step waits
// for the next picture whole, as a screen read while a paint is under way shows part of each.
void expect_every_frame(Session& s, int x0, int y0, int factor) {
  ASSERT_GE(wait_for_blown_up(s, x0, y0, factor, milliseconds(4500), title_slot), 0)
      << "no frame shown after the start-up pause";
  ASSERT_TRUE(xdotool(s.x, {"key", "asterisk"}));
  std::this_thread::sleep_for(milliseconds(150));
  int at = wait_for_blown_up(s, x0, y0, factor, milliseconds(2000));
  std::set<int> seen;
  for (int i = 0; i < 20 && seen.size() < 18; ++i) {
    ASSERT_GE(at, 0) << "step " << i << ": no picture shown pixel for pixel at factor " << factor;
    seen.insert(at);
    ASSERT_TRUE(xdotool(s.x, {"key", "period"}));
    at = wait_for_blown_up(s, x0, y0, factor, milliseconds(2000), at);
  }
  EXPECT_EQ(seen.size(), 18u) << "frames seen pixel for pixel at factor " << factor;
}

TEST(Scaled, At192DotsPerInchTheWindowIsTwiceAsLargeAndEveryPictureDoubledPixelForPixel) {
  Session s({2560, 1600, "Xft.dpi:\t192\n", false, {}, {}});
  ASSERT_NE(s.window, 0u);
  const auto g = geometry(s.x.display(), s.window);
  ASSERT_TRUE(g);
  EXPECT_EQ((std::array{g->width, g->height}), (std::array{1808, 1204}));
  EXPECT_TRUE(g->fixed_size) << "the user must not be able to resize it";
  EXPECT_EQ((std::array{g->min_width, g->min_height, g->max_width, g->max_height}),
            (std::array{1808, 1204, 1808, 1204}));

  // The picture at (4, 4), each pixel a 2 x 2 block; the 2-pixel edge is 4 pixels wide.
  ASSERT_EQ(wait_for_blown_up(s, 4, 4, 2, milliseconds(2000)), title_slot) << "title not shown doubled";
  const auto title = s.grab_now();
  ASSERT_TRUE(title);
  for (int x : {0, 1}) EXPECT_EQ(title->at(x, 600), static_cast<std::uint32_t>(edge_outer_dark_rgb)) << "x " << x;
  for (int x : {2, 3}) EXPECT_EQ(title->at(x, 600), static_cast<std::uint32_t>(edge_inner_dark_rgb)) << "x " << x;

  // Then each frame of the cycle, stepped through one at a time.
  expect_every_frame(s, 4, 4, 2);
}

// A server that shares no memory with its clients (a remote one, say) gets every paint sent over
// the connection; the window shows the same pixels.
TEST(WithoutSharedMemory, TheTitleWithItsEdgeThenEveryFrameShowPixelForPixel) {
  Session s({1280, 1024, "", false, {}, {"-extension", "MIT-SHM"}});
  ASSERT_NE(s.window, 0u);
  ASSERT_EQ(wait_for_blown_up(s, 2, 2, 1, milliseconds(2000)), title_slot) << "title not shown";
  const auto title = s.grab_now();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->at(0, 300), static_cast<std::uint32_t>(edge_outer_dark_rgb));
  EXPECT_EQ(title->at(1, 300), static_cast<std::uint32_t>(edge_inner_dark_rgb));
  expect_every_frame(s, 2, 2, 1);
}

// Every way the window is painted, the title and then every frame read back pixel for pixel: the
// X server from the tiles it shares with the program, unscaled; and SDL's window image, sent over
// the connection, at twice the size (the two others are above).
struct PaintPath {
  const char* name;
  Screen screen;
  int x0, factor;  // where the picture starts, and each of its pixels' size
};
void PrintTo(const PaintPath& p, std::ostream* os) { *os << p.name; }
class EveryPicture : public ::testing::TestWithParam<PaintPath> {};

TEST_P(EveryPicture, TheTitleThenEveryFrameShowPixelForPixel) {
  const PaintPath& p = GetParam();
  Session s(p.screen);
  ASSERT_NE(s.window, 0u);
  ASSERT_EQ(wait_for_blown_up(s, p.x0, p.x0, p.factor, milliseconds(2000)), title_slot) << "title not shown";
  expect_every_frame(s, p.x0, p.x0, p.factor);
}

const PaintPath paint_paths[] = {
    {"SharedMemory", {1280, 1024, "", false, {}, {}}, 2, 1},
    {"WithoutSharedMemoryAtScale2", {2560, 1600, "Xft.dpi:\t192\n", false, {}, {"-extension", "MIT-SHM"}}, 4, 2},
};
INSTANTIATE_TEST_SUITE_P(Paths, EveryPicture, ::testing::ValuesIn(paint_paths),
                         [](const ::testing::TestParamInfo<PaintPath>& i) { return std::string(i.param.name); });

TEST(Scaled, GdkScaleTwoDoublesTheWindowToo) {
  Session s({2560, 1600, "", false, {{"GDK_SCALE", "2"}}, {}});
  ASSERT_NE(s.window, 0u);
  const auto g = geometry(s.x.display(), s.window);
  ASSERT_TRUE(g);
  EXPECT_EQ((std::array{g->width, g->height}), (std::array{1808, 1204}));
  EXPECT_EQ(wait_for_blown_up(s, 4, 4, 2, milliseconds(2000)), title_slot);
}

// The same sample points as a plain bilinear resample: window pixel i of n over a picture of len
// pixels reads the picture at (i + 1/2) len / n - 1/2.
std::uint32_t bilinear(const std::vector<std::uint32_t>& picture, double u, double v) {
  const int w = pictures::width_px, h = pictures::height_px;
  u = std::clamp(u, 0.0, w - 1.0);
  v = std::clamp(v, 0.0, h - 1.0);
  const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double fx = u - x0, fy = v - y0;
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    auto at = [&](int x, int y) {
      return static_cast<double>((picture[static_cast<std::size_t>(y * w + x)] >> shift) & 0xFF);
    };
    const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx, bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
  }
  return out;
}

int channel_step(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

// Rounding: each side of the surface lands on the nearest pixel, halves up, so the window is
// 904 x 1.5 = 1356 by 602 x 1.5 = 903, and the picture 1350 x 900 at (3, 3).
TEST(Scaled, At144DotsPerInchTheWindowIs1356By903AndThePictureSmoothlyScaled) {
  Session s({2560, 1600, "Xft.dpi:\t144\n", false, {}, {}});
  ASSERT_NE(s.window, 0u);
  const auto g = geometry(s.x.display(), s.window);
  ASSERT_TRUE(g);
  EXPECT_EQ((std::array{g->width, g->height}), (std::array{1356, 903}));

  const auto& title = reference_pictures()[title_slot];
  std::optional<Grab> shown;
  int worst = 256;
  double share_between = 0;
  const auto until = Clock::now() + milliseconds(2000);
  while (worst > 2 && Clock::now() < until) {
    shown = s.grab_now();
    if (!shown) continue;
    worst = 0;
    long between = 0;
    for (int y = 3; y < 903; ++y) {
      for (int x = 3; x < 1353; ++x) {
        const double u = (x - 3 + 0.5) * 900 / 1350 - 0.5, v = (y - 3 + 0.5) * 600 / 900 - 0.5;
        worst = std::max(worst, channel_step(shown->at(x, y), bilinear(title, u, v)));
        // Nearest-neighbour scaling would show only the picture's own colours.
        const int nx = std::clamp(static_cast<int>(std::lround(u)), 0, 899);
        const int ny = std::clamp(static_cast<int>(std::lround(v)), 0, 599);
        between += channel_step(shown->at(x, y), title[static_cast<std::size_t>(ny * 900 + nx)]) > 2;
      }
    }
    share_between = static_cast<double>(between) / (1350.0 * 900.0);
  }
  EXPECT_LE(worst, 2) << "largest step of a channel from a plain bilinear resample of the title";
  EXPECT_GT(share_between, 0.05) << "too few pixels between the picture's own colours for smooth scaling";
  ASSERT_TRUE(shown);
  // The edge: 2 pixels of the outer ring, 1 of the inner.
  for (int x : {0, 1}) EXPECT_EQ(shown->at(x, 450), static_cast<std::uint32_t>(edge_outer_dark_rgb)) << "x " << x;
  EXPECT_EQ(shown->at(2, 450), static_cast<std::uint32_t>(edge_inner_dark_rgb));
}

// The frame's outer rectangle on the screen: the client area's place less the frame round it.
struct Placed {
  int left, top, right, bottom;  // right and bottom one past the last pixel
};

std::optional<Placed> placed(Session& s, bool framed) {
  const auto until = Clock::now() + milliseconds(3000);
  while (Clock::now() < until) {
    const auto origin = client_origin(s.x.display(), s.window);
    const auto g = geometry(s.x.display(), s.window);
    std::optional<Extents> e = framed ? frame_extents(s.x.display(), s.window) : Extents{};
    if (origin && g && e && (!framed || e->top > 0)) {
      return Placed{origin->x - e->left, origin->y - e->top, origin->x + g->width + e->right,
                    origin->y + g->height + e->bottom};
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return std::nullopt;
}

struct SmallScreen {
  const char* what;
  Screen screen;
};

void PrintTo(const SmallScreen& s, std::ostream* os) { *os << s.what; }

class FitsTheScreen : public ::testing::TestWithParam<SmallScreen> {};

TEST_P(FitsTheScreen, TheWholeWindowFrameIncludedIsOnTheScreen) {
  const SmallScreen& row = GetParam();
  Session s(row.screen);
  ASSERT_NE(s.window, 0u);
  const auto at = placed(s, row.screen.window_manager);
  ASSERT_TRUE(at) << row.what << ": never placed";
  EXPECT_GE(at->left, 0) << row.what;
  EXPECT_GE(at->top, 0) << row.what;
  EXPECT_LE(at->right, row.screen.width) << row.what;
  EXPECT_LE(at->bottom, row.screen.height) << row.what;
  // And the window is no smaller than it needs to be: it fills the screen along one side or the other.
  EXPECT_TRUE(row.screen.width - (at->right - at->left) < 20 || row.screen.height - (at->bottom - at->top) < 20)
      << row.what << ": frame " << at->left << "," << at->top << " to " << at->right << "," << at->bottom;
  // The picture fills the visible interior: the title, smoothly scaled, is there, not the face.
  const auto g = s.grab_now();
  ASSERT_TRUE(g);
  EXPECT_NE(g->at(g->width / 2, g->height / 2), static_cast<std::uint32_t>(face_rgb)) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    SmallScreens, FitsTheScreen,
    ::testing::Values(SmallScreen{"800 x 600 under a window manager", {800, 600, "", true, {}, {}}},
                      SmallScreen{"1024 x 768 at 192 dpi under a window manager",
                                  {1024, 768, "Xft.dpi:\t192\n", true, {}, {}}},
                      SmallScreen{"800 x 600, no window manager", {800, 600, "", false, {}, {}}}),
    [](const ::testing::TestParamInfo<SmallScreen>& p) { return "Case" + std::to_string(p.index); });

TEST(Desktop, TwoCopiesUnderAWindowManagerOpenAtDifferentPlaces) {
  Session first({1280, 1024, "", true, {}, {}});
  ASSERT_NE(first.window, 0u);
  const auto first_at = placed(first, true);
  ASSERT_TRUE(first_at);
  Program second(first.x);
  const auto both = find_windows(first.x.display(), program_caption, 2, milliseconds(3000));
  ASSERT_EQ(both.size(), 2u);
  const Window other = both[0] == first.window ? both[1] : both[0];
  std::optional<Point> a, b;
  const auto until = Clock::now() + milliseconds(3000);
  while (Clock::now() < until) {
    a = client_origin(first.x.display(), first.window);
    b = client_origin(first.x.display(), other);
    if (a && b && frame_extents(first.x.display(), other)) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->x != b->x || a->y != b->y) << "both at " << a->x << "," << a->y;
}

class ClicksOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(s.window, 0u);
    // Past the start-up pause, so the clicks are handled as they come.
    ASSERT_GE(wait_for_blown_up(s, 2, 2, 1, milliseconds(5000), title_slot), 0);
  }
  // Two clicks over the picture, the second `dx` px right of the first and 50 ms after it; how
  // long they took from the first press to the second.
  milliseconds two_clicks(int dx) {
    const auto origin = client_origin(s.x.display(), s.window);
    EXPECT_TRUE(origin);
    if (!origin) return milliseconds(0);
    const auto t0 = Clock::now();
    EXPECT_TRUE(fake_click(s.x.display(), origin->x + 300, origin->y + 300));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(fake_click(s.x.display(), origin->x + 300 + dx, origin->y + 300));
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t0);
  }
  Session s{Screen{}};
};

TEST_F(ClicksOnScreen, TwoQuickClicks150PixelsApartAreTwoClicks) {
  const milliseconds took = two_clicks(150);
  ASSERT_LT(took.count(), 200) << "the clicks were not within 200 ms";
  EXPECT_FALSE(s.program->wait_exit(milliseconds(1000)).has_value()) << "two clicks far apart were a double click";
}

TEST_F(ClicksOnScreen, TwoQuickClicks3PixelsApartAreADoubleClick) {
  const milliseconds took = two_clicks(3);
  ASSERT_LT(took.count(), 200) << "the clicks were not within 200 ms";
  EXPECT_EQ(s.program->wait_exit(milliseconds(1000)), std::optional<int>(0));
}

TEST(Desktop, FullScreenCentresThePictureWithTheFaceRoundItAndEndsAsItWas) {
  Session s({1280, 1024, "", true, {}, {}});
  ASSERT_NE(s.window, 0u);
  ASSERT_TRUE(placed(s, true));
  // Past the start-up pause, during which no pump pass sees the window change.
  ASSERT_GE(wait_for_blown_up(s, 2, 2, 1, milliseconds(5000), title_slot), 0);
  ask_full_screen(s.x.display(), s.window, true);
  std::optional<Geometry> g;
  const auto until = Clock::now() + milliseconds(3000);
  while (Clock::now() < until) {
    g = geometry(s.x.display(), s.window);
    if (g && g->width == 1280 && g->height == 1024) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(g);
  ASSERT_EQ((std::array{g->width, g->height}), (std::array{1280, 1024})) << "not made full screen";
  // The 904 x 602 surface centred, (188, 211) to (1092, 813); its picture at (190, 213).
  EXPECT_GE(wait_for_blown_up(s, 190, 213, 1, milliseconds(2000)), 0) << "no picture centred";
  const auto shown = s.grab_now();
  ASSERT_TRUE(shown);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{187, 500}, std::pair{1092, 500}, std::pair{640, 210},
                             std::pair{640, 813}, std::pair{1279, 1023}}) {
    EXPECT_EQ(shown->at(x, y), static_cast<std::uint32_t>(face_rgb)) << "at " << x << "," << y;
  }
  EXPECT_EQ(shown->at(188, 500), static_cast<std::uint32_t>(edge_outer_dark_rgb));

  ask_full_screen(s.x.display(), s.window, false);
  const auto back_until = Clock::now() + milliseconds(3000);
  while (Clock::now() < back_until) {
    g = geometry(s.x.display(), s.window);
    if (g && g->width == 904) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(g);
  EXPECT_EQ((std::array{g->width, g->height}), (std::array{904, 602}));
  EXPECT_TRUE(g->fixed_size) << "the user must still not be able to resize it";
  EXPECT_GE(wait_for_blown_up(s, 2, 2, 1, milliseconds(2000)), 0) << "the picture not back at (2, 2)";
}

}  // namespace
}  // namespace zintara::realwindow
