#include "window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <string_view>
#include <vector>

#include "pictures/decode_all.h"
#include "pictures/pictures.h"
#include "window/changed_tiles.h"
#include "window/icon_pixels.h"
#include "window/platform.h"
#include "window/scale.h"
#include "window/scaled_paint.h"
#include "window/sdl_events.h"
#include "window/sdl_scale.h"
#include "window/x11_extras.h"
#include "window/x11_shared_pictures.h"
#include "window/x11_show_guard.h"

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

constexpr PixelRect whole_picture{0, 0, pictures::width_px, pictures::height_px};

constexpr int surface_width_px = 904;   // the surface's outer rectangle; its bottom lies below
constexpr int surface_height_px = 768;  // the client area and is never seen

// SDL's video drivers that draw nowhere anyone can see.
constexpr std::array<std::string_view, 2> invisible_drivers{"offscreen", "dummy"};

// Where SDL cannot tell the display's refresh rate.
constexpr int default_refresh_hz = 60;
constexpr std::int64_t counts_per_s = 1'000'000'000 / count_ns;
constexpr std::int64_t counts_per_ms = counts_per_s / 1000;

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The pixels of all the pictures in one block. On an X display it is memory the X server can
// share, so that a paint copies nothing here (see x11_shared_pictures.h); elsewhere it comes from
// the platform, in large pages where it can.
class PixelBlock {
 public:
  PixelBlock() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != 0) shared_ = SharedPictures::allocate(size_bytes);
    data_ = shared_ != nullptr ? shared_->data() : allocate_picture_block(size_bytes);
  }
  ~PixelBlock() { release(); }
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;

  // Gives the block back once no surface uses it (and, if shared, the server has let it go).
  void release() {
    if (shared_ == nullptr && data_ != nullptr) free_picture_block(data_, size_bytes);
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
  static constexpr std::size_t size_bytes = picture_bytes * anim::holder_count;
  std::unique_ptr<SharedPictures> shared_;
  std::uint8_t* data_ = nullptr;
};

PixelView view_of(const SDL_Surface* s) {
  return {static_cast<const std::uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->BytesPerPixel};
}

TileDigests digests_of(const SDL_Surface* s) { return tile_digests(view_of(s)); }

}  // namespace

struct MainWindow::Impl {
  PixelBlock pixels;  // outlives the holders' surfaces, which only borrow it
  std::array<anim::Picture, anim::holder_count> holders{};
  bool video_started = false;
  SDL_Window* window = nullptr;
  std::unique_ptr<X11Extras> x11;  // null where the window is not on X11
  EventTranslator events;
  double scale = 1.0;                    // the desktop's, or less to fit the screen
  Layout layout;                         // where the surface and the picture lie in the window
  std::optional<ScaledPainter> scaled;   // for a picture not shown pixel for pixel
  const anim::Picture* current = nullptr;
  const anim::Picture* on_screen = nullptr;  // what the window's pixels show, null before the first paint
  bool all_dirty = true;       // the whole client area needs painting (first paint, exposure)
  bool close_asked = false;    // the window system asked the window to close
  std::uint64_t paints = 0;
  std::int64_t refresh_counts = counts_per_s / default_refresh_hz;
  // What differs between two pictures, per (from, to) pair, worked out the first time it is painted.
  std::array<std::vector<PixelRect>, anim::holder_count * anim::holder_count> changes{};
  std::array<bool, anim::holder_count * anim::holder_count> changes_known{};

  // The decoding: the title first, on a thread of its own while this one opens the window; the
  // frames on the same thread once the title is on screen and its first pump pass has run, that
  // is in the start-up pause, so that they take no time from getting the title up.
  std::thread decoder;
  std::mutex decoding;  // guards what follows
  std::condition_variable decoding_moved;
  bool title_done = false, frames_go = false, frames_done = false;
  bool frames_ready = false;  // this thread has seen frames_done with no fault
  bool frames_go_given = false;  // this thread has let the frames go
  std::string title_fault, frames_fault;
  std::function<void(const std::string&)> on_frames_fault;

  ~Impl() {
    release_frames();
    if (decoder.joinable()) decoder.join();
    x11.reset();
    if (video_started) SDL_SetEventFilter(nullptr, nullptr);
    if (pixels.shared() != nullptr) pixels.shared()->detach();
    for (auto& h : holders) SDL_FreeSurface(h.surface);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video_started) SDL_Quit();
  }

  // Surfaces over the pixel block (or pixels of their own, failing that), not yet decoded into.
  std::string make_surfaces();
  void decode(std::span<const pictures::Stream, pictures::count> streams);
  // Lets the frames' decoding start (once the title is up, or when no window will be).
  void release_frames();
  // Waits until the frames are decoded; their first fault, empty if none.
  std::string wait_for_frames();
  std::string open_window();
  static int SDLCALL keep_event(void* self, SDL_Event* e) {
    Impl* impl = static_cast<Impl*>(self);
    if (e->type == SDL_SYSWMEVENT && impl->x11 != nullptr) impl->x11->follow_window_state(e->syswm.msg);
    return impl->events.keep(*e) ? 1 : 0;
  }
  // Takes the window events out of the queue: an exposure repaints at once, a close is noted.
  void take_window_events();
  void window_event(const SDL_WindowEvent& w);
  // Lays the surface out again for the window's size now (made full screen, say).
  void relayout();
  bool input_queued();
  // The shared pictures, if the X server paints the window from them: the picture unscaled and
  // the block attached. Then SDL's window image is never made or touched.
  SharedPictures* server_painter() const;
  void paint();
  void paint_on_server(SharedPictures& server, bool changes_only);
  void paint_with_sdl(bool changes_only);
  // Everything but the picture, as fills of the window in order.
  struct Fill {
    PixelRect r;
    Uint32 rgb;
  };
  std::vector<Fill> surround() const;
  void paint_surround(SDL_Surface* screen);
  // The parts in which the current picture differs from the one on screen.
  const std::vector<PixelRect>& changed_parts();
  void paint_changes(SDL_Surface* screen);
  void paint_scaled(SDL_Surface* screen, std::span<const PixelRect> parts, bool send);
};

std::string MainWindow::Impl::make_surfaces() {
  constexpr int w = pictures::width_px, h = pictures::height_px, pitch = PixelBlock::picture_pitch_bytes;
  for (int slot = 0; slot < anim::holder_count; ++slot) {
    std::uint8_t* block = pixels.picture(slot);
    SDL_Surface* s = block != nullptr ? SDL_CreateRGBSurfaceWithFormatFrom(block, w, h, 32, pitch, picture_format)
                                      : SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, picture_format);
    if (s == nullptr) return sdl_error("SDL_CreateRGBSurfaceWithFormat");
    holders[static_cast<std::size_t>(slot)].surface = s;
    holders[static_cast<std::size_t>(slot)].holder = slot + 1;
  }
  return {};
}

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
  // Placed by the window manager, which keeps two copies apart.
  window = SDL_CreateWindow(caption.data(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, client_width_px,
                            client_height_px, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return sdl_error("SDL_CreateWindow");

  // Windows takes the window's icons from the program file's icon group, an image for each size;
  // elsewhere the window is handed the 32 x 32 image.
  if (!use_program_file_icons()) {
    const IconImage icon = window_icon();
    SDL_Surface* icon_surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon_surface == nullptr) return sdl_error("SDL_CreateRGBSurfaceWithFormatFrom");
    SDL_SetWindowIcon(window, icon_surface);
    SDL_FreeSurface(icon_surface);
  }

  x11 = X11Extras::attach(window);
  scale = size_for_desktop(window, x11.get());
  events = EventTranslator(double_click_time_ms(), double_click_distance_px());
  relayout();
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

std::unique_ptr<MainWindow> MainWindow::create(StartError* error, std::string* message,
                                               std::span<const pictures::Stream, pictures::count> streams) {
  // Set before any other thread runs.
  X11Extras::prepare_environment();
  auto impl = std::make_unique<Impl>();
  auto fail = [&](StartError e, std::string text) -> std::unique_ptr<MainWindow> {
    if (error != nullptr) *error = e;
    if (message != nullptr) *message = std::move(text);
    return nullptr;
  };
  if (std::string fault = impl->make_surfaces(); !fault.empty()) return fail(StartError::window, fault);
  impl->decoder = std::thread(&Impl::decode, impl.get(), streams);
  std::string window_fault = impl->open_window();
  {
    std::unique_lock lock(impl->decoding);
    impl->decoding_moved.wait(lock, [&] { return impl->title_done; });
  }
  if (!impl->title_fault.empty()) return fail(StartError::picture, impl->title_fault);
  if (!window_fault.empty()) return fail(impl->video_started ? StartError::window : StartError::video, window_fault);

  // Where the X server can read the pictures and they show unscaled, it paints the whole window
  // and SDL's window image is never needed; everywhere else paints go through that image.
  if (SharedPictures* shared = impl->pixels.shared(); shared != nullptr) {
    shared->attach(impl->window, pictures::width_px, pictures::height_px, anim::holder_count, PixelBlock::picture_bytes);
  }
  SDL_Surface* screen = impl->server_painter() != nullptr ? nullptr : SDL_GetWindowSurface(impl->window);
  if (impl->server_painter() == nullptr && screen == nullptr) {
    return fail(StartError::window, sdl_error("SDL_GetWindowSurface"));
  }
  const Uint32 window_format = screen == nullptr ? picture_format : screen->format->format;
  if (window_format != picture_format) {
    // A window of another pixel format gets every picture converted once, so all are decoded first.
    impl->release_frames();
    if (std::string fault = impl->wait_for_frames(); !fault.empty()) return fail(StartError::picture, fault);
    for (auto& h : impl->holders) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(h.surface, window_format, 0);
      if (converted == nullptr) return fail(StartError::window, sdl_error("SDL_ConvertSurfaceFormat"));
      SDL_FreeSurface(h.surface);
      h.surface = converted;
      h.tiles = digests_of(converted);
    }
    if (impl->pixels.shared() != nullptr) impl->pixels.shared()->detach();
    impl->pixels.release();
  }
  for (auto& h : impl->holders) {
    if (SDL_SetSurfaceBlendMode(h.surface, SDL_BLENDMODE_NONE) != 0) {
      return fail(StartError::window, sdl_error("SDL_SetSurfaceBlendMode"));
    }
  }
  if (error != nullptr) *error = StartError::none;
  return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

void MainWindow::Impl::decode(std::span<const pictures::Stream, pictures::count> streams) {
  // Below the thread that opens the window: both run while SDL starts, which asks the X server
  // one thing after another, and a wake-up of that thread waiting for a core would delay the title
  // more than the decoding gains.
  lower_thread_priority();
  std::array<std::uint8_t*, pictures::count> into{};
  for (std::size_t slot = 0; slot < into.size(); ++slot) into[slot] = static_cast<std::uint8_t*>(holders[slot].surface->pixels);
  auto digest = [this](int slot) {
    anim::Picture& h = holders[static_cast<std::size_t>(slot)];
    h.tiles = digests_of(h.surface);
  };
  pictures::DecodeAll title(streams, picture_layout, into, PixelBlock::picture_pitch_bytes, digest, {pictures::title_slot});
  title.run();
  std::unique_lock lock(decoding);
  title_done = true;
  title_fault = title.first_fault();
  decoding_moved.notify_all();
  decoding_moved.wait(lock, [this] { return frames_go; });
  lock.unlock();

  std::vector<int> frame_slots(pictures::frame_count);
  for (int s = 0; s < pictures::frame_count; ++s) frame_slots[static_cast<std::size_t>(s)] = s;
  pictures::DecodeAll frames(streams, picture_layout, into, PixelBlock::picture_pitch_bytes, digest, frame_slots);
  if (title_fault.empty()) frames.run();
  lock.lock();
  frames_done = true;
  frames_fault = frames.first_fault();
  const std::function<void(const std::string&)> tell = frames_fault.empty() ? nullptr : on_frames_fault;
  decoding_moved.notify_all();
  lock.unlock();
  if (tell) tell(frames_fault);
}

void MainWindow::Impl::release_frames() {
  std::lock_guard lock(decoding);
  frames_go = true;
  decoding_moved.notify_all();
}

std::string MainWindow::Impl::wait_for_frames() {
  std::unique_lock lock(decoding);
  decoding_moved.wait(lock, [this] { return frames_done; });
  return frames_fault;
}

void MainWindow::on_picture_fault(std::function<void(const std::string&)> handler) {
  std::unique_lock lock(impl_->decoding);
  if (!impl_->frames_done || impl_->frames_fault.empty()) {
    impl_->on_frames_fault = std::move(handler);
    return;
  }
  const std::string fault = impl_->frames_fault;
  lock.unlock();
  handler(fault);
}

std::string MainWindow::finish_pictures() {
  impl_->release_frames();
  return impl_->wait_for_frames();
}

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MainWindow::~MainWindow() = default;

void MainWindow::attach(anim::Form& form) { impl_->events.attach(form); }

void MainWindow::show() {
  {
    const ShowGuard guard(impl_->window);  // asks again should a starting window manager lose the map
    SDL_ShowWindow(impl_->window);
  }
  // Without a window manager nobody else hands out the focus; failing that is harmless.
  if (SDL_SetWindowInputFocus(impl_->window) != 0) SDL_ClearError();
  SDL_EnableScreenSaver();
}

const anim::Picture& MainWindow::holder_picture(int holder) const {
  if (holder < 1 || holder > anim::holder_count) {
    throw anim::ErrorStop("no picture holder Image" + std::to_string(holder));
  }
  return impl_->holders[static_cast<std::size_t>(holder - 1)];
}

void MainWindow::ShowPicture(const anim::Picture& picture) {
  if (picture.surface == nullptr) throw anim::ErrorStop("the surface refused an empty picture");
  // A frame shown before the start-up pause has let the decoding finish waits for it.
  if (picture.holder != anim::holder_count && !impl_->frames_ready) {
    if (std::string fault = finish_pictures(); !fault.empty()) throw anim::ErrorStop(fault);
    impl_->frames_ready = true;
  }
  impl_->current = &picture;
}

void MainWindow::Paint() { impl_->paint(); }

void MainWindow::Impl::relayout() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  layout = Layout(scale, {w, h});
  events.set_layout(layout);
  scaled.reset();
  if (!layout.unscaled()) scaled.emplace(pictures::width_px, pictures::height_px, layout.picture());
}

SharedPictures* MainWindow::Impl::server_painter() const {
  SharedPictures* shared = pixels.shared();
  return shared != nullptr && shared->attached() && layout.unscaled() ? shared : nullptr;
}

void MainWindow::Impl::paint() {
  if (current == on_screen && !all_dirty) return;
  // Only what changed, unless the whole window needs painting or no picture was on it.
  const bool changes_only = !all_dirty && on_screen != nullptr && current != nullptr;
  if (SharedPictures* server = server_painter(); server != nullptr) {
    paint_on_server(*server, changes_only);
  } else {
    paint_with_sdl(changes_only);
  }
  all_dirty = false;
  on_screen = current;
  ++paints;
}

// The server's own fills round the picture, and the picture's parts from the shared block.
void MainWindow::Impl::paint_on_server(SharedPictures& server, bool changes_only) {
  if (all_dirty) {
    for (const Fill& f : surround()) server.fill(f.r, f.rgb);
  }
  if (current != nullptr) {
    const std::span<const PixelRect> parts = changes_only ? std::span(changed_parts()) : std::span(&whole_picture, 1);
    server.put(current->holder - 1, parts.data(), parts.size(), layout.picture().x, layout.picture().y);
  }
  server.flush();
}

void MainWindow::Impl::paint_with_sdl(bool changes_only) {
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (screen == nullptr) throw anim::ErrorStop(sdl_error("SDL_GetWindowSurface"));
  if (all_dirty) paint_surround(screen);
  if (changes_only) {
    paint_changes(screen);
    return;
  }
  if (current != nullptr && scaled) {
    paint_scaled(screen, {&whole_picture, 1}, false);
  } else if (current != nullptr) {
    SDL_Rect to{layout.picture().x, layout.picture().y, pictures::width_px, pictures::height_px};
    if (SDL_BlitSurface(current->surface, nullptr, screen, &to) != 0) {
      throw anim::ErrorStop(sdl_error("the surface refused the picture"));
    }
  }
  if (SDL_UpdateWindowSurface(window) != 0) throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurface"));
}

// Everything but the picture: the face colour round a surface centred in a larger window, the
// sunken edge, and the face where no picture covers the interior.
std::vector<MainWindow::Impl::Fill> MainWindow::Impl::surround() const {
  std::vector<Fill> fills;
  auto fill_window = [&](const PixelRect& r, Uint32 rgb) {
    if (r.w > 0 && r.h > 0) fills.push_back({r, rgb});
  };
  const PixelRect& on = layout.surface();
  // Surface pixels, scaled and cut to the surface's visible part.
  auto fill = [&](int x, int y, int w, int h, Uint32 rgb) {
    const PixelRect r = layout.from_surface({x, y, w, h});
    const int x0 = std::max(r.x, on.x), y0 = std::max(r.y, on.y);
    const int x1 = std::min(r.x + r.w, on.x + on.w), y1 = std::min(r.y + r.h, on.y + on.h);
    fill_window({x0, y0, x1 - x0, y1 - y0}, rgb);
  };
  const Size whole = layout.window();
  fill_window({0, 0, whole.w, on.y}, face_rgb);
  fill_window({0, on.y + on.h, whole.w, whole.h - on.y - on.h}, face_rgb);
  fill_window({0, on.y, on.x, on.h}, face_rgb);
  fill_window({on.x + on.w, on.y, whole.w - on.x - on.w, on.h}, face_rgb);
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
  return fills;
}

void MainWindow::Impl::paint_surround(SDL_Surface* screen) {
  for (const Fill& f : surround()) {
    const SDL_Rect to{f.r.x, f.r.y, f.r.w, f.r.h};
    const Uint32 c = SDL_MapRGB(screen->format, static_cast<Uint8>(f.rgb >> 16), static_cast<Uint8>(f.rgb >> 8),
                                static_cast<Uint8>(f.rgb));
    if (SDL_FillRect(screen, &to, c) != 0) throw anim::ErrorStop(sdl_error("SDL_FillRect"));
  }
}

// Worked out the first time a pair of pictures is painted, then kept.
const std::vector<PixelRect>& MainWindow::Impl::changed_parts() {
  const std::size_t pair = static_cast<std::size_t>(on_screen->holder - 1) * anim::holder_count +
                           static_cast<std::size_t>(current->holder - 1);
  if (!changes_known[pair]) {
    changes[pair] = changed_tiles(on_screen->tiles, current->tiles);
    changes_known[pair] = true;
  }
  return changes[pair];
}

// Copies and sends only the tiles in which the current picture differs from the one on screen.
void MainWindow::Impl::paint_changes(SDL_Surface* screen) {
  const std::vector<PixelRect>& rects = changed_parts();
  if (scaled) {
    paint_scaled(screen, rects, true);
    return;
  }
  const int dx = layout.picture().x, dy = layout.picture().y;
  // The pictures are in the window's own pixel format (converted at start-up if need be), so a
  // tile's rows copy as they are.
  const SDL_Surface* from = current->surface;
  const int bytes = screen->format->BytesPerPixel;
  if (from->format->format != screen->format->format) throw anim::ErrorStop("the surface refused the picture's format");
  std::vector<SDL_Rect> sent;
  sent.reserve(rects.size());
  for (const PixelRect& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(screen->pixels) + (y + dy) * screen->pitch + (r.x + dx) * bytes,
                  static_cast<const std::uint8_t*>(from->pixels) + y * from->pitch + r.x * bytes,
                  static_cast<std::size_t>(r.w) * static_cast<std::size_t>(bytes));
    }
    sent.push_back({r.x + dx, r.y + dy, r.w, r.h});
  }
  if (!sent.empty() && SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size())) != 0) {
    throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurfaceRects"));
  }
}

// The parts `parts` of the current picture, scaled, into the window's pixels; sent at once if
// `send`, else left for the caller's update of the whole window.
void MainWindow::Impl::paint_scaled(SDL_Surface* screen, std::span<const PixelRect> parts, bool send) {
  const SDL_Surface* from = current->surface;
  if (from->format->format != screen->format->format || screen->format->BytesPerPixel != 4) {
    throw anim::ErrorStop("the surface refused the picture's format");
  }
  const PixelTarget to{static_cast<std::uint8_t*>(screen->pixels), screen->w, screen->h, screen->pitch};
  const std::vector<PixelRect> painted = scaled->paint(view_of(from), to, parts);
  if (!send || painted.empty()) return;
  std::vector<SDL_Rect> sent;
  sent.reserve(painted.size());
  for (const PixelRect& r : painted) sent.push_back({r.x, r.y, r.w, r.h});
  if (SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size())) != 0) {
    throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurfaceRects"));
  }
}

void MainWindow::Impl::window_event(const SDL_WindowEvent& w) {
  if (w.event == SDL_WINDOWEVENT_CLOSE) close_asked = true;
  if (w.event == SDL_WINDOWEVENT_EXPOSED) all_dirty = true;
  if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    relayout();
    all_dirty = true;
  }
}

void MainWindow::Impl::take_window_events() {
  std::array<SDL_Event, 16> taken;
  int got = 0;
  while ((got = SDL_PeepEvents(taken.data(), static_cast<int>(taken.size()), SDL_GETEVENT, SDL_WINDOWEVENT,
                               SDL_WINDOWEVENT)) > 0) {
    for (int i = 0; i < got; ++i) window_event(taken[static_cast<std::size_t>(i)].window);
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
  if (impl_->all_dirty) impl_->paint();
  // Once the title is on screen and its first pass has run, the start-up pause begins: the frames
  // decode then, taking nothing from getting the title up.
  if (!impl_->frames_go_given && impl_->paints > 0) {
    impl_->frames_go_given = true;
    impl_->release_frames();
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

std::uint32_t MainWindow::painted_pixel(int x, int y) const {
  // What the X server paints never passes through the window's own pixels: the picture's come
  // from the picture, the rest from the fills it was asked for.
  if (impl_->server_painter() != nullptr) {
    const anim::Picture* shown = impl_->on_screen;
    const PixelRect& at = impl_->layout.picture();
    if (shown != nullptr && x >= at.x && y >= at.y && x < at.x + at.w && y < at.y + at.h) {
      Uint32 value = 0;
      std::memcpy(&value, static_cast<const std::uint8_t*>(shown->surface->pixels) +
                              (y - at.y) * shown->surface->pitch + (x - at.x) * 4, 4);
      return value & 0xFFFFFF;
    }
    std::uint32_t rgb = 0;
    for (const Impl::Fill& f : impl_->surround()) {
      if (x >= f.r.x && y >= f.r.y && x < f.r.x + f.r.w && y < f.r.y + f.r.h) rgb = f.rgb;
    }
    return rgb;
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

}  // namespace zintara::window
