#include "window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string_view>

#include "anim/units.h"
#include "window/core/holders.h"
#include "window/core/icon_pixels.h"
#include "window/picture_block.h"
#include "window/platform.h"
#include "window/sdl_events.h"
#include "window/sdl_paint.h"
#include "window/sdl_scale.h"
#include "window/startup_decode.h"
#include "window/x11/x11_window.h"
#include "window/x11/show_guard.h"
#include "window/wayland/wayland_window.h"

namespace zintara::window {
namespace {

// SDL's video drivers that draw nowhere anyone can see.
constexpr std::array<std::string_view, 2> invisible_drivers{"offscreen", "dummy"};

// Where SDL cannot tell the display's refresh rate.
constexpr int default_refresh_hz = 60;

// SDL waits in whole milliseconds from a clock it reads in whole milliseconds, so its wait can
// end up to a millisecond past what was asked; asking one less never passes the deadline.
std::int64_t sdl_wait_ms(std::int64_t timeout_counts) { return timeout_counts / anim::counts_per_ms - 1; }

}  // namespace

struct MainWindow::Impl {
  std::unique_ptr<PictureBlock> pictures = std::make_unique<PictureBlock>();
  std::unique_ptr<StartupDecoder> decoder;  // after the pictures, which it decodes into
  bool video_started = false;
  SDL_Window* window = nullptr;
  std::unique_ptr<X11Window> x11;  // null where the window is not on X11
  std::unique_ptr<WaylandWindow> wayland;  // null where the window is not on Wayland, or SDL paints it there
  EventTranslator events;
  double scale = 1.0;  // the desktop's, or less to fit the screen
  std::unique_ptr<WindowPainter> painter;
  bool close_asked = false;      // the window system asked the window to close
  bool frames_ready = false;     // this thread has seen the frames decoded with no fault
  bool frames_go_given = false;  // this thread has let the frames go
  std::int64_t refresh_counts = anim::counts_per_s / default_refresh_hz;

  ~Impl() {
    decoder.reset();
    x11.reset();
    wayland.reset();
    if (video_started) SDL_SetEventFilter(nullptr, nullptr);
    pictures.reset();  // lets the X server go of the block while the display is still open
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video_started) SDL_Quit();
  }

  Started<> open_window();
  static int SDLCALL keep_event(void* self, SDL_Event* e) {
    Impl* impl = static_cast<Impl*>(self);
    if (e->type == SDL_SYSWMEVENT && impl->x11 != nullptr) impl->x11->follow_window_state(e->syswm.msg);
    // SDL tells a lost compositor as a plain quit; it is the display's loss.
    if (e->type == SDL_QUIT && impl->wayland != nullptr && impl->wayland->lost()) impl->end_for_lost_compositor();
    return impl->events.keep(*e) ? 1 : 0;
  }
  // Takes the window events out of the queue: an exposure repaints at once, a close is noted.
  void take_window_events();
  void window_event(const SDL_WindowEvent& w);
  // Lays the surface out again for the window's size now (made full screen, say).
  void relayout();
  bool input_queued();
  [[noreturn]] void end_for_lost_compositor();
};

void MainWindow::Impl::end_for_lost_compositor() {
  const std::string name = wayland->display_name();
  // No message box: there is no display left to show it on.
  end_process_now(anim::exit_status_error, [&name] {
    std::fprintf(stderr, "zintara: lost the display %s: the Wayland compositor has gone away\n", name.c_str());
  });
}

Started<> MainWindow::Impl::open_window() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return StartFailure{StartError::video, sdl_error("SDL_Init")};
  // Without a display SDL falls back on drivers that show nothing, and a window nobody can see
  // would run for ever: that is no display. Only a driver asked for by name (as tests do) stands.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool fell_back = asked == nullptr || *asked == 0;
  if (driver == nullptr ||
      (fell_back && std::find(invisible_drivers.begin(), invisible_drivers.end(), driver) != invisible_drivers.end())) {
    std::string why = std::string("no display to show the window on (SDL found only its \"") +
                      (driver == nullptr ? "" : driver) + "\" driver)";
    SDL_Quit();
    return StartFailure{StartError::video, std::move(why)};
  }
  video_started = true;
  // On Wayland our own buffers paint the window, which then needs no OpenGL.
  const bool on_wayland = std::string_view(driver) == "wayland";
  const Uint32 spare_gl = on_wayland ? WaylandWindow::spare_gl_flags() : 0;
  auto make_window = [](Uint32 flags) {
    // Placed by the window manager, which keeps two copies apart.
    return SDL_CreateWindow(caption.data(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, client_width_px,
                            client_height_px, SDL_WINDOW_HIDDEN | flags);
  };
  window = make_window(spare_gl);
  if (window == nullptr) return StartFailure{StartError::window, sdl_error("SDL_CreateWindow")};
  if (on_wayland) wayland = WaylandWindow::attach(window);
  if (on_wayland && wayland == nullptr) {
    // SDL paints the window then, through its OpenGL window image: the window must be one.
    if (spare_gl != 0) {
      SDL_DestroyWindow(window);
      window = make_window(0);
      if (window == nullptr) return StartFailure{StartError::window, sdl_error("SDL_CreateWindow")};
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
  }
  painter = std::make_unique<WindowPainter>(window, *pictures);

  // Windows takes the window's icons from the program file's icon group, an image for each size;
  // elsewhere the window is handed the 32 x 32 image.
  if (!use_program_file_icons()) {
    const IconImage icon = window_icon();
    SDL_Surface* icon_surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon_surface == nullptr) return StartFailure{StartError::window, sdl_error("SDL_CreateRGBSurfaceWithFormatFrom")};
    SDL_SetWindowIcon(window, icon_surface);
    SDL_FreeSurface(icon_surface);
  }

  x11 = X11Window::attach(window);
  if (wayland != nullptr) {
    // The compositor scales the window for its outputs; the buffers follow its scale.
    painter->use_compositor(wayland.get());
    wayland->on_ready([this] { painter->paint(); });
  } else {
    scale = size_for_desktop(window, x11.get());
  }
  events = EventTranslator(double_click_time_ms(), double_click_distance_px());
  relayout();
  SDL_SetEventFilter(keep_event, this);
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode{};
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_counts = anim::counts_per_s / mode.refresh_rate;
  } else {
    SDL_ClearError();  // no rate known: the usual one
  }
  return {};
}

Started<std::unique_ptr<MainWindow>> MainWindow::create(std::span<const pictures::Stream, pictures::count> streams) {
  // Set before any other thread runs.
  X11Window::prepare_environment();
  auto impl = std::make_unique<Impl>();
  impl->decoder = std::make_unique<StartupDecoder>(streams, *impl->pictures);
  const Started<> opened = impl->open_window();
  if (std::string fault = impl->decoder->wait_for_title(); !fault.empty()) {
    return StartFailure{StartError::picture, fault};
  }
  if (!opened.ok()) return opened.failure();

  // Where the X server can read the pictures and paint them at the window's scale, it paints the
  // whole window and SDL's window image is never needed; everywhere else paints go through that image.
  if (SharedPictures* shared = impl->pictures->shared(); shared != nullptr) {
    constexpr int atlas_height_px = static_cast<int>(PictureBlock::block_bytes / TileStore::atlas_pitch_bytes);
    shared->attach(impl->window, atlas_width_px, atlas_height_px, !impl->painter->layout().unscaled());
    impl->painter->use_server(shared);
  }
  const bool own_image = impl->painter->server() == nullptr && impl->wayland == nullptr;
  SDL_Surface* screen = own_image ? SDL_GetWindowSurface(impl->window) : nullptr;
  if (own_image && screen == nullptr) {
    return StartFailure{StartError::window, sdl_error("SDL_GetWindowSurface")};
  }
  const Uint32 window_format = screen == nullptr ? picture_format : screen->format->format;
  if (window_format != picture_format) {
    // A window of another pixel format gets the atlas converted once, so all are decoded first.
    impl->painter->use_server(nullptr);
    impl->decoder->release_frames();
    if (std::string fault = impl->decoder->wait_for_frames(); !fault.empty()) {
      return StartFailure{StartError::picture, fault};
    }
    if (Started<> converted = impl->pictures->convert_to(window_format); !converted.ok()) return converted.failure();
  }
  return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

void MainWindow::on_picture_fault(std::function<void(const std::string&)> handler) {
  impl_->decoder->on_frame_fault(std::move(handler));
}

std::string MainWindow::finish_pictures() {
  impl_->decoder->release_frames();
  return impl_->decoder->wait_for_frames();
}

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MainWindow::~MainWindow() = default;

void MainWindow::attach(anim::Form& form) { impl_->events.attach(form); }

void MainWindow::show() {
  {
    const ShowGuard guard(impl_->window);  // asks again should a starting window manager lose the map
    SDL_ShowWindow(impl_->window);
  }
  if (impl_->wayland != nullptr) {
    // A tiling compositor floats a window whose smallest and largest sizes are one, if it is told
    // so before the window first shows a picture; SDL's showing does not tell it.
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    SDL_SetWindowMaximumSize(impl_->window, w, h);
    // SDL's showing takes our buffer off its surface.
    impl_->painter->mark_all_dirty();
  }
  // Without a window manager nobody else hands out the focus; failing that is harmless.
  if (SDL_SetWindowInputFocus(impl_->window) != 0) SDL_ClearError();
  SDL_EnableScreenSaver();
}

const anim::Picture& MainWindow::holder_picture(int holder) const {
  return impl_->pictures->holders()[holder_index(holder)];
}

void MainWindow::ShowPicture(const anim::Picture& picture) {
  // A frame shown before the start-up pause has let the decoding finish waits for it.
  if (picture.holder != anim::holder_count && !impl_->frames_ready) {
    if (std::string fault = finish_pictures(); !fault.empty()) throw anim::ErrorStop(fault);
    impl_->frames_ready = true;
  }
  if (picture.tiles.tiles.empty()) throw anim::ErrorStop("the surface refused an empty picture");
  impl_->painter->show(picture);
}

void MainWindow::Paint() { impl_->painter->paint(); }

void MainWindow::Impl::relayout() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (wayland != nullptr) {
    // The pointer comes in the window's own units, the picture's pixels; the buffers are painted
    // at the compositor's whole scale.
    const int k = wayland->scale();
    events.set_layout(Layout(1.0, {w, h}));
    painter->set_layout(Layout(k, {w * k, h * k}));
    return;
  }
  const Layout layout(scale, {w, h});
  events.set_layout(layout);
  painter->set_layout(layout);
}

void MainWindow::Impl::window_event(const SDL_WindowEvent& w) {
  if (w.event == SDL_WINDOWEVENT_CLOSE) close_asked = true;
  if (w.event == SDL_WINDOWEVENT_EXPOSED) painter->mark_all_dirty();
  if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) relayout();
}

void MainWindow::Impl::take_window_events() {
  std::array<SDL_Event, 16> taken;
  int got = 0;
  while ((got = SDL_PeepEvents(taken.data(), static_cast<int>(taken.size()), SDL_GETEVENT, SDL_WINDOWEVENT,
                               SDL_WINDOWEVENT)) > 0) {
    for (int i = 0; i < got; ++i) window_event(taken[static_cast<std::size_t>(i)].window);
  }
  if (wayland != nullptr && wayland->scale_changed()) relayout();
  if (painter->all_dirty()) painter->paint();
}

bool MainWindow::Impl::input_queued() {
  SDL_PumpEvents();
  take_window_events();
  return close_asked || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void MainWindow::PumpEvents() {
  // Without it, events still on their way (a flood of them, say) would be split between passes.
  if (impl_->x11 != nullptr) impl_->x11->round_trip();
  impl_->take_window_events();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_WINDOWEVENT) {
      impl_->window_event(e.window);
    } else {
      impl_->events.dispatch(e);
    }
  }
  if (impl_->close_asked) throw anim::QuitRequested{};
  // An exposure is repainted at once; the pictures the loop shows are painted when it says.
  if (impl_->painter->all_dirty()) impl_->painter->paint();
  // Once the title is on screen and its first pass has run, the start-up pause begins: the frames
  // decode then, taking nothing from getting the title up.
  if (!impl_->frames_go_given && impl_->painter->paints() > 0) {
    impl_->frames_go_given = true;
    impl_->decoder->release_frames();
  }
}

bool MainWindow::input_pending() { return impl_->input_queued(); }

bool MainWindow::wait_for_input(std::int64_t timeout_counts) {
  if (impl_->input_queued()) return true;
  if (timeout_counts == anim::never_counts) {
    for (;;) {
      if (SDL_WaitEvent(nullptr) == 0) throw anim::ErrorStop(sdl_error("SDL_WaitEvent"));
      if (impl_->input_queued()) return true;
    }
  }
  const std::int64_t wait_ms = sdl_wait_ms(timeout_counts);
  if (wait_ms <= 0) return false;
  const Uint64 until_ms = SDL_GetTicks64() + static_cast<Uint64>(wait_ms);
  for (Uint64 now_ms = SDL_GetTicks64(); now_ms < until_ms; now_ms = SDL_GetTicks64()) {
    // A wait that ends early, on an event the program does not read, is simply taken up again.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Uint64>(until_ms - now_ms, INT_MAX)));
    if (impl_->input_queued()) return true;
  }
  return false;
}

void MainWindow::wait_repainting(std::int64_t timeout_counts) {
  const std::int64_t wait_ms = sdl_wait_ms(timeout_counts);
  if (wait_ms <= 0) return;
  // Queued input ends SDL's wait at once, so with input queued the window looks for exposures
  // once a refresh instead: a repaint sooner than that would not be seen anyway.
  const Uint64 look_ms = std::max<Uint64>(1, static_cast<Uint64>(impl_->refresh_counts / anim::counts_per_ms));
  const Uint64 until_ms = SDL_GetTicks64() + static_cast<Uint64>(wait_ms);
  for (;;) {
    const bool input = impl_->input_queued();  // repaints what an exposure asked for on the way
    const Uint64 now_ms = SDL_GetTicks64();
    if (now_ms >= until_ms) return;
    const Uint64 left_ms = until_ms - now_ms;
    if (input) {
      SDL_Delay(static_cast<Uint32>(std::min(left_ms, look_ms)));
    } else {
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Uint64>(left_ms, INT_MAX)));
    }
  }
}

std::int64_t MainWindow::refresh_counts() const { return impl_->refresh_counts; }

std::uint32_t MainWindow::painted_pixel(int x, int y) const { return impl_->painter->painted_pixel(x, y); }

int MainWindow::current_holder() const {
  const anim::Picture* current = impl_->painter->current();
  return current == nullptr ? 0 : current->holder;
}
std::uint64_t MainWindow::paint_count() const { return impl_->painter->paints(); }

void report_error(const std::string& message) {
  std::fprintf(stderr, "zintara: %s\n", message.c_str());
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zintara", message.c_str(), nullptr) != 0) {
    SDL_ClearError();  // no display to show it on; stderr has it
  }
}

void end_with_error(const std::string& message) {
  end_process_now(anim::exit_status_error, [&message] { report_error(message); });
}

}  // namespace zintara::window
