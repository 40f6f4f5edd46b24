#include "window/sdl_paint.h"

#include <cstring>

#include "pictures/pictures.h"

namespace zintara::window {
namespace {

constexpr PixelRect whole_picture{0, 0, pictures::width_px, pictures::height_px};

}  // namespace

void WindowPainter::set_layout(const Layout& layout) {
  layout_ = layout;
  scaled_.reset();
  if (!layout_.unscaled()) scaled_.emplace(pictures::width_px, pictures::height_px, layout_.picture());
  all_dirty_ = true;
}

SharedPictures* WindowPainter::server() const {
  return shared_ != nullptr && shared_->attached() && layout_.unscaled() ? shared_ : nullptr;
}

void WindowPainter::paint() {
  if (current_ == on_screen_ && !all_dirty_) return;
  // Only what changed, unless the whole window needs painting or no picture was on it.
  const bool changes_only = !all_dirty_ && on_screen_ != nullptr && current_ != nullptr;
  if (SharedPictures* s = server(); s != nullptr) {
    paint_on_server(*s, changes_only);
  } else {
    paint_with_sdl(changes_only);
  }
  all_dirty_ = false;
  on_screen_ = current_;
  ++paints_;
}

// The server's own fills round the picture, and the picture's parts from the shared block.
void WindowPainter::paint_on_server(SharedPictures& s, bool changes_only) {
  if (all_dirty_) {
    for (const Fill& f : surround_fills(layout_, current_ != nullptr)) s.fill(f.r, f.rgb);
  }
  if (current_ != nullptr) {
    const std::span<const PixelRect> parts = changes_only ? std::span(changed_parts()) : std::span(&whole_picture, 1);
    s.put(current_->holder - 1, parts.data(), parts.size(), layout_.picture().x, layout_.picture().y);
  }
  s.flush();
}

void WindowPainter::paint_with_sdl(bool changes_only) {
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (screen == nullptr) throw anim::ErrorStop(sdl_error("SDL_GetWindowSurface"));
  if (all_dirty_) paint_surround(screen);
  if (changes_only) {
    paint_changes(screen);
    return;
  }
  if (current_ != nullptr && scaled_) {
    paint_scaled(screen, {&whole_picture, 1}, false);
  } else if (current_ != nullptr) {
    SDL_Rect to{layout_.picture().x, layout_.picture().y, pictures::width_px, pictures::height_px};
    if (SDL_BlitSurface(current_->surface, nullptr, screen, &to) != 0) {
      throw anim::ErrorStop(sdl_error("the surface refused the picture"));
    }
  }
  if (SDL_UpdateWindowSurface(window_) != 0) throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurface"));
}

void WindowPainter::paint_surround(SDL_Surface* screen) {
  for (const Fill& f : surround_fills(layout_, current_ != nullptr)) {
    const SDL_Rect to{f.r.x, f.r.y, f.r.w, f.r.h};
    const Uint32 c = SDL_MapRGB(screen->format, static_cast<Uint8>(f.rgb >> 16), static_cast<Uint8>(f.rgb >> 8),
                                static_cast<Uint8>(f.rgb));
    if (SDL_FillRect(screen, &to, c) != 0) throw anim::ErrorStop(sdl_error("SDL_FillRect"));
  }
}

// Worked out the first time a pair of pictures is painted, then kept.
const std::vector<PixelRect>& WindowPainter::changed_parts() {
  const std::size_t pair = static_cast<std::size_t>(on_screen_->holder - 1) * anim::holder_count +
                           static_cast<std::size_t>(current_->holder - 1);
  if (!changes_known_[pair]) {
    changes_[pair] = changed_tiles(on_screen_->tiles, current_->tiles);
    changes_known_[pair] = true;
  }
  return changes_[pair];
}

void WindowPainter::send(std::span<const SDL_Rect> rects) {
  if (!rects.empty() && SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0) {
    throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurfaceRects"));
  }
}

// Copies and sends only the tiles in which the current picture differs from the one on screen.
void WindowPainter::paint_changes(SDL_Surface* screen) {
  const std::vector<PixelRect>& rects = changed_parts();
  if (scaled_) {
    paint_scaled(screen, rects, true);
    return;
  }
  const int dx = layout_.picture().x, dy = layout_.picture().y;
  // The pictures are in the window's own pixel format (converted at start-up if need be), so a
  // tile's rows copy as they are.
  const SDL_Surface* from = current_->surface;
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
  send(sent);
}

// The parts `parts` of the current picture, scaled, into the window's pixels; sent at once if
// `send_now`, else left for the caller's update of the whole window.
void WindowPainter::paint_scaled(SDL_Surface* screen, std::span<const PixelRect> parts, bool send_now) {
  const SDL_Surface* from = current_->surface;
  if (from->format->format != screen->format->format || screen->format->BytesPerPixel != 4) {
    throw anim::ErrorStop("the surface refused the picture's format");
  }
  const PixelTarget to{static_cast<std::uint8_t*>(screen->pixels), screen->w, screen->h, screen->pitch};
  const std::vector<PixelRect> painted = scaled_->paint(view_of(from), to, parts);
  if (!send_now) return;
  std::vector<SDL_Rect> sent;
  sent.reserve(painted.size());
  for (const PixelRect& r : painted) sent.push_back({r.x, r.y, r.w, r.h});
  send(sent);
}

std::uint32_t WindowPainter::painted_pixel(int x, int y) const {
  // What the X server paints never passes through the window's own pixels: the picture's come
  // from the picture, the rest from the fills it was asked for.
  if (server() != nullptr) {
    const PixelRect& at = layout_.picture();
    if (on_screen_ != nullptr && x >= at.x && y >= at.y && x < at.x + at.w && y < at.y + at.h) {
      Uint32 value = 0;
      std::memcpy(&value, static_cast<const std::uint8_t*>(on_screen_->surface->pixels) +
                              (y - at.y) * on_screen_->surface->pitch + (x - at.x) * 4, 4);
      return value & 0xFFFFFF;
    }
    return filled_rgb(surround_fills(layout_, on_screen_ != nullptr), x, y);
  }
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (screen == nullptr || x < 0 || y < 0 || x >= screen->w || y >= screen->h) return 0;
  const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
  Uint32 value = 0;
  std::memcpy(&value, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(value, screen->format, &r, &g, &b);
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

}  // namespace zintara::window
