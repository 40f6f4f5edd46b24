/*
 * Builds and releases the block that holds the decoded pictures' tile atlas. The constructor picks
 * its memory: shared with the X server when DISPLAY is set and sharing succeeds, platform memory
 * otherwise. Pictures then enter the store through take_in or take_in_place. convert_to, called
 * once all are in, copies the used rows to the window's format and gives the block back, after
 * which atlas reads the converted surface.
 */
#include "window/picture_block.h"

#include <cstdlib>
#include <string>

#include "window/platform.h"

namespace zintara::window {
namespace {

// A null result from shared allocation falls back to platform memory, which release frees only
// because shared_ stays null then.
std::uint8_t* block_for(std::unique_ptr<SharedPictures>& shared) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != 0) shared = SharedPictures::allocate(PictureBlock::block_bytes);
  return shared != nullptr ? shared->data() : allocate_picture_block(PictureBlock::block_bytes);
}

}  // namespace

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// shared_ is declared before data_, so it exists when block_for fills it.
PictureBlock::PictureBlock()
    : data_(block_for(shared_)),
      store_(data_, max_tiles),
      scratch_(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{picture_pitch_bytes} * pictures::height_px)) {
  // Slot 0 holds holder 1, up to holder_count.
  for (int slot = 0; slot < anim::holder_count; ++slot) holders_[static_cast<std::size_t>(slot)].holder = slot + 1;
}

PictureBlock::~PictureBlock() {
  // The server lets go of the block before it goes.
  if (shared_ != nullptr) shared_->detach();
  SDL_FreeSurface(converted_);
  release();
}

void PictureBlock::release() {
  if (shared_ == nullptr && data_ != nullptr) free_picture_block(data_, block_bytes);
  shared_.reset();
  data_ = nullptr;
}

void PictureBlock::take_in(int slot) {
  const PixelView picture{scratch_.get(), pictures::width_px, pictures::height_px, picture_pitch_bytes, 4};
  holders_[static_cast<std::size_t>(slot)].tiles = store_.add(picture);
}

void PictureBlock::take_in_place(int slot) {
  holders_[static_cast<std::size_t>(slot)].tiles = store_.add_in_place(pictures::height_px);
}

PixelView PictureBlock::atlas() const {
  if (converted_ == nullptr) return store_.atlas();
  return {static_cast<const std::uint8_t*>(converted_->pixels), converted_->w, converted_->h, converted_->pitch,
          converted_->format->BytesPerPixel};
}

Started<> PictureBlock::convert_to(Uint32 format) {
  // Only the rows tiles are in: the rest of the block was never touched.
  const int rows = (store_.tile_count() + atlas_columns - 1) / atlas_columns;
  SDL_Surface* atlas = SDL_CreateRGBSurfaceWithFormatFrom(data_, atlas_width_px, rows * tile_px, 32,
                                                          TileStore::atlas_pitch_bytes, picture_format);
  if (atlas == nullptr) return StartFailure{StartError::window, sdl_error("SDL_CreateRGBSurfaceWithFormatFrom")};
  converted_ = SDL_ConvertSurfaceFormat(atlas, format, 0);
  SDL_FreeSurface(atlas);
  if (converted_ == nullptr) return StartFailure{StartError::window, sdl_error("SDL_ConvertSurfaceFormat")};
  // As in the destructor, the server detaches before release frees the block.
  if (shared_ != nullptr) shared_->detach();
  release();
  return {};
}

}  // namespace zintara::window
