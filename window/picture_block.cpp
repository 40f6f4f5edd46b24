#include "window/picture_block.h"

#include <cstdlib>
#include <string>

#include "window/platform.h"

namespace zintara::window {

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

PixelView view_of(const SDL_Surface* s) {
  return {static_cast<const std::uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->BytesPerPixel};
}

PictureBlock::PictureBlock() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != 0) shared_ = SharedPictures::allocate(size_bytes);
  data_ = shared_ != nullptr ? shared_->data() : allocate_picture_block(size_bytes);
}

PictureBlock::~PictureBlock() {
  // The server lets go of the block before it goes; the surfaces only borrow it.
  if (shared_ != nullptr) shared_->detach();
  for (anim::Picture& h : holders_) SDL_FreeSurface(h.surface);
  release();
}

void PictureBlock::release() {
  if (shared_ == nullptr && data_ != nullptr) free_picture_block(data_, size_bytes);
  shared_.reset();
  data_ = nullptr;
}

Started<> PictureBlock::make_surfaces() {
  constexpr int w = pictures::width_px, h = pictures::height_px;
  for (int slot = 0; slot < anim::holder_count; ++slot) {
    std::uint8_t* block = data_ == nullptr ? nullptr : data_ + slot * picture_bytes;
    SDL_Surface* s = block != nullptr
                         ? SDL_CreateRGBSurfaceWithFormatFrom(block, w, h, 32, picture_pitch_bytes, picture_format)
                         : SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, picture_format);
    if (s == nullptr) return StartFailure{StartError::window, sdl_error("SDL_CreateRGBSurfaceWithFormat")};
    holders_[static_cast<std::size_t>(slot)].surface = s;
    holders_[static_cast<std::size_t>(slot)].holder = slot + 1;
  }
  return {};
}

Started<> PictureBlock::convert_to(Uint32 format) {
  for (anim::Picture& h : holders_) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(h.surface, format, 0);
    if (converted == nullptr) return StartFailure{StartError::window, sdl_error("SDL_ConvertSurfaceFormat")};
    SDL_FreeSurface(h.surface);
    h.surface = converted;
    h.tiles = tile_digests(view_of(converted));
  }
  if (shared_ != nullptr) shared_->detach();
  release();
  return {};
}

}  // namespace zintara::window
