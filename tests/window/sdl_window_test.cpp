// The SDL side without an X server: SDL's dummy video driver, events pushed into its queue,
// and what was painted read back from the window's framebuffer.
#include <SDL.h>
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pictures/pictures.h"
#include "window/core/scale.h"
#include "window/sdl_events.h"
#include "window/sdl_window.h"

#if defined(__GLIBC__)
// What C++ code holds on the heap: every operator new and delete of this program counts its block.
static std::atomic<std::int64_t> cxx_heap_bytes{0};

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  cxx_heap_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  return p;
}
// Kept out of line: inlined, the compiler would see free() meet a block from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  cxx_heap_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#endif

namespace zintara::window {
namespace {

class NoWait final : public anim::Clock {
 public:
  std::int64_t now_counts() override { return 0; }
  void wait_until(std::int64_t) override {}
};

class DummyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto started = MainWindow::create();
    ASSERT_TRUE(started.ok()) << started.failure().message;
    window = std::move(started.value());
    form = std::make_unique<anim::Form>(*window, clock);
    window->attach(*form);
    window->show();
  }

  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    push(e);
  }
  void key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    push(e);
  }
  void motion(int x, int y, Uint32 buttons = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    push(e);
  }
  void button(Uint32 type, Uint8 clicks, int x = 100, int y = 100) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }

  NoWait clock;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<anim::Form> form;
};

TEST_F(DummyWindow, PaintsThePictureExactlyInsideTheSunkenEdge) {
  window->ShowPicture(window->holder_picture(19));
  window->PumpEvents();
  ASSERT_EQ(window->current_holder(), 19);

  std::vector<std::uint8_t> title(pictures::width_px * pictures::height_px * 4);
  ASSERT_EQ(pictures::decode(pictures::stored_streams()[18], pictures::PixelLayout::bgrx, title.data(),
                             pictures::width_px * 4),
            pictures::DecodeError::none);
  auto expected = [&](int px, int py) {
    const std::uint8_t* p = &title[static_cast<std::size_t>((py * pictures::width_px + px) * 4)];
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  };
  int mismatches = 0;
  for (int py = 0; py < pictures::height_px; py += 7) {
    for (int px = 0; px < pictures::width_px; px += 5) {
      mismatches += window->painted_pixel(px + 2, py + 2) != expected(px, py);
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (int py : {0, 599}) {
    for (int px : {0, 899}) EXPECT_EQ(window->painted_pixel(px + 2, py + 2), expected(px, py)) << px << "," << py;
  }
  // Dark outer and inner rings above and left, light ones at the right.
  struct Edge {
    int x, y;
    std::uint32_t rgb;
  };
  for (const Edge& e : {Edge{0, 300, 0xA0A0A0}, Edge{1, 300, 0x696969}, Edge{300, 0, 0xA0A0A0},
                        Edge{300, 1, 0x696969}, Edge{902, 300, 0xE3E3E3}, Edge{903, 300, 0xFFFFFF}}) {
    EXPECT_EQ(window->painted_pixel(e.x, e.y), e.rgb) << "edge at " << e.x << "," << e.y;
  }
}

TEST_F(DummyWindow, ShowingTheCurrentPictureAgainPaintsNothing) {
  window->ShowPicture(window->holder_picture(1));
  window->Paint();
  const auto paints = window->paint_count();
  window->ShowPicture(window->holder_picture(1));
  window->Paint();
  window->PumpEvents();
  EXPECT_EQ(window->paint_count(), paints);
  window->ShowPicture(window->holder_picture(2));
  window->PumpEvents();
  EXPECT_EQ(window->paint_count(), paints) << "a pump pass paints only what the window system asks for";
  window->Paint();
  EXPECT_EQ(window->paint_count(), paints + 1);
  EXPECT_EQ(window->current_holder(), 2);
}

// A paint sends only the tiles that differ from the picture on screen; after any chain of
// pictures the window must still show the last one exactly, everywhere.
TEST_F(DummyWindow, PaintingOnlyTheChangedTilesLeavesExactlyTheNewPicture) {
  std::vector<std::vector<std::uint8_t>> decoded(pictures::count);
  for (int s = 0; s < pictures::count; ++s) {
    decoded[s].resize(pictures::width_px * pictures::height_px * 4);
    ASSERT_EQ(pictures::decode(pictures::stored_streams()[s], pictures::PixelLayout::bgrx, decoded[s].data(),
                               pictures::width_px * 4),
              pictures::DecodeError::none);
  }
  const int chain[] = {19, 1, 2, 3, 17, 18, 1, 19, 10, 9, 9, 4};
  for (int holder : chain) {
    window->ShowPicture(window->holder_picture(holder));
    window->Paint();
    const std::vector<std::uint8_t>& want = decoded[holder - 1];
    int mismatches = 0;
    for (int py = 0; py < pictures::height_px; ++py) {
      for (int px = 0; px < pictures::width_px; ++px) {
        const std::uint8_t* p = &want[static_cast<std::size_t>((py * pictures::width_px + px) * 4)];
        const std::uint32_t rgb = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        mismatches += window->painted_pixel(px + 2, py + 2) != rgb;
      }
    }
    EXPECT_EQ(mismatches, 0) << "after painting Image" << holder;
  }
}

// What painting holds on the heap does not depend on which pictures were painted before: after
// every pair of pictures has been painted once, it holds no more than after the first pair.
TEST_F(DummyWindow, PaintingEveryPairOfPicturesLeavesTheHeapAsItWas) {
#if defined(__GLIBC__)
  auto paint = [&](int holder) {
    window->ShowPicture(window->holder_picture(holder));
    window->Paint();
  };
  paint(anim::holder_count);  // the whole window, then a first change: everything a paint sets up once
  paint(1);
  const std::int64_t before_bytes = cxx_heap_bytes;
  int pairs = 0;
  for (int from = 1; from <= anim::holder_count; ++from) {
    for (int to = 1; to <= anim::holder_count; ++to) {
      if (to == from) continue;
      paint(from);
      paint(to);
      ++pairs;
    }
  }
  const std::int64_t after_bytes = cxx_heap_bytes;
  EXPECT_LE(after_bytes, before_bytes) << "held by operator new: expected at most " << before_bytes
                                       << " B as after the first pair, got " << after_bytes << " B after " << pairs
                                       << " pairs";
#else
  GTEST_SKIP() << "counts the heap's blocks with glibc's malloc_usable_size";
#endif
}

TEST_F(DummyWindow, TypedCharactersReachTheKeyHandlerInOrder) {
  text("-");
  text("+");
  window->PumpEvents();
  EXPECT_EQ(form->n, 3) << "the later key of a pass wins";
  text("/*");
  window->PumpEvents();
  EXPECT_EQ(form->n, 2);
  text(" ");
  window->PumpEvents();
  EXPECT_EQ(form->GH, 1);
  // Outside the 8-bit range, or a key that types nothing: no character.
  text("\xE2\x82\xAC");  // the euro sign
  key(SDLK_LEFT);
  key(SDLK_F1);
  window->PumpEvents();
  EXPECT_EQ(form->n, 2);
  EXPECT_EQ(form->GH, 1);
}

// Each way out, in a window of its own: the pass that throws ends the program, so it never
// finishes the queue it was reading.
class QuitEvent : public DummyWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuitEvent, EndsTheProgramFromThePumpPass) {
  const std::string what = GetParam();
  SDL_Event e{};
  if (what == "Esc") {
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
  } else if (what == "close") {
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
  } else {
    e.type = SDL_QUIT;
  }
  push(e);
  EXPECT_THROW(window->PumpEvents(), anim::QuitRequested) << what;
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitEvent, ::testing::Values("Esc", "close", "quit"));

TEST_F(DummyWindow, PointerMovesInSurfaceUnitsAndNotOverTheEdge) {
  struct Row {
    const char* where;
    int x, y;
    Uint32 buttons;
    float k;  // pause the move leaves in speed mode; -1 where no move is raised
  };
  const Row rows[] = {
      {"centre pixel of the picture", 452, 302, 0, 2616.1f},
      {"top-left pixel of the picture", 2, 2, 0, 0.0f},
      {"bottom-right pixel of the picture", 901, 601, 0, 10435.4f},
      {"over the left edge", 1, 300, 0, -1},
      {"over the right edge", 903, 300, 0, -1},
      {"a drag left of the surface", -10, 302, SDL_BUTTON_LMASK, -69.77f},
  };
  for (const Row& r : rows) {
    form->k = -1;
    motion(r.x, r.y, r.buttons);
    window->PumpEvents();
    EXPECT_NEAR(form->k, r.k, 0.05f) << r.where;
  }
}

// At other scales, and centred in a window made larger, a position maps back to the picture's own
// pixel before it becomes surface units: the same place on the picture gives the same pause.
TEST_F(DummyWindow, PointerUnitsKeepTheirRelationToThePictureAtEveryScale) {
  struct Row {
    const char* where;
    double scale;
    Size window;
    int x, y;
    float k;  // -1 where no move is raised
  };
  const Row rows[] = {
      {"centre of the picture at 2x", 2, {1808, 1204}, 904, 604, 2616.1f},
      {"centre of the picture at 1.5x", 1.5, {1356, 903}, 678, 453, 2616.1f},
      {"centre of the picture at 1.25x", 1.25, {1130, 753}, 565, 378, 2616.1f},
      {"bottom-right pixel at 2x", 2, {1808, 1204}, 1803, 1203, 10435.4f},
      {"bottom-right pixel at 1.5x", 1.5, {1356, 903}, 1352, 902, 10435.4f},
      {"top-left pixel at 2x", 2, {1808, 1204}, 4, 4, 0.0f},
      {"over the left edge at 2x", 2, {1808, 1204}, 3, 600, -1},
      {"centre, full screen at 1x", 1, {1280, 1024}, 640, 513, 2616.1f},
      {"centre, full screen at 2x", 2, {2560, 1600}, 1280, 802, 2616.1f},
      {"the face colour round a full-screen surface", 1, {1280, 1024}, 100, 513, -1},
  };
  for (const Row& r : rows) {
    EventTranslator t;
    t.attach(*form);
    t.set_layout(Layout(r.scale, r.window));
    form->k = -1;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = r.x;
    e.motion.y = r.y;
    t.dispatch(e);
    EXPECT_NEAR(form->k, r.k, 0.05f) << r.where;
  }
}

TEST_F(DummyWindow, ClickAndDoubleClick) {
  button(SDL_MOUSEBUTTONDOWN, 1);
  window->PumpEvents();
  EXPECT_EQ(form->nm, 0) << "a click is raised on the release";
  button(SDL_MOUSEBUTTONUP, 1);
  window->PumpEvents();
  EXPECT_EQ(form->nm, 1);
  button(SDL_MOUSEBUTTONDOWN, 2);
  EXPECT_THROW(window->PumpEvents(), anim::QuitRequested);
}

TEST_F(DummyWindow, AReleaseOutsideTheWindowIsNoClick) {
  button(SDL_MOUSEBUTTONDOWN, 1);
  button(SDL_MOUSEBUTTONUP, 1, 950, 100);
  window->PumpEvents();
  EXPECT_EQ(form->nm, 0);
}

}  // namespace
}  // namespace zintara::window

