// The 19 decoded pictures of the desktop program, each distinct tile held once: the tile store's
// atlas in one block of memory, each picture a table of tile numbers. On an X display the block
// is memory the X server shares, so that a paint copies nothing here (x11/shared_pictures.h);
// elsewhere it comes from the platform. The block is reserved for the most tiles there could be
// and touched only where tiles are, so it costs what the store holds. Pictures are decoded into a
// scratch picture, taken into the store, and the scratch is given back once all are in.
// Owns: the block, the store, the scratch picture and, in a window of another pixel format, the
// atlas converted to it. Does not own the decoding (startup_decode.h) or the painting (sdl_paint.h).
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "anim/window_port.h"
#include "pictures/pictures.h"
#include "window/core/started.h"
#include "window/core/tile_store.h"
#include "window/x11/shared_pictures.h"

// A decoded picture: where its tiles lie in the store's atlas.
class zintara::anim::Picture {
 public:
  int holder = 0;                    // 1 .. 19
  zintara::window::TileTable tiles;  // empty until decoded
};

namespace zintara::window {

// Pictures are decoded in this layout; it is the X server's usual 24-bit visual, so painting
// is a plain copy. Any other window format gets the atlas converted once at start-up.
inline constexpr Uint32 picture_format = SDL_PIXELFORMAT_RGB888;
inline constexpr pictures::PixelLayout picture_layout = pictures::PixelLayout::bgrx;

class PictureBlock {
 public:
  static constexpr int picture_pitch_bytes = pictures::width_px * 4;
  // Every tile of every picture: the store never holds more.
  static constexpr int max_tiles =
      anim::holder_count * (pictures::width_px / tile_px) * (pictures::height_px / tile_px);
  static constexpr std::size_t block_bytes = TileStore::atlas_bytes(max_tiles);
  static_assert(picture_pitch_bytes == TileStore::atlas_pitch_bytes, "the first picture decodes into the atlas");

  // The block (shared with the X server where DISPLAY names one), the empty store and the scratch.
  PictureBlock();
  ~PictureBlock();
  PictureBlock(const PictureBlock&) = delete;
  PictureBlock& operator=(const PictureBlock&) = delete;

  // The picture to decode into, picture_pitch_bytes a row; null once given back.
  std::uint8_t* scratch() const { return scratch_.get(); }
  // Takes the scratch picture into the store as slot `slot`'s picture. On the decoding thread.
  void take_in(int slot);
  // Where the first picture may be decoded instead, picture_pitch_bytes a row: the block itself.
  std::uint8_t* first_in_place() const { return data_; }
  // Takes the first picture into the store from there, as slot `slot`'s picture.
  void take_in_place(int slot);
  // Gives the scratch picture back, once every picture is in.
  void free_scratch() { scratch_.reset(); }

  // Converts the atlas to `format` (a window of another pixel format) and gives the block back.
  // Only once all are decoded.
  Started<> convert_to(Uint32 format);
  // The atlas, in the window's format, and that format.
  PixelView atlas() const;
  Uint32 format() const { return converted_ == nullptr ? picture_format : converted_->format->format; }

  std::array<anim::Picture, anim::holder_count>& holders() { return holders_; }
  const std::array<anim::Picture, anim::holder_count>& holders() const { return holders_; }
  // The block as the X server may share it; null where it is private memory or given back.
  SharedPictures* shared() const { return shared_.get(); }

 private:
  void release();
  std::unique_ptr<SharedPictures> shared_;
  std::uint8_t* data_ = nullptr;
  TileStore store_;
  std::unique_ptr<std::uint8_t[]> scratch_;
  SDL_Surface* converted_ = nullptr;
  std::array<anim::Picture, anim::holder_count> holders_{};
};

// What went wrong in SDL, as "what: SDL's words".
std::string sdl_error(const char* what);

}  // namespace zintara::window
