// The one file that speaks to SDL.
#include "window/main_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include "anim/steady_clock.h"
#include "pictures/pictures.h"
#include "window/changed_tiles.h"
#include "window/clicks.h"
#include "window/icon_pixels.h"
#include "window/pointer_units.h"
#include "window/x11_shared_pictures.h"

// A decoded picture, ready to be copied to the screen as it is.
class zintara::anim::Picture {
 public:
  SDL_Surface* surface = nullptr;
  int holder = 0;
  zintara::window::TileDigests tiles;  // of the pixels as they are painted
};

namespace zintara::window {
namespace {

// Pictures are decoded in this layout; it is the X server's usual 24-bit visual, so painting
// is a plain copy. Any other window format gets the pictures converted once at start-up.
constexpr Uint32 picture_format = SDL_PIXELFORMAT_RGB888;
constexpr pictures::PixelLayout picture_layout = pictures::PixelLayout::bgrx;

// The sunken edge and the face colour of a classic control.
constexpr Uint32 edge_outer_dark_rgb = 0xA0A0A0;
constexpr Uint32 edge_inner_dark_rgb = 0x696969;
constexpr Uint32 edge_outer_light_rgb = 0xFFFFFF;
constexpr Uint32 edge_inner_light_rgb = 0xE3E3E3;
constexpr Uint32 face_rgb = 0xF0F0F0;

constexpr int surface_width_px = 904;   // the surface's outer rectangle; its bottom lies below
constexpr int surface_height_px = 768;  // the client area and is never seen

// SDL's video drivers that draw nowhere anyone can see.
constexpr std::array<std::string_view, 2> invisible_drivers{"offscreen", "dummy"};

// The status of every error stop, the display's loss included.
constexpr int error_exit_status = 1;

// Where SDL cannot tell the display's refresh rate.
constexpr int default_refresh_hz = 60;
constexpr std::int64_t counts_per_s = 1'000'000'000 / anim::count_ns;
constexpr std::int64_t counts_per_ms = counts_per_s / 1000;

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Losing the X server ends the program at once. Xlib notices only inside a pump pass, which the
// start-up pause can put 3 s off, so a thread also waits for the connection's hang-up.
std::atomic<bool> display_lost{false};
std::array<char, 128> lost_display_name{};  // filled in before either watch starts

[[noreturn]] void end_for_lost_display() {
  // Both watches may fire; the second waits for the first to finish its message and exit.
  if (display_lost.exchange(true)) {
    for (;;) pause();
  }
  std::fprintf(stderr, "zintara: lost the display %s: the X server has gone away\n", lost_display_name.data());
  std::_Exit(error_exit_status);
}

int on_x_io_error(Display*) { end_for_lost_display(); }

// Waits until the X connection `x_fd` hangs up (then ends the program) or `stop_fd` is readable.
void watch_for_hang_up(int x_fd, int stop_fd) {
  std::array<pollfd, 2> fds{{{x_fd, POLLRDHUP, 0}, {stop_fd, POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR: a signal for SDL's handlers
    if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) return;
    if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) end_for_lost_display();
  }
}

// The pixels of all the pictures in one block. On an X display it is memory the X server can
// share, so that a paint copies nothing here (see x11_shared_pictures.h); elsewhere the kernel may
// back it with large pages: one fault per 2 MiB instead of one per 4 KiB makes start-up decoding
// about twice as fast.
class PixelBlock {
 public:
  PixelBlock() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != 0) shared_ = SharedPictures::allocate(size_bytes);
    if (shared_ != nullptr) {
      data_ = shared_->data();
      return;
    }
    data_ = static_cast<std::uint8_t*>(std::aligned_alloc(large_page_bytes, size_bytes));
    if (data_ != nullptr) madvise(data_, size_bytes, MADV_HUGEPAGE);  // a hint; refused is fine
  }
  ~PixelBlock() { release(); }
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;

  // Gives the block back once no surface uses it (and, if shared, the server has let it go).
  void release() {
    if (shared_ == nullptr) std::free(data_);
    shared_.reset();
    data_ = nullptr;
  }
  // Slot's pixels, picture_pitch_bytes to a row; null if the block could not be had.
  std::uint8_t* picture(int slot) const { return data_ == nullptr ? nullptr : data_ + slot * picture_bytes; }
  // The block as the X server may share it; null where it is private memory.
  SharedPictures* shared() const { return shared_.get(); }

  static constexpr int picture_pitch_bytes = pictures::width_px * 4;
  static constexpr std::size_t picture_bytes = std::size_t{picture_pitch_bytes} * pictures::height_px;

 private:
  static constexpr std::size_t large_page_bytes = std::size_t{2} << 20;
  // aligned_alloc wants a whole number of alignments.
  static constexpr std::size_t size_bytes =
      (picture_bytes * anim::holder_count + large_page_bytes - 1) / large_page_bytes * large_page_bytes;
  std::unique_ptr<SharedPictures> shared_;
  std::uint8_t* data_ = nullptr;
};

TileDigests digests_of(const SDL_Surface* s) {
  return tile_digests({static_cast<const std::uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->BytesPerPixel});
}

// The pictures' decoding, shared out a slot at a time: a helper thread starts on it at once and
// the main thread joins in once the window is open, so neither waits while work is left.
class DecodeWork {
 public:
  DecodeWork(std::array<anim::Picture, anim::holder_count>& holders, const PixelBlock& pixels,
             std::span<const pictures::Stream, pictures::count> streams)
      : holders_(holders), pixels_(pixels), streams_(streams) {}

  // Decodes slots until none is left untaken.
  void run() {
    for (int slot = next_.fetch_add(1); slot < anim::holder_count; slot = next_.fetch_add(1)) {
      faults_[slot] = decode(slot);
    }
  }
  // What failed first in slot order, after every run() has returned; empty if nothing did.
  std::string first_fault() const {
    for (const auto& f : faults_) {
      if (!f.empty()) return f;
    }
    return {};
  }

 private:
  // Decodes slot's stream into a fresh surface over its part of the pixel block (or pixels of
  // its own, failing that); on failure says which and why.
  std::string decode(int slot) {
    std::uint8_t* pixels = pixels_.picture(slot);
    constexpr int w = pictures::width_px, h = pictures::height_px, pitch = PixelBlock::picture_pitch_bytes;
    SDL_Surface* s = pixels != nullptr ? SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, picture_format)
                                       : SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, picture_format);
    if (s == nullptr) return sdl_error("SDL_CreateRGBSurfaceWithFormat");
    holders_[slot].surface = s;
    holders_[slot].holder = slot + 1;
    std::string why;
    const auto err =
        pictures::decode(streams_[slot], picture_layout, static_cast<std::uint8_t*>(s->pixels), s->pitch, &why);
    if (err != pictures::DecodeError::none) return pictures::describe(streams_[slot], err, why);
    holders_[slot].tiles = digests_of(s);
    return {};
  }

  std::array<anim::Picture, anim::holder_count>& holders_;
  const PixelBlock& pixels_;
  std::span<const pictures::Stream, pictures::count> streams_;
  std::atomic<int> next_{0};
  std::array<std::string, anim::holder_count> faults_{};
};

std::int16_t button_flags(Uint32 state) {
  int flags = 0;
  if (state & SDL_BUTTON_LMASK) flags |= 1;
  if (state & SDL_BUTTON_RMASK) flags |= 2;
  if (state & SDL_BUTTON_MMASK) flags |= 4;
  return static_cast<std::int16_t>(flags);
}

std::int16_t shift_flags() {
  const SDL_Keymod mod = SDL_GetModState();
  int flags = 0;
  if (mod & KMOD_SHIFT) flags |= 1;
  if (mod & KMOD_CTRL) flags |= 2;
  if (mod & KMOD_ALT) flags |= 4;
  return static_cast<std::int16_t>(flags);
}

// Decodes UTF-8 text into code points; a malformed sequence ends the text.
std::vector<char32_t> code_points(const char* text) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    char32_t c = *p;
    int more = 0;
    if (c >= 0xF0) { c &= 0x07; more = 3; }
    else if (c >= 0xE0) { c &= 0x0F; more = 2; }
    else if (c >= 0xC0) { c &= 0x1F; more = 1; }
    else if (c >= 0x80) break;
    ++p;
    for (; more > 0; --more, ++p) {
      if ((*p & 0xC0) != 0x80) return out;
      c = (c << 6) | (*p & 0x3F);
    }
    out.push_back(c);
  }
  return out;
}

std::uint32_t double_click_time_ms() {
  const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
  if (hint != nullptr && *hint != 0) {
    const long ms = std::strtol(hint, nullptr, 10);
    if (ms > 0) return static_cast<std::uint32_t>(ms);
  }
  return default_double_click_ms;
}

}  // namespace

struct MainWindow::Impl {
  PixelBlock pixels;  // outlives the holders' surfaces, which only borrow it
  std::array<anim::Picture, anim::holder_count> holders{};
  bool video_started = false;
  SDL_Window* window = nullptr;
  anim::Form* form = nullptr;
  const anim::Picture* current = nullptr;
  const anim::Picture* on_screen = nullptr;  // what the window's pixels show, null before the first paint
  bool all_dirty = true;       // the whole client area needs painting (first paint, exposure)
  bool close_asked = false;    // the window system asked the window to close
  std::uint64_t paints = 0;
  std::int64_t refresh_counts = counts_per_s / default_refresh_hz;
  // What differs between two pictures, per (from, to) pair, worked out the first time it is painted.
  std::array<std::vector<PixelRect>, anim::holder_count * anim::holder_count> changes{};
  std::array<bool, anim::holder_count * anim::holder_count> changes_known{};
  ClickTracker clicks;
  bool x11 = false;
  // A round trip to the X server, so that a pump pass reads every event the server sent before it.
  int (*x_sync)(Display*, Bool) = nullptr;
  Display* x_display = nullptr;
  // The X server's time of each button press, in the order SDL queued the presses; a press SDL
  // reports without one (another platform, or an event pushed by hand) gets none.
  struct PressTime {
    bool known = false;
    std::uint32_t ms = 0;
  };
  PressTime next_press;  // seen in the window system's event, before SDL's own press event
  std::deque<PressTime> press_times;
  std::thread hang_up_watch;
  std::array<int, 2> stop_watch{-1, -1};  // a pipe; closing its write end ends the watch

  ~Impl() {
    if (hang_up_watch.joinable()) {
      close(stop_watch[1]);
      hang_up_watch.join();
      close(stop_watch[0]);
    }
    if (video_started) SDL_SetEventFilter(nullptr, nullptr);
    if (pixels.shared() != nullptr) pixels.shared()->detach();
    for (auto& h : holders) SDL_FreeSurface(h.surface);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video_started) SDL_Quit();
  }

  std::string open_window();
  // Xlib settings SDL has no word for: the display's loss, and events the program never reads.
  void tune_x11(Display* display, ::Window xwindow);
  // Keeps out of SDL's queue every event the program never reads, so that whatever is queued
  // is input; notes the X server's press times on the way.
  static int SDLCALL keep_event(void* self, SDL_Event* e);
  // Takes the window events out of the queue: an exposure repaints at once, a close is noted.
  void take_window_events();
  bool input_queued();
  void paint();
  void paint_changes(SDL_Surface* screen);
  void dispatch(const SDL_Event& e);
  void mouse_moved(const SDL_MouseMotionEvent& e);
  void button_pressed(const SDL_MouseButtonEvent& e);
};

std::string MainWindow::Impl::open_window() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdl_error("SDL_Init");
  // Without a display SDL falls back on drivers that show nothing, and a window nobody can see
  // would run for ever: that is no display. Only a driver asked for by name (as tests do) stands.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool fell_back = asked == nullptr || *asked == 0;
  if (driver == nullptr ||
      (fell_back && std::find(invisible_drivers.begin(), invisible_drivers.end(), driver) != invisible_drivers.end())) {
    const std::string why = std::string("no display to show the window on (SDL found only its \"") +
                            (driver == nullptr ? "" : driver) + "\" driver)";
    SDL_Quit();
    return why;
  }
  video_started = true;
  window = SDL_CreateWindow(caption.data(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, client_width_px,
                            client_height_px, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return sdl_error("SDL_CreateWindow");

  const IconImage icon = window_icon();
  SDL_Surface* icon_surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon_surface == nullptr) return sdl_error("SDL_CreateRGBSurfaceWithFormatFrom");
  SDL_SetWindowIcon(window, icon_surface);
  SDL_FreeSurface(icon_surface);

  if (SDL_GetWindowSurface(window) == nullptr) return sdl_error("SDL_GetWindowSurface");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  x11 = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
  if (x11) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    tune_x11(info.info.x11.display, info.info.x11.window);
  }
  clicks = ClickTracker(double_click_time_ms());
  SDL_SetEventFilter(keep_event, this);
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode{};
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_counts = counts_per_s / mode.refresh_rate;
  } else {
    SDL_ClearError();  // no rate known: the usual one
  }
  return {};
}

int SDLCALL MainWindow::Impl::keep_event(void* self, SDL_Event* e) {
  auto* impl = static_cast<Impl*>(self);
  switch (e->type) {
    case SDL_SYSWMEVENT:
      // SDL reports the window system's event just before its own, so this press time
      // belongs to the button press that follows.
      if (e->syswm.msg != nullptr && e->syswm.msg->subsystem == SDL_SYSWM_X11 &&
          e->syswm.msg->msg.x11.event.type == ButtonPress) {
        impl->next_press = {true, static_cast<std::uint32_t>(e->syswm.msg->msg.x11.event.xbutton.time)};
      }
      return 0;
    case SDL_MOUSEBUTTONDOWN:
      impl->press_times.push_back(impl->next_press);
      impl->next_press = {};
      return 1;
    case SDL_WINDOWEVENT:
      return e->window.event == SDL_WINDOWEVENT_EXPOSED || e->window.event == SDL_WINDOWEVENT_CLOSE;
    case SDL_QUIT:
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
      return 1;
    default:
      return 0;
  }
}

void MainWindow::Impl::tune_x11(Display* display, ::Window xwindow) {
  std::snprintf(lost_display_name.data(), lost_display_name.size(), "%s", DisplayString(display));
  // SDL loads Xlib itself; asking for the library again only finds the loaded one.
  void* xlib = SDL_LoadObject("libX11.so.6");
  auto xlib_function = [xlib](const char* name) { return xlib == nullptr ? nullptr : SDL_LoadFunction(xlib, name); };
  using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto set = reinterpret_cast<SetIOErrorHandler>(xlib_function("XSetIOErrorHandler"))) set(on_x_io_error);

  // No key releases: the program reads none, and SDL looks through the whole event queue for a
  // press to match each one, which makes a pass over thousands of queued keys take seconds.
  using GetWindowAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
  using SelectInput = int (*)(Display*, ::Window, long);
  auto get_attributes = reinterpret_cast<GetWindowAttributes>(xlib_function("XGetWindowAttributes"));
  auto select_input = reinterpret_cast<SelectInput>(xlib_function("XSelectInput"));
  XWindowAttributes attributes{};
  if (get_attributes != nullptr && select_input != nullptr && get_attributes(display, xwindow, &attributes) != 0) {
    select_input(display, xwindow, attributes.your_event_mask & ~KeyReleaseMask);
  }
  x_sync = reinterpret_cast<int (*)(Display*, Bool)>(xlib_function("XSync"));
  x_display = display;
  SDL_ClearError();  // a missing Xlib symbol is no fault: the hang-up watch still ends the program

  if (pipe2(stop_watch.data(), O_CLOEXEC) != 0) return;
  hang_up_watch = std::thread(watch_for_hang_up, ConnectionNumber(display), stop_watch[0]);
}

std::unique_ptr<MainWindow> MainWindow::create(StartError* error, std::string* message,
                                               std::span<const pictures::Stream, pictures::count> streams) {
  // Keys count here only as the ASCII they type, so Xlib's compose table, thousands of lines
  // parsed while SDL starts, would be read for nothing. Set before any other thread runs.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  auto impl = std::make_unique<Impl>();
  auto fail = [&](StartError e, std::string text) -> std::unique_ptr<MainWindow> {
    if (error != nullptr) *error = e;
    if (message != nullptr) *message = std::move(text);
    return nullptr;
  };
  // The pictures decode on another core while this one brings up the window; then both finish them.
  DecodeWork pictures_work(impl->holders, impl->pixels, streams);
  auto helper = std::async(std::launch::async, &DecodeWork::run, &pictures_work);
  std::string window_fault = impl->open_window();
  pictures_work.run();
  helper.get();
  if (std::string picture_fault = pictures_work.first_fault(); !picture_fault.empty()) {
    return fail(StartError::picture, picture_fault);
  }
  if (!window_fault.empty()) return fail(impl->video_started ? StartError::window : StartError::video, window_fault);

  const Uint32 window_format = SDL_GetWindowSurface(impl->window)->format->format;
  if (window_format != picture_format) {
    for (auto& h : impl->holders) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(h.surface, window_format, 0);
      if (converted == nullptr) return fail(StartError::window, sdl_error("SDL_ConvertSurfaceFormat"));
      SDL_FreeSurface(h.surface);
      h.surface = converted;
      h.tiles = digests_of(converted);
    }
    impl->pixels.release();
  }
  if (SharedPictures* shared = impl->pixels.shared(); shared != nullptr && impl->x11) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(impl->window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      shared->attach(info.info.x11.display, info.info.x11.window, pictures::width_px, pictures::height_px,
                     anim::holder_count, PixelBlock::picture_bytes);
    }
    SDL_ClearError();  // not shared: paints copy the tiles as elsewhere
  }
  for (auto& h : impl->holders) {
    if (SDL_SetSurfaceBlendMode(h.surface, SDL_BLENDMODE_NONE) != 0) {
      return fail(StartError::window, sdl_error("SDL_SetSurfaceBlendMode"));
    }
  }
  if (error != nullptr) *error = StartError::none;
  return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MainWindow::~MainWindow() = default;

void MainWindow::attach(anim::Form& form) { impl_->form = &form; }

void MainWindow::show() {
  SDL_ShowWindow(impl_->window);
  // Without a window manager nobody else hands out the focus; failing that is harmless.
  if (SDL_SetWindowInputFocus(impl_->window) != 0) SDL_ClearError();
  SDL_EnableScreenSaver();
}

const anim::Picture& MainWindow::holder_picture(int holder) const {
  if (holder < 1 || holder > anim::holder_count) {
    throw anim::ErrorStop("no picture holder Image" + std::to_string(holder));
  }
  return impl_->holders[holder - 1];
}

void MainWindow::ShowPicture(const anim::Picture& picture) {
  if (picture.surface == nullptr) throw anim::ErrorStop("the surface refused an empty picture");
  impl_->current = &picture;
}

void MainWindow::Paint() { impl_->paint(); }

void MainWindow::Impl::paint() {
  if (current == on_screen && !all_dirty) return;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (screen == nullptr) throw anim::ErrorStop(sdl_error("SDL_GetWindowSurface"));
  const SDL_Rect picture_rect{edge_px, edge_px, pictures::width_px, pictures::height_px};
  if (all_dirty) {
    auto fill = [&](int x, int y, int w, int h, Uint32 rgb) {
      const SDL_Rect r{x, y, w, h};
      const Uint32 c = SDL_MapRGB(screen->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                  static_cast<Uint8>(rgb));
      if (SDL_FillRect(screen, &r, c) != 0) throw anim::ErrorStop(sdl_error("SDL_FillRect"));
    };
    // Outer and inner rings of a sunken edge: dark above and left, light below and right. Drawn
    // as lines, not as nested fills, so the first paint writes the window's pixels once.
    const int right = surface_width_px - 1, bottom = surface_height_px - 1;
    fill(0, 0, right, 1, edge_outer_dark_rgb);
    fill(0, 0, 1, bottom, edge_outer_dark_rgb);
    fill(right, 0, 1, surface_height_px, edge_outer_light_rgb);
    fill(0, bottom, surface_width_px, 1, edge_outer_light_rgb);
    fill(1, 1, right - 2, 1, edge_inner_dark_rgb);
    fill(1, 1, 1, bottom - 2, edge_inner_dark_rgb);
    fill(right - 1, 1, 1, bottom - 1, edge_inner_light_rgb);
    fill(1, bottom - 1, right - 1, 1, edge_inner_light_rgb);
    // The face shows only where no picture covers the interior.
    const int covered_rows = current == nullptr ? 0 : pictures::height_px;
    fill(edge_px, edge_px + covered_rows, interior_width_px, interior_height_px - covered_rows, face_rgb);
  }
  if (!all_dirty && on_screen != nullptr && current != nullptr) {
    paint_changes(screen);
  } else {
    if (current != nullptr) {
      SDL_Rect to = picture_rect;
      if (SDL_BlitSurface(current->surface, nullptr, screen, &to) != 0) {
        throw anim::ErrorStop(sdl_error("the surface refused the picture"));
      }
    }
    if (SDL_UpdateWindowSurface(window) != 0) throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurface"));
  }
  all_dirty = false;
  on_screen = current;
  ++paints;
}

// Copies and sends only the tiles in which the current picture differs from the one on screen.
void MainWindow::Impl::paint_changes(SDL_Surface* screen) {
  const std::size_t pair = static_cast<std::size_t>(on_screen->holder - 1) * anim::holder_count +
                           static_cast<std::size_t>(current->holder - 1);
  if (!changes_known[pair]) {
    changes[pair] = changed_tiles(on_screen->tiles, current->tiles);
    changes_known[pair] = true;
  }
  const std::vector<PixelRect>& rects = changes[pair];
  if (SharedPictures* shared = pixels.shared(); shared != nullptr && shared->attached()) {
    shared->put(current->holder - 1, rects.data(), rects.size(), edge_px, edge_px);
    return;
  }
  // The pictures are in the window's own pixel format (converted at start-up if need be), so a
  // tile's rows copy as they are.
  const SDL_Surface* from = current->surface;
  const int bytes = screen->format->BytesPerPixel;
  if (from->format->format != screen->format->format) throw anim::ErrorStop("the surface refused the picture's format");
  std::vector<SDL_Rect> sent;
  sent.reserve(changes[pair].size());
  for (const PixelRect& r : changes[pair]) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(screen->pixels) + (y + edge_px) * screen->pitch + (r.x + edge_px) * bytes,
                  static_cast<const std::uint8_t*>(from->pixels) + y * from->pitch + r.x * bytes,
                  static_cast<std::size_t>(r.w) * static_cast<std::size_t>(bytes));
    }
    sent.push_back({r.x + edge_px, r.y + edge_px, r.w, r.h});
  }
  if (!sent.empty() && SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size())) != 0) {
    throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurfaceRects"));
  }
}

void MainWindow::Impl::take_window_events() {
  std::array<SDL_Event, 16> events;
  int got = 0;
  while ((got = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT, SDL_WINDOWEVENT,
                               SDL_WINDOWEVENT)) > 0) {
    for (int i = 0; i < got; ++i) dispatch(events[static_cast<std::size_t>(i)]);
  }
  if (all_dirty) paint();
}

bool MainWindow::Impl::input_queued() {
  SDL_PumpEvents();
  take_window_events();
  return close_asked || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void MainWindow::PumpEvents() {
  // Without it, events still on their way (a flood of them, say) would be split between passes.
  if (impl_->x_sync != nullptr) impl_->x_sync(impl_->x_display, False);
  impl_->take_window_events();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) impl_->dispatch(e);
  if (impl_->close_asked) throw anim::QuitRequested{};
  // An exposure is repainted at once; the pictures the loop shows are painted when it says.
  if (impl_->all_dirty) impl_->paint();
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
  // SDL waits in whole milliseconds from a clock it reads in whole milliseconds, so its wait can
  // end up to a millisecond past what was asked; asking one less never passes the deadline.
  const std::int64_t wait_ms = timeout_counts / counts_per_ms - 1;
  if (wait_ms <= 0) return false;
  const Uint64 until_ms = SDL_GetTicks64() + static_cast<Uint64>(wait_ms);
  for (Uint64 now_ms = SDL_GetTicks64(); now_ms < until_ms; now_ms = SDL_GetTicks64()) {
    // A wait that ends early, on an event the program does not read, is simply taken up again.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Uint64>(until_ms - now_ms, INT_MAX)));
    if (impl_->input_queued()) return true;
  }
  return false;
}

std::int64_t MainWindow::refresh_counts() const { return impl_->refresh_counts; }

void MainWindow::Impl::dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw anim::QuitRequested{};
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_asked = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) all_dirty = true;
      return;
    case SDL_KEYDOWN:
      if (form != nullptr && e.key.keysym.sym == SDLK_ESCAPE) form->Picture1_KeyPress(anim::key_escape);
      return;
    case SDL_TEXTINPUT:
      if (form == nullptr) return;
      for (char32_t c : code_points(e.text.text)) {
        if (c <= 0xFF) form->Picture1_KeyPress(static_cast<std::int16_t>(c));
      }
      return;
    case SDL_MOUSEMOTION:
      mouse_moved(e.motion);
      return;
    case SDL_MOUSEBUTTONDOWN:
      button_pressed(e.button);
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && form != nullptr) {
        const bool over = e.button.x >= 0 && e.button.y >= 0 && e.button.x < client_width_px &&
                          e.button.y < client_height_px;
        if (clicks.release(over) == ClickAction::click) form->Picture1_Click();
      }
      return;
    default:
      return;
  }
}

void MainWindow::Impl::mouse_moved(const SDL_MouseMotionEvent& e) {
  if (form == nullptr || e.which == SDL_TOUCH_MOUSEID) return;
  const int px = e.x - edge_px;
  const int py = e.y - edge_px;
  // With a button held the drag is reported wherever it goes; otherwise only over the interior.
  if (e.state == 0 && !over_interior(px, py)) return;
  const SurfacePoint at = to_surface_units(px, py);
  form->Picture1_MouseMove(button_flags(e.state), shift_flags(), at.x, at.y);
}

void MainWindow::Impl::button_pressed(const SDL_MouseButtonEvent& e) {
  PressTime at;
  if (!press_times.empty()) {
    at = press_times.front();
    press_times.pop_front();
  }
  if (e.button != SDL_BUTTON_LEFT || form == nullptr || e.which == SDL_TOUCH_MOUSEID) return;
  // SDL times a press when a pump pass reads it, which may be long after the user pressed;
  // the X server's own time says when the press really happened.
  const ClickAction action = at.known ? clicks.press(at.ms) : clicks.press_counted(e.clicks);
  if (action == ClickAction::double_click) form->Picture1_DblClick();
}

std::uint32_t MainWindow::painted_pixel(int x, int y) const {
  // Pictures the X server reads from shared memory never pass through the window's own pixels.
  const SharedPictures* shared = impl_->pixels.shared();
  const anim::Picture* shown = impl_->on_screen;
  if (shared != nullptr && shared->attached() && shown != nullptr && x >= edge_px && y >= edge_px &&
      x < edge_px + pictures::width_px && y < edge_px + pictures::height_px) {
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(shown->surface->pixels) + (y - edge_px) * shown->surface->pitch +
                            (x - edge_px) * 4, 4);
    return value & 0xFFFFFF;
  }
  SDL_Surface* screen = SDL_GetWindowSurface(impl_->window);
  if (screen == nullptr || x < 0 || y < 0 || x >= screen->w || y >= screen->h) return 0;
  const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
  Uint32 value = 0;
  std::memcpy(&value, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(value, screen->format, &r, &g, &b);
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

int MainWindow::current_holder() const { return impl_->current == nullptr ? 0 : impl_->current->holder; }
std::uint64_t MainWindow::paint_count() const { return impl_->paints; }

void report_error(const std::string& message) {
  std::fprintf(stderr, "zintara: %s\n", message.c_str());
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zintara", message.c_str(), nullptr) != 0) {
    SDL_ClearError();  // no display to show it on; stderr has it
  }
}

int run_program() {
  StartError error = StartError::none;
  std::string message;
  std::unique_ptr<MainWindow> window = MainWindow::create(&error, &message);
  if (window == nullptr) {
    report_error(message);
    return error_exit_status;
  }
  anim::SteadyClock clock;
  anim::Form form(*window, clock);
  window->attach(form);
  try {
    window->show();
    form.Form_Activate();
  } catch (const anim::QuitRequested&) {
    return 0;
  } catch (const anim::ErrorStop& stop) {
    report_error(stop.what());
    return error_exit_status;
  }
  return 0;
}

}  // namespace zintara::window
