// The 19 decoded pictures of the desktop program: one block of pixels for all of them, the
// holders' SDL surfaces laid over it, and each picture's tile digests. On an X display the block
// is memory the X server shares, so that a paint copies nothing here (x11/shared_pictures.h);
// elsewhere it comes from the platform, in large pages where it can.
// Owns: the block (or, failing it, each surface's own pixels) and the surfaces. Does not own the
// decoding (startup_decode.h) or the painting (sdl_paint.h).
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "anim/window_port.h"
#include "pictures/pictures.h"
#include "window/core/changed_tiles.h"
#include "window/core/started.h"
#include "window/x11/shared_pictures.h"

// A decoded picture, ready to be copied to the screen as it is.
class zintara::anim::Picture {
 public:
  SDL_Surface* surface = nullptr;
  int holder = 0;      // 1 .. 19
  zintara::window::TileDigests tiles;  // of the pixels as they are painted
};

namespace zintara::window {

// Pictures are decoded in this layout; it is the X server's usual 24-bit visual, so painting
// is a plain copy. Any other window format gets the pictures converted once at start-up.
inline constexpr Uint32 picture_format = SDL_PIXELFORMAT_RGB888;
inline constexpr pictures::PixelLayout picture_layout = pictures::PixelLayout::bgrx;

class PictureBlock {
 public:
  static constexpr int picture_pitch_bytes = pictures::width_px * 4;
  static constexpr std::size_t picture_bytes = std::size_t{picture_pitch_bytes} * pictures::height_px;

  // The block (shared with the X server where DISPLAY names one), not yet decoded into.
  PictureBlock();
  ~PictureBlock();
  PictureBlock(const PictureBlock&) = delete;
  PictureBlock& operator=(const PictureBlock&) = delete;

  // The holders' surfaces over the block, or with pixels of their own where no block could be had.
  Started<> make_surfaces();
  // Converts every picture to `format` (a window of another pixel format), into surfaces of their
  // own, and gives the block back. Only once all are decoded.
  Started<> convert_to(Uint32 format);

  std::array<anim::Picture, anim::holder_count>& holders() { return holders_; }
  const std::array<anim::Picture, anim::holder_count>& holders() const { return holders_; }
  // The block as the X server may share it; null where it is private memory or given back.
  SharedPictures* shared() const { return shared_.get(); }

 private:
  static constexpr std::size_t size_bytes = picture_bytes * anim::holder_count;
  void release();
  std::unique_ptr<SharedPictures> shared_;
  std::uint8_t* data_ = nullptr;
  std::array<anim::Picture, anim::holder_count> holders_{};
};

// The picture's pixels as the core's arithmetic reads them.
PixelView view_of(const SDL_Surface* s);

// What went wrong in SDL, as "what: SDL's words".
std::string sdl_error(const char* what);

}  // namespace zintara::window
