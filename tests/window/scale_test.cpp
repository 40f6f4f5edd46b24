// The window at the desktop's scale: choosing the scale, the layout it gives, pointer positions
// back to the picture's pixels, and painting a picture larger or smaller than its own pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "window/core/surface.h"
#include "window/core/scale.h"
#include "window/core/scaled_paint.h"

namespace zintara::window {
namespace {

// Formats a rectangle as "(x,y wxh)", e.g. "(2,2 900x600)", for the failure messages.
std::string text(const PixelRect& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h) + ")";
}

// xft_dpi must find the exact key Xft.dpi, allowing blanks round it, a carriage return and a
// fraction. It gives nothing for an empty text, a missing or empty value, a non-number, zero, a
// negative value, a longer key or a wildcard.
TEST(DesktopScale, XftDpiFromTheResourcesText) {
  struct Row {
    const char* resources;
    std::optional<double> dpi;
  };
  const Row rows[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
      {"  Xft.dpi :  120  ", 120},
      {"Xft.dpi:\t96.5\n", 96.5},
      {"Xft.dpi:\t192\r\n", 192},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192},  // the last one wins, as in the resource database
      {"", std::nullopt},
      {"Xft.antialias:\t1\n", std::nullopt},
      {"Xft.dpi:\tbig\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\n", std::nullopt},
      {"Xft.dpinot:\t192\n", std::nullopt},
      {"*dpi:\t192\n", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(xft_dpi(r.resources), r.dpi) << '"' << r.resources << '"';
}

// The value is the raw variable, null when unset; only a positive whole number, blanks allowed
// round it, gives a factor.
TEST(DesktopScale, GdkScaleIsAWholeFactor) {
  struct Row {
    const char* value;
    std::optional<int> factor;
  };
  const Row rows[] = {{"2", 2}, {"1", 1}, {" 3 ", 3}, {nullptr, std::nullopt}, {"", std::nullopt},
                      {"0", std::nullopt}, {"-2", std::nullopt}, {"1.5", std::nullopt}, {"two", std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(gdk_scale(r.value), r.factor) << (r.value ? r.value : "(unset)");
}

// Settings are dpi over 96; the rows expect the nearest quarter between 1 and 8. 110/96 is about
// 1.146 and becomes 1.25, 100/96 about 1.042 becomes 1, 72/96 is raised to 1, 2000/96 is capped at
// 8 and NaN gives 1.
TEST(DesktopScale, SettingsBecomeQuarterSteps) {
  struct Row {
    double setting, scale;
  };
  const Row rows[] = {{96 / 96.0, 1},     {120 / 96.0, 1.25}, {144 / 96.0, 1.5}, {168 / 96.0, 1.75},
                      {192 / 96.0, 2},    {288 / 96.0, 3},    {100 / 96.0, 1},   {110 / 96.0, 1.25},
                      {72 / 96.0, 1},     {2000 / 96.0, 8},   {NAN, 1}};
  for (const Row& r : rows) EXPECT_EQ(desktop_scale(r.setting), r.scale) << "setting " << r.setting;
}

// Each row is 904x602 times the scale, halves rounded up: 602 x 1.25 = 752.5 gives 753, and 904 x
// 0.88 = 795.52 gives 796.
TEST(DesktopScale, ClientSizesRoundHalvesUp) {
  struct Row {
    double scale;
    Size size;
  };
  const Row rows[] = {{1, {904, 602}},   {2, {1808, 1204}}, {1.5, {1356, 903}}, {1.25, {1130, 753}},
                      {1.75, {1582, 1054}}, {3, {2712, 1806}}, {0.5, {452, 301}},  {0.88, {796, 530}}};
  for (const Row& r : rows) {
    const Size got = client_size(r.scale);
    EXPECT_EQ(got, r.size) << "scale " << r.scale << ": " << got.w << "x" << got.h;
  }
}

// With no frame on 800x600, 0.88 gives 796x530, which fits, while 0.89 gives 805 wide. A 300x200
// area stops at the half, and a zero area keeps the wanted scale.
TEST(DesktopScale, TheLargestScaleThatFitsTheWorkArea) {
  struct Row {
    const char* what;
    double wanted;
    Size area;
    Frame frame;
    double scale;
  };
  const Row rows[] = {
      {"fits as it is", 1, {1280, 1024}, {4, 4, 30, 4}, 1},
      {"twice on a large screen", 2, {2560, 1600}, {8, 8, 60, 8}, 2},
      {"an 800 x 600 screen, no frame", 1, {800, 600}, {}, 0.88},
      {"an 800 x 600 screen with a frame", 1, {800, 600}, {1, 1, 22, 5}, 0.88},
      {"an 800 x 600 screen, a tall frame", 1, {800, 600}, {4, 4, 60, 4}, 0.87},
      {"an 800 x 600 screen, a taller frame", 1, {800, 600}, {4, 4, 80, 4}, 0.85},
      {"1024 x 768 at 192 dpi", 2, {1024, 768}, {2, 2, 44, 10}, 1.12},
      {"never below a half", 2, {300, 200}, {}, 0.5},
      {"an area not known changes nothing", 2, {0, 0}, {}, 2},
      {"a scaled laptop's work area", 1.5, {1280, 770}, {1, 1, 27, 1}, 1.23},
  };
  for (const Row& r : rows) {
    const double got = fitting_scale(r.wanted, r.area, r.frame);
    EXPECT_DOUBLE_EQ(got, r.scale) << r.what;
    // Skipped for an unknown area and at the floor, where the window may not fit, as 452x301
    // against 300x200.
    if (r.area.w > 0 && got > smallest_scale) {
      const Size c = client_size(got);
      EXPECT_LE(c.w + r.frame.left + r.frame.right, r.area.w) << r.what;
      EXPECT_LE(c.h + r.frame.top + r.frame.bottom, r.area.h) << r.what;
      // Proves the scale is the largest: one hundredth more must overflow, unless the wanted scale
      // was already granted.
      const Size bigger = client_size(got + 0.01);
      EXPECT_TRUE(got == r.wanted || bigger.w + r.frame.left + r.frame.right > r.area.w ||
                  bigger.h + r.frame.top + r.frame.bottom > r.area.h)
          << r.what << ": a hundredth more would fit too";
    }
  }
}

// The picture is 900x600 times the scale inside the surface. When the window is larger, the
// surface is centred with the remainder halved and rounded down: at 1.5 in 1920x1080, (1080-903)/2
// = 88.5 gives 88. Only whole scales report a whole factor; others report 0.
TEST(Layout, WhereTheSurfaceAndThePictureLie) {
  struct Row {
    double scale;
    Size window;
    PixelRect surface, picture;
    int whole;
  };
  const Row rows[] = {
      {1, {904, 602}, {0, 0, 904, 602}, {2, 2, 900, 600}, 1},
      {2, {1808, 1204}, {0, 0, 1808, 1204}, {4, 4, 1800, 1200}, 2},
      {1.5, {1356, 903}, {0, 0, 1356, 903}, {3, 3, 1350, 900}, 0},
      {1.25, {1130, 753}, {0, 0, 1130, 753}, {3, 3, 1125, 750}, 0},
      {0.5, {452, 301}, {0, 0, 452, 301}, {1, 1, 450, 300}, 0},
      // Made full screen by the window manager: centred, the face colour round it.
      {1, {1280, 1024}, {188, 211, 904, 602}, {190, 213, 900, 600}, 1},
      {2, {2560, 1600}, {376, 198, 1808, 1204}, {380, 202, 1800, 1200}, 2},
      {1.5, {1920, 1080}, {282, 88, 1356, 903}, {285, 91, 1350, 900}, 0},
  };
  for (const Row& r : rows) {
    const Layout l(r.scale, r.window);
    const std::string what = "scale " + std::to_string(r.scale) + " in " + std::to_string(r.window.w) + "x" +
                             std::to_string(r.window.h);
    EXPECT_EQ(l.surface(), r.surface) << what << ": surface " << text(l.surface());
    EXPECT_EQ(l.picture(), r.picture) << what << ": picture " << text(l.picture());
    EXPECT_EQ(l.whole_factor(), r.whole) << what;
    EXPECT_EQ(l.unscaled(), r.scale == 1) << what;
  }
}

// At 1.5 the picture is {3,3,1350,900}, so its middle window pixel (678,453) must map back to
// picture pixel (450,300).
TEST(Layout, ThePictureCentreAsSeenIsItsCentrePixelAtEveryScale) {
  struct Row {
    double scale;
    Size window;
  };
  for (const Row& r : {Row{1, {904, 602}}, Row{2, {1808, 1204}}, Row{1.5, {1356, 903}}, Row{1.25, {1130, 753}},
                       Row{1.75, {1582, 1054}}, Row{0.88, {796, 530}}, Row{2, {2560, 1600}}, Row{1.5, {1920, 1080}}}) {
    const Layout l(r.scale, r.window);
    const PixelRect& p = l.picture();
    const Layout::Point centre = l.to_interior(p.x + p.w / 2, p.y + p.h / 2);
    EXPECT_EQ(centre, (Layout::Point{450, 300})) << "scale " << r.scale << ": " << centre.x << "," << centre.y;
    const SurfacePoint units = to_surface_units(centre.x, centre.y);
    EXPECT_NEAR(30.0 * units.x * units.y, 2616.1, 0.05) << "scale " << r.scale;
    // The picture's corners as seen are its corner pixels, and the edge maps off the interior.
    EXPECT_EQ(l.to_interior(p.x, p.y), (Layout::Point{0, 0})) << "scale " << r.scale;
    EXPECT_EQ(l.to_interior(p.x + p.w - 1, p.y + p.h - 1), (Layout::Point{899, 599})) << "scale " << r.scale;
    const Layout::Point edge = l.to_interior(p.x - 1, p.y - 1);
    // One window pixel up and left of the picture must give negative coordinates at every scale,
    // not pixel 0.
    EXPECT_TRUE(edge.x < 0 && edge.y < 0) << "scale " << r.scale << ": " << edge.x << "," << edge.y;
  }
}

TEST(Layout, WindowPixelsToInteriorPixels) {
  struct Row {
    double scale;
    Size window;
    int x, y;
    Layout::Point interior;
  };
  // At 2 the picture starts at 4, so window 5 is still pixel 0 and 6 is pixel 1. Window 3, one
  // outside, gives -1, so positions before the picture round down, not toward zero. At 1.5, window
  // 4 is expected in pixel 1, and 1352 is the last column, 899.
  const Row rows[] = {
      {1, {904, 602}, 452, 302, {450, 300}},  {1, {904, 602}, 1, 300, {-1, 298}},
      {1, {904, 602}, -10, 302, {-12, 300}},  {2, {1808, 1204}, 5, 5, {0, 0}},
      {2, {1808, 1204}, 6, 7, {1, 1}},         {2, {1808, 1204}, 3, 4, {-1, 0}},
      {2, {1808, 1204}, -16, 4, {-10, 0}},     {1.5, {1356, 903}, 3, 3, {0, 0}},
      {1.5, {1356, 903}, 4, 4, {1, 1}},         {1.5, {1356, 903}, 5, 5, {1, 1}},
      {1.5, {1356, 903}, 6, 6, {2, 2}},
      {1.5, {1356, 903}, 1352, 902, {899, 599}}, {1, {1280, 1024}, 190, 213, {0, 0}},
      {1, {1280, 1024}, 189, 213, {-1, 0}},
  };
  for (const Row& r : rows) {
    const Layout::Point got = Layout(r.scale, r.window).to_interior(r.x, r.y);
    EXPECT_EQ(got, r.interior) << "scale " << r.scale << " at " << r.x << "," << r.y << ": got " << got.x << ","
                               << got.y;
  }
}

// Only the surface rectangle counts, its far edges excluded. The full-screen surface at (188,211),
// 904x602, takes 1091 and 812 but not 1092 or 813; the face colour round it takes nothing.
TEST(Layout, OnlyTheSurfaceTakesClicks) {
  struct Row {
    double scale;
    Size window;
    int x, y;
    bool over;
  };
  const Row rows[] = {{1, {904, 602}, 0, 0, true},          {1, {904, 602}, 903, 601, true},
                      {1, {904, 602}, 904, 300, false},     {1, {904, 602}, 300, -1, false},
                      {2, {1808, 1204}, 1807, 1203, true},  {1, {1280, 1024}, 100, 100, false},
                      {1, {1280, 1024}, 188, 211, true},    {1, {1280, 1024}, 1091, 812, true},
                      {1, {1280, 1024}, 1092, 812, false}, {1, {1280, 1024}, 1091, 813, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(Layout(r.scale, r.window).over_surface(r.x, r.y), r.over)
        << "scale " << r.scale << " at " << r.x << "," << r.y;
  }
}

// A picture of random pixels, 4 bytes each, and a window to paint it into.
struct Picture {
  int w, h;
  std::vector<std::uint32_t> px;
  PixelView view() const { return {reinterpret_cast<const std::uint8_t*>(px.data()), w, h, w * 4, 4}; }
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};

// A seeded Mersenne Twister gives the same picture for each seed on every run; all four bytes of
// each pixel are random.
Picture random_picture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Picture p{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h))};
  for (auto& v : p.px) v = static_cast<std::uint32_t>(rng());
  return p;
}

struct Canvas {
  int w, h;
  std::vector<std::uint32_t> px;
  // Every pixel starts as the marker value, so any pixel still holding it was never written, and
  // writes outside the placement can be counted.
  Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width * height), 0xDEADBEEF) {}
  PixelTarget target() { return {reinterpret_cast<std::uint8_t*>(px.data()), w, h, w * 4}; }
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};

// The placement is the picture times k at (5,3), on a canvas 10 and 6 larger, leaving margin all
// round. Window (x,y) inside must equal picture pixel ((x-5)/k, (y-3)/k); at k = 3, window (11,9)
// shows (2,2).
TEST(ScaledPaint, WholeFactorsBlowEachPixelUpToABlock) {
  const Picture pic = random_picture(90, 60, 1);
  for (int k : {1, 2, 3}) {
    Canvas c(90 * k + 10, 60 * k + 6);
    const ScaledPainter painter(90, 60, {5, 3, 90 * k, 60 * k});
    ASSERT_EQ(painter.whole_factor(), k);
    const PixelRect whole{0, 0, 90, 60};
    const auto painted = painter.paint(pic.view(), c.target(), {&whole, 1});
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], (PixelRect{5, 3, 90 * k, 60 * k})) << "factor " << k;
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const bool inside = x >= 5 && y >= 3 && x < 5 + 90 * k && y < 3 + 60 * k;
        const std::uint32_t want = inside ? pic.at((x - 5) / k, (y - 3) / k) : 0xDEADBEEF;
        wrong += c.at(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0) << "factor " << k << ": pixels not their picture pixel's block";
  }
}

// A plain bilinear resample with the same sample points, in floating point, byte by byte.
std::uint32_t reference_bilinear(const Picture& p, const PixelRect& where, int x, int y) {
  // Pixel centres map through: at 1.5 (135 over 90), i = 1 gives 1.5 x 90/135 - 0.5 = 0.5, halfway
  // between pixels 0 and 1. i = 0 gives about -0.17, clamped to 0.
  auto coordinate = [](int i, int picture_len, int window_len) {
    double u = (i + 0.5) * picture_len / window_len - 0.5;
    return std::clamp(u, 0.0, picture_len - 1.0);
  };
  const double u = coordinate(x - where.x, p.w, where.w), v = coordinate(y - where.y, p.h, where.h);
  const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
  // Neighbours past the last row or column are clamped to it, so the edge pixel is weighted
  // against itself.
  const int x1 = std::min(x0 + 1, p.w - 1), y1 = std::min(y0 + 1, p.h - 1);
  const double fx = u - x0, fy = v - y0;
  std::uint32_t out = 0;
  // Each byte lane is interpolated on its own, along x on both rows and then along y, and rounded
  // to the nearest value.
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = [&](int px, int py) { return static_cast<double>((p.at(px, py) >> shift) & 0xFF); };
    const double top = byte(x0, y0) * (1 - fx) + byte(x1, y0) * fx;
    const double bottom = byte(x0, y1) * (1 - fx) + byte(x1, y1) * fx;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
  }
  return out;
}

int largest_byte_difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(ScaledPaint, OtherFactorsResampleBilinearly) {
  const Picture pic = random_picture(90, 60, 2);
  struct Row {
    const char* what;
    PixelRect where;
  };
  // Placements are 90x60 times the scale, rounded: 0.88 gives 79.2 by 52.8, so 79x53, and 1.12
  // gives 101x67. None is a whole factor.
  const Row rows[] = {{"1.5", {3, 3, 135, 90}},   {"1.25", {3, 3, 113, 75}}, {"1.75", {4, 4, 158, 105}},
                      {"0.5", {1, 1, 45, 30}},    {"0.88", {2, 2, 79, 53}},  {"1.12", {2, 2, 101, 67}}};
  for (const Row& r : rows) {
    Canvas c(r.where.x + r.where.w + 2, r.where.y + r.where.h + 2);
    const ScaledPainter painter(90, 60, r.where);
    ASSERT_EQ(painter.whole_factor(), 0) << r.what;
    const PixelRect whole{0, 0, 90, 60};
    painter.paint(pic.view(), c.target(), {&whole, 1});
    int worst = 0, outside = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const bool inside = x >= r.where.x && y >= r.where.y && x < r.where.x + r.where.w && y < r.where.y + r.where.h;
        if (inside) {
          worst = std::max(worst, largest_byte_difference(c.at(x, y), reference_bilinear(pic, r.where, x, y)));
        } else {
          outside += c.at(x, y) != 0xDEADBEEF;
        }
      }
    }
    // Up to two steps a byte are allowed from the floating-point reference.
    EXPECT_LE(worst, 2) << r.what << ": steps from a plain bilinear resample";
    EXPECT_EQ(outside, 0) << r.what << ": pixels written outside the picture's place";
  }
}

// Painting the changed parts over the old picture leaves exactly what painting the whole new
// picture leaves, at every factor: the paint sends tiles, never the whole picture.
TEST(ScaledPaint, ChangedPartsLeaveExactlyTheWholeNewPicture) {
  const Picture before = random_picture(90, 60, 3);
  Picture after = before;
  const std::vector<PixelRect> parts = {{0, 0, 30, 30}, {60, 30, 30, 30}, {30, 0, 30, 30}, {0, 30, 30, 30}};
  // Only the parts differ.
  for (const PixelRect& part : {parts[0], parts[1]}) {
    for (int y = part.y; y < part.y + part.h; ++y) {
      // XOR with a nonzero constant changes every pixel of the first two parts, the top-left and
      // bottom-right tiles; the other two tiles stay as they were.
      for (int x = part.x; x < part.x + part.w; ++x) after.px[static_cast<std::size_t>(y * 90 + x)] ^= 0x5A5A5A;
    }
  }
  // The placements are at 2, 1.5, 0.5 and about 1.12 and 1.25, so both whole-factor and resampled
  // painting meet the seams of the changed tiles.
  for (const PixelRect& where : {PixelRect{4, 4, 180, 120}, PixelRect{3, 3, 135, 90}, PixelRect{1, 1, 45, 30},
                                 PixelRect{2, 2, 101, 67}, PixelRect{3, 3, 113, 75}}) {
    const ScaledPainter painter(90, 60, where);
    const PixelRect whole{0, 0, 90, 60};
    Canvas updated(where.x + where.w + 1, where.y + where.h + 1), fresh = updated;
    painter.paint(before.view(), updated.target(), {&whole, 1});
    // Only the first two parts, the changed ones, are passed; the rectangles returned are what the
    // size check below adds up.
    const auto painted = painter.paint(after.view(), updated.target(), {parts.data(), 2});
    painter.paint(after.view(), fresh.target(), {&whole, 1});
    int differ = 0;
    for (std::size_t i = 0; i < fresh.px.size(); ++i) differ += fresh.px[i] != updated.px[i];
    EXPECT_EQ(differ, 0) << "into " << text(where) << ": pixels left from the old picture";
    // And what it sent is no more than the parts' reach: a pixel or two round each.
    int sent = 0;
    for (const PixelRect& r : painted) sent += r.w * r.h;
    // The changed tiles are 1800 of 5400 picture pixels, a third; the bound allows under six
    // tenths of the placement, e.g. under 12960 of 21600 at 180x120.
    EXPECT_LT(sent, where.w * where.h * 6 / 10) << "into " << text(where) << ": sent " << sent << " pixels";
  }
}

// The 100x50 canvas is smaller than both placements, so the single rectangle returned is cut at
// its edge: {4,4,180,120} gives {4,4,96,46}.
TEST(ScaledPaint, APlaceLargerThanTheWindowIsCutToIt) {
  const Picture pic = random_picture(90, 60, 4);
  for (const PixelRect& where : {PixelRect{4, 4, 180, 120}, PixelRect{3, 3, 135, 90}}) {
    Canvas c(100, 50);
    const ScaledPainter painter(90, 60, where);
    const PixelRect whole{0, 0, 90, 60};
    const auto painted = painter.paint(pic.view(), c.target(), {&whole, 1});
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], (PixelRect{where.x, where.y, 100 - where.x, 50 - where.y})) << text(painted[0]);
  }
}

}  // namespace
}  // namespace zintara::window
