// Wayland only: the window's pixels in memory the compositor maps. SDL keeps the window, its
// shell role, decorations and input; the picture goes on a subsurface of SDL's surface, in buffers
// of our own, so that each paint damages only the tiles that changed (SDL damages the whole of its
// own surface on every commit) and goes out at most once per frame the compositor asks for.
// Everything is painted at the output's whole scale, each picture pixel a block, so the compositor
// never blurs it. Where SDL has no Wayland, none.cpp stands in: there is never a Wayland window.
// Owns: the subsurface, the buffers and their memory, the bindings of the compositor's globals.
// Does not own: the connection, SDL's surface or the window (SDL's); what is painted
// (sdl_paint.h). No Wayland header reaches this one's users.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "window/core/changed_tiles.h"
#include "window/core/scaled_paint.h"
#include "window/core/surround.h"

namespace zintara::window {

class WaylandWindow {
 public:
  // After SDL has started on Wayland, before the window is made: the flags that spare the window
  // the OpenGL setup SDL gives every Wayland window otherwise, or 0 if none can. SDL 2.26 makes
  // each Wayland window an OpenGL one unless it is marked for Vulkan, and OpenGL's setup maps the
  // GL driver (here about 60 MB, LLVM's mostly) that nothing here draws with. Marked for Vulkan, a
  // window needs a Vulkan loader with the Wayland surface: the program is its own, one that only
  // lists those extensions (wayland_window.cpp); nothing ever asks it for a Vulkan surface.
  static std::uint32_t spare_gl_flags();
  // For `window` when it is on Wayland and the compositor has what the buffers need; null
  // elsewhere, and then SDL's own window image paints the window.
  static std::unique_ptr<WaylandWindow> attach(SDL_Window* window);
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  // The whole factor the compositor shows the window at: the largest scale of the outputs it is
  // on (of all outputs, until it is on one).
  int scale() const;
  // Whether scale() changed since last asked; the window is then laid out and painted again.
  bool scale_changed();

  // Paints the window (`size_px` at scale(), the fills in its pixels) around the picture
  // surface's place `surface_px`, and puts the subsurface that shows the picture surface there.
  // Under the subsurface the window's pixels are never written, so they cost no memory here.
  void paint_surround(const std::vector<Fill>& fills, Size size_px, const PixelRect& surface_px);

  // A buffer of the picture surface's size at scale() to paint the next picture into, and the tag
  // of the picture it already holds (null: none yet, its pixels unpainted). Only while can_paint().
  struct Buffer {
    PixelTarget pixels;
    const void* holds = nullptr;
  };
  // Whether a picture may go out now: the compositor has shown the last one and a buffer is free.
  // If not, the on_ready callback is called once it may.
  bool can_paint();
  Buffer next_buffer();
  // Shows the buffer last handed out, now holding picture `holds`; only the rectangles `damage_px`
  // (its pixels) changed since the picture shown before, all of it if empty.
  void commit(const void* holds, std::span<const PixelRect> damage_px);
  // What to call, from within SDL's event pump, once a picture held back may go out.
  void on_ready(std::function<void()> ready) { ready_ = std::move(ready); }

  // Whether the connection to the compositor has failed, and then its name, for the message.
  bool lost() const;
  const char* display_name() const;

 private:
  struct State;
  explicit WaylandWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
  std::function<void()> ready_;
  friend struct WaylandListeners;
};

}  // namespace zintara::window
