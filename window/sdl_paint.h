// Painting the window: the surround's fills and the current picture, and after the first paint
// only the tiles that changed, copied out of the pictures' tile atlas. On an X display that
// shares the atlas, unscaled or at twice the size (or four times), the X server paints it all and
// SDL's window image is never made; everywhere else paints go through that image, scaled where
// the desktop's scale asks.
// Owns: the layout in use, the scaled painter and the one picture it reads from. Does not own:
// the window (SDL's), the pictures (picture_block.h) or the server's share of them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "anim/window_port.h"
#include "window/core/scale.h"
#include "window/core/scaled_paint.h"
#include "window/core/surround.h"
#include "window/picture_block.h"
#include "window/wayland/wayland_window.h"

namespace zintara::window {

class WindowPainter {
 public:
  // Paints `pictures` into `window`; both must outlive it.
  WindowPainter(SDL_Window* window, const PictureBlock& pictures) : window_(window), pictures_(pictures) {}

  // The X server's share of the pictures, once attached; null where it paints nothing.
  void use_server(SharedPictures* shared) { shared_ = shared; }
  // The compositor's buffers, on Wayland; null elsewhere. Set before the first layout.
  void use_compositor(WaylandWindow* wayland) { wayland_ = wayland; }
  WaylandWindow* compositor() const { return wayland_; }
  // Where the surface and the picture now lie (the window's size or scale changed); all is
  // painted again.
  void set_layout(const Layout& layout);
  const Layout& layout() const { return layout_; }
  // The shared pictures, if the X server paints the window from them: the block attached and the
  // picture unscaled, or blown up by a whole factor the server scales exactly. Then SDL's window
  // image is never made or touched.
  SharedPictures* server() const;

  void show(const anim::Picture& picture) { current_ = &picture; }
  const anim::Picture* current() const { return current_; }
  // The whole window needs painting (an exposure).
  void mark_all_dirty() { all_dirty_ = true; }
  bool all_dirty() const { return all_dirty_; }

  // Puts the current picture and what the window lacks on the screen; nothing if it is all there.
  // A refusal of SDL's is an anim::ErrorStop. On Wayland a picture may be held back until the
  // compositor has shown the last one; it then goes out from within the event pump.
  void paint();
  // How many times the window has been painted.
  std::uint64_t paints() const { return paints_; }
  // The pixel at client (x, y) as last painted, 0xRRGGBB.
  std::uint32_t painted_pixel(int x, int y) const;

 private:
  void paint_on_server(SharedPictures& server, bool changes_only);
  // False if the picture was held back.
  bool paint_on_compositor(WaylandWindow& wayland, bool changes_only);
  // The whole factor the server paints the picture at: 1 unscaled.
  int server_factor() const;
  void paint_with_sdl(bool changes_only);
  void paint_surround(SDL_Surface* screen);
  void paint_scaled(SDL_Surface* screen, bool changes_only);
  void send(std::span<const SDL_Rect> rects);

  SDL_Window* window_;
  const PictureBlock& pictures_;
  SharedPictures* shared_ = nullptr;
  WaylandWindow* wayland_ = nullptr;
  Layout layout_;
  std::optional<ScaledPainter> scaled_;  // for a picture not shown pixel for pixel
  // The whole picture a resample reads from, put together from the atlas, and which one it is.
  std::vector<std::uint8_t> scaled_from_;
  const anim::Picture* scaled_from_holds_ = nullptr;
  const anim::Picture* current_ = nullptr;
  const anim::Picture* on_screen_ = nullptr;  // what the window's pixels show, null before the first paint
  bool all_dirty_ = true;  // the whole client area needs painting (first paint, exposure)
  std::uint64_t paints_ = 0;
};

}  // namespace zintara::window
