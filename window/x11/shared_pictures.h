// X11 only: the pictures' tile atlas in memory the X server shares, so that a paint costs this
// process no copying: the server reads the changed tiles straight from the atlas. Where SDL has
// no X11, none.cpp stands in: there is never a block to share. No Xlib header reaches its users.
// Owns: the shared block and, once attached, the server's view of it. Does not own: the display
// or the window (SDL's), nor the tiles in it (picture_block.h).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "window/core/changed_tiles.h"

namespace zintara::window {

class SharedPictures {
 public:
  // A block of `bytes` the server may later share; null if the system has no shared memory for
  // it. The block is marked for removal at once, so it goes with the last process using it.
  static std::unique_ptr<SharedPictures> allocate(std::size_t bytes);
  ~SharedPictures();
  SharedPictures(const SharedPictures&) = delete;
  SharedPictures& operator=(const SharedPictures&) = delete;

  std::uint8_t* data() const { return data_; }

  // Lets the X server of `window` read the block as an image of width x height pixels, 4 bytes a
  // pixel in the order B, G, R, unused, rows one after the other. False, and nothing shared, where
  // it cannot (not X11, no MIT-SHM, a remote server, another pixel layout). With `to_scale`, also
  // readies the server to paint it blown up (scales()), which costs round trips that an unscaled
  // window's first paint need not wait for.
  bool attach(SDL_Window* window, int width, int height, bool to_scale);
  bool attached() const { return attached_; }
  // Has the server make these copies from the block to the window, each moved by (dx, dy), one
  // request a copy; nothing waits for the server, since tiles never change once in the block.
  void put(const TileCopy* copies, std::size_t count, int dx, int dy);
  // Whether the server can also paint the block blown up `factor` times, each pixel a block of
  // factor x factor: a whole factor that its fixed-point arithmetic scales exactly (2 or 4).
  bool scales(int factor) const;
  // Like put, each copy blown up `factor` times to window (dx + to_x * factor, dy + to_y * factor).
  void put_scaled(const TileCopy* copies, std::size_t count, int factor, int dx, int dy);
  // Has the server fill `r` of the window with `rgb` (0xRRGGBB); sent with the next put or flush.
  void fill(const PixelRect& r, std::uint32_t rgb);
  // Sends what is still buffered, without waiting for the server.
  void flush();
  // Gives the server's view back; to be called while the display is still open.
  void detach();

 private:
  struct Server;
  SharedPictures() = default;
  std::unique_ptr<Server> x_;
  int id_ = -1;
  std::uint8_t* data_ = nullptr;
  bool attached_ = false;
};

}  // namespace zintara::window
