#include "window/sdl_paint.h"

#include <cstring>

#include "pictures/pictures.h"

namespace zintara::window {

namespace {

// The copies that turn a picture showing `from` (nothing, if null) into `to`, worked out for each
// paint: a few microseconds, where keeping them per pair met grows the heap while new pairs turn up.
std::vector<TileCopy> copies(const anim::Picture* from, const anim::Picture& to) {
  return tile_copies(from == nullptr ? nullptr : &from->tiles, to.tiles);
}

}  // namespace

void WindowPainter::set_layout(const Layout& layout) {
  layout_ = layout;
  scaled_.reset();
  scaled_from_ = {};
  scaled_from_holds_ = nullptr;
  // The compositor's buffers hold the picture surface alone, the picture where it lies on it.
  const PixelRect& at = layout_.picture();
  const PixelRect& on = layout_.surface();
  if (!layout_.unscaled()) {
    scaled_.emplace(pictures::width_px, pictures::height_px,
                    wayland_ == nullptr ? at : PixelRect{at.x - on.x, at.y - on.y, at.w, at.h});
  }
  all_dirty_ = true;
}

SharedPictures* WindowPainter::server() const {
  if (shared_ == nullptr || !shared_->attached()) return nullptr;
  if (layout_.unscaled()) return shared_;
  return scaled_ && shared_->scales(scaled_->whole_factor()) ? shared_ : nullptr;
}

int WindowPainter::server_factor() const { return scaled_ ? scaled_->whole_factor() : 1; }

void WindowPainter::paint() {
  if (current_ == on_screen_ && !all_dirty_) return;
  // Only what changed, unless the whole window needs painting or no picture was on it.
  const bool changes_only = !all_dirty_ && on_screen_ != nullptr && current_ != nullptr;
  if (wayland_ != nullptr) {
    if (!paint_on_compositor(*wayland_, changes_only)) return;
  } else if (SharedPictures* s = server(); s != nullptr) {
    paint_on_server(*s, changes_only);
  } else {
    paint_with_sdl(changes_only);
  }
  all_dirty_ = false;
  on_screen_ = current_;
  ++paints_;
}

// The server's own fills round the picture, and the picture's tiles from the shared atlas.
void WindowPainter::paint_on_server(SharedPictures& s, bool changes_only) {
  if (all_dirty_) {
    for (const Fill& f : surround_fills(layout_, current_ != nullptr)) s.fill(f.r, f.rgb);
  }
  if (current_ != nullptr) {
    const std::vector<TileCopy> c = copies(changes_only ? on_screen_ : nullptr, *current_);
    if (const int k = server_factor(); k == 1) {
      s.put(c.data(), c.size(), layout_.picture().x, layout_.picture().y);
    } else {
      s.put_scaled(c.data(), c.size(), k, layout_.picture().x, layout_.picture().y);
    }
  }
  s.flush();
}

// The window round the picture surface once; the surface's edge once into each buffer; then each
// picture into a free buffer, brought up from the picture it held, with only the tiles that differ
// from the picture on screen damaged.
bool WindowPainter::paint_on_compositor(WaylandWindow& w, bool changes_only) {
  const PixelRect& on = layout_.surface();
  auto on_surface = [&on](const Fill& f) {
    return f.r.x >= on.x && f.r.y >= on.y && f.r.x + f.r.w <= on.x + on.w && f.r.y + f.r.h <= on.y + on.h;
  };
  if (all_dirty_) {
    std::vector<Fill> around;
    for (const Fill& f : surround_fills(layout_, current_ != nullptr)) {
      if (!on_surface(f)) around.push_back(f);
    }
    w.paint_surround(around, layout_.window(), on);
  }
  if (current_ == nullptr) return true;
  if (!w.can_paint()) {
    all_dirty_ = false;  // the surround is out; the picture goes when the compositor is ready
    return false;
  }
  const int dx = layout_.picture().x - on.x, dy = layout_.picture().y - on.y;
  const int k = scaled_ ? scaled_->whole_factor() : 1;
  std::vector<PixelRect> damage;
  if (changes_only) {
    for (const TileCopy& t : copies(on_screen_, *current_)) {
      damage.push_back({dx + t.to_x * k, dy + t.to_y * k, t.from.w * k, t.from.h * k});
    }
    if (damage.empty()) return true;  // two pictures of the same tiles
  }
  const WaylandWindow::Buffer b = w.next_buffer();
  if (b.pixels.pixels == nullptr) throw anim::ErrorStop("the compositor's buffers could not be made");
  const auto* holds = static_cast<const anim::Picture*>(b.holds);
  if (holds == nullptr) {
    for (const Fill& f : surround_fills(layout_, true)) {
      if (on_surface(f)) fill_pixels(b.pixels, {f.r.x - on.x, f.r.y - on.y, f.r.w, f.r.h}, f.rgb);
    }
  }
  const std::vector<TileCopy> brought = copies(holds, *current_);
  if (scaled_) {
    scaled_->paint_tiles(pictures_.atlas(), b.pixels, brought);
  } else {
    copy_tiles(pictures_.atlas(), brought, b.pixels.pixels, b.pixels.pitch_bytes, dx, dy);
  }
  w.commit(current_, damage);
  return true;
}

void WindowPainter::paint_with_sdl(bool changes_only) {
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (screen == nullptr) throw anim::ErrorStop(sdl_error("SDL_GetWindowSurface"));
  // The atlas is in the window's own pixel format (converted at start-up if need be), so a tile's
  // rows copy as they are.
  if (screen->format->format != pictures_.format()) throw anim::ErrorStop("the surface refused the picture's format");
  if (all_dirty_) paint_surround(screen);
  if (current_ != nullptr && scaled_) {
    paint_scaled(screen, changes_only);
    if (changes_only) return;
  } else if (current_ != nullptr) {
    const int dx = layout_.picture().x, dy = layout_.picture().y;
    const std::vector<TileCopy> c = copies(changes_only ? on_screen_ : nullptr, *current_);
    copy_tiles(pictures_.atlas(), c, static_cast<std::uint8_t*>(screen->pixels), screen->pitch, dx, dy);
    if (changes_only) {
      std::vector<SDL_Rect> sent;
      sent.reserve(c.size());
      for (const TileCopy& t : c) sent.push_back({t.to_x + dx, t.to_y + dy, t.from.w, t.from.h});
      send(sent);
      return;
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

void WindowPainter::send(std::span<const SDL_Rect> rects) {
  if (!rects.empty() && SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0) {
    throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurfaceRects"));
  }
}

// The current picture, scaled, into the window's pixels: only the tiles in which it differs from
// the one on screen, sent at once, if `changes_only`; else all of it, left for the caller's
// update of the whole window. A whole factor paints straight from the atlas; a resample reads
// whole pictures, so the one picture it reads from is first brought up to the current one.
void WindowPainter::paint_scaled(SDL_Surface* screen, bool changes_only) {
  if (screen->format->BytesPerPixel != 4) throw anim::ErrorStop("the surface refused the picture's format");
  const PixelTarget to{static_cast<std::uint8_t*>(screen->pixels), screen->w, screen->h, screen->pitch};
  const std::vector<TileCopy> changed = copies(changes_only ? on_screen_ : nullptr, *current_);
  std::vector<PixelRect> painted;
  if (scaled_->whole_factor() != 0) {
    painted = scaled_->paint_tiles(pictures_.atlas(), to, changed);
  } else {
    constexpr int pitch_bytes = pictures::width_px * 4;
    if (scaled_from_.empty()) scaled_from_.resize(std::size_t{pitch_bytes} * pictures::height_px);
    copy_tiles(pictures_.atlas(), copies(scaled_from_holds_, *current_), scaled_from_.data(), pitch_bytes, 0, 0);
    scaled_from_holds_ = current_;
    // A whole paint is one part: the parts' reaches overlap when resampled.
    std::vector<PixelRect> parts;
    if (changes_only) {
      for (const TileCopy& t : changed) parts.push_back(t.to());
    } else {
      parts.push_back({0, 0, pictures::width_px, pictures::height_px});
    }
    const PixelView from{scaled_from_.data(), pictures::width_px, pictures::height_px, pitch_bytes, 4};
    painted = scaled_->paint(from, to, parts);
  }
  if (!changes_only) return;
  std::vector<SDL_Rect> sent;
  sent.reserve(painted.size());
  for (const PixelRect& r : painted) sent.push_back({r.x, r.y, r.w, r.h});
  send(sent);
}

std::uint32_t WindowPainter::painted_pixel(int x, int y) const {
  // What the X server paints never passes through the window's own pixels: the picture's come
  // from the atlas, the rest from the fills it was asked for.
  if (server() != nullptr || wayland_ != nullptr) {
    const PixelRect& at = layout_.picture();
    if (on_screen_ != nullptr && x >= at.x && y >= at.y && x < at.x + at.w && y < at.y + at.h) {
      const int k = server_factor();
      return pixel_at(pictures_.atlas(), on_screen_->tiles, (x - at.x) / k, (y - at.y) / k) & 0xFFFFFF;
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
