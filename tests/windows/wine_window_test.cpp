// The Windows program running under Wine, seen and driven from outside as a user would: the
// caption, the title picture and then the frames (the screen read back and matched to the stored
// pictures), the "+" and "*" keys, the ways to end it, and the icons on its window.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <iterator>
#include <memory>
#include <thread>

#include "slot_sequences.h"
#include "wine_desktop_test.h"

namespace zintara::windows_test {
namespace {

using realwindow::Program;
using realwindow::program_caption;
using realwindow::spins;
using realwindow::text;
using realwindow::title_slot;

// The first launch after the desktop starts also starts Wine's own processes.
constexpr milliseconds window_limit{20000};

class UnderWine : public OnWineDesktop {
 protected:
  void SetUp() override {
    program = std::make_unique<Program>(desktop->x(), under_wine());
    window = find_client(desktop->display(), program_caption, window_limit);
    ASSERT_NE(window, 0u) << "no window with the caption";
    ASSERT_TRUE(wait_until_managed(desktop->display(), window, window_limit)) << "never shown in a frame of openbox's";
  }
  void TearDown() override {
    program.reset();  // killed if still running
  }
  // Waits until the given slot is on screen.
  void wait_for_slot(int slot, milliseconds limit = milliseconds(10000)) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (auto g = realwindow::grab(desktop->display(), window); g && realwindow::shown_slot(*g) == slot) return;
      std::this_thread::sleep_for(milliseconds(5));
    }
    FAIL() << "slot " << slot << " never shown";
  }
  void key(const std::string& name) { ASSERT_TRUE(realwindow::xdotool(desktop->x(), {"key", name})); }

  std::unique_ptr<Program> program;
  realwindow::Window window = 0;
};

TEST_F(UnderWine, TheCaptionIsExactAndTheClientAreaIs904By602) {
  EXPECT_EQ(realwindow::window_caption(desktop->display(), window), program_caption);
  EXPECT_EQ(program_caption.size(), 94u);
  const auto g = realwindow::geometry(desktop->display(), window);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->width, 904);
  EXPECT_EQ(g->height, 602);
}

TEST_F(UnderWine, TheTitlePictureComesFirstThenTheFramesAdvanceOneATick) {
  std::vector<int> seen;
  // Seen until eight frames have followed the title: the launch, the 3 s pause, then 0.8 s.
  const auto until = Clock::now() + milliseconds(15000);
  while (seen.size() < 9 && Clock::now() < until) {
    if (auto g = realwindow::grab(desktop->display(), window)) {
      const int slot = realwindow::shown_slot(*g);
      if (slot >= 0 && (seen.empty() || seen.back() != slot)) seen.push_back(slot);
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_GE(seen.size(), 9u) << text(seen);
  EXPECT_EQ(seen[0], title_slot) << text(seen);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>(i)) << text(seen);
}

TEST_F(UnderWine, PlusSpinsForwardTwoThenOneAndStarStops) {
  wait_for_slot(2);
  key("plus");
  EXPECT_TRUE(spins(realwindow::watch_slots(desktop->display(), window, milliseconds(700)), 2, 1));

  key("asterisk");
  std::this_thread::sleep_for(milliseconds(250));
  const auto still = realwindow::watch_slots(desktop->display(), window, milliseconds(600));
  EXPECT_EQ(still.size(), 1u) << "frames after * : " << text(still);
}

// The image of packaging/icon/zintara.ico of this width and depth, as 0xAARRGGBB; masked pixels 0.
ArgbImage ico_image(int width, int bits) {
  std::ifstream in(ZINTARA_ICON_FILE, std::ios::binary);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | b.at(at + static_cast<std::size_t>(k));
    return v;
  };
  for (std::size_t i = 0; i < le(4, 2); ++i) {
    const std::size_t e = 6 + 16 * i;
    if (b.at(e) != width || static_cast<int>(le(e + 6, 2)) != bits) continue;
    const std::size_t dib = le(e + 12, 4);
    const int w = static_cast<int>(le(dib + 4, 4)), h = static_cast<int>(le(dib + 8, 4)) / 2;
    const std::size_t palette = dib + 40, colours = std::size_t{1} << bits;
    const std::size_t pixels = palette + 4 * colours;
    const std::size_t xor_row = static_cast<std::size_t>((w * bits + 31) / 32 * 4);
    const std::size_t and_row = static_cast<std::size_t>((w + 31) / 32 * 4);
    const std::size_t mask = pixels + xor_row * static_cast<std::size_t>(h);
    ArgbImage image{w, h, {}};
    for (int y = 0; y < h; ++y) {
      const std::size_t row = static_cast<std::size_t>(h - 1 - y);  // DIB rows run bottom up
      for (int x = 0; x < w; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x * bits);
        const unsigned index = (b.at(pixels + row * xor_row + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const bool masked = (b.at(mask + row * and_row + static_cast<std::size_t>(x / 8)) >> (7 - x % 8)) & 1u;
        const std::size_t p = palette + 4 * index;
        image.argb.push_back(masked ? 0u
                                    : 0xFF000000u | (std::uint32_t{b.at(p + 2)} << 16) |
                                          (std::uint32_t{b.at(p + 1)} << 8) | b.at(p));
      }
    }
    return image;
  }
  return {};
}

TEST_F(UnderWine, TheWindowShowsTheIconGroupsSixteenColourImagesAtBothSizes) {
  wait_for_slot(title_slot);
  auto icons = window_icons(desktop->display(), window);
  for (auto& icon : icons) {
    for (auto& p : icon.argb) {
      if ((p >> 24) == 0) p = 0;  // a clear pixel's colour means nothing
    }
  }
  ASSERT_EQ(icons.size(), 2u) << "a large and a small icon";
  // The large icon is the 32 x 32 image in 16 colours (Windows prefers it to the 2-colour one on
  // any colour display), the small icon the 16 x 16 one: as drawn, pixel for pixel.
  const struct {
    int side, bits;
  } rows[] = {{32, 4}, {16, 4}};
  for (const auto& r : rows) {
    const ArgbImage want = ico_image(r.side, r.bits);
    ASSERT_EQ(want.width, r.side);
    bool found = false;
    for (const auto& icon : icons) {
      if (icon.width != r.side) continue;
      found = true;
      EXPECT_EQ(icon.height, r.side);
      EXPECT_TRUE(icon.argb == want.argb) << r.side << " x " << r.side << " icon differs from the .ico's image";
    }
    EXPECT_TRUE(found) << "no " << r.side << " x " << r.side << " icon";
  }
}

// Each way a user ends the program; each must end it with status 0, promptly.
struct Ending {
  const char* name;
  void (*act)(const WineDesktop&, realwindow::Window);
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }  // names the row in ctest's list

void press_escape(const WineDesktop& d, realwindow::Window) { realwindow::xdotool(d.x(), {"key", "Escape"}); }
void send_close_message(const WineDesktop& d, realwindow::Window w) { realwindow::send_close(d.display(), w); }
void window_manager_close(const WineDesktop& d, realwindow::Window) {
  realwindow::xdotool(d.x(), {"key", "alt+F4"});  // openbox's own binding for its close button
}

class UnderWineEnding : public UnderWine, public ::testing::WithParamInterface<Ending> {};

TEST_P(UnderWineEnding, EndsTheProgramWithStatusZero) {
  wait_for_slot(2);
  const auto asked = Clock::now();
  GetParam().act(*desktop, window);
  EXPECT_EQ(program->wait_exit(milliseconds(3000)), std::optional<int>(0));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
  EXPECT_LT(took.count(), 1500) << "ending took " << took.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Ways, UnderWineEnding,
                         ::testing::Values(Ending{"Esc", press_escape}, Ending{"CloseMessage", send_close_message},
                                           Ending{"OpenboxAltF4", window_manager_close}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zintara::windows_test
