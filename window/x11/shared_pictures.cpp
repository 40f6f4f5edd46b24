#include "window/x11/shared_pictures.h"

#include <SDL_syswm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "window/x11/xlib.h"

namespace zintara::window {
namespace {

// Set by the error handler while the server is asked to attach or to lay a pixmap over the block;
// the only X errors expected here.
bool attach_failed = false;
int note_attach_error(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// Frees the image but not its pixels, which are the block's.
void forget(XImage*& image) {
  if (image == nullptr) return;
  image->data = nullptr;
  XDestroyImage(image);
  image = nullptr;
}

}  // namespace

// The server's side of the block: its segment, the image over it, and the GC paints go through.
struct SharedPictures::Server {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  // For painting scaled, where the server has RENDER and shared pixmaps: a pixmap over the block,
  // the pictures RENDER reads it and paints the window through, and the factor its transform is for.
  Pixmap pixmap = 0;
  ::Picture from = 0, to = 0;
  int factor = 1;
  // Lays the pixmap and the pictures over the block; nothing, where the server cannot.
  void prepare_scaling(Visual* visual, int width, int height, int depth);
  void free_scaling();
};

void SharedPictures::Server::prepare_scaling(Visual* visual, int width, int height, int depth) {
  const x11::Xlib& x = x11::xlib();
  int major = 0, minor = 0, event_base = 0, error_base = 0;
  Bool pixmaps = False;
  if (!x.can_scale() || !x.shm_query_version(display, &major, &minor, &pixmaps) || !pixmaps ||
      x.shm_pixmap_format(display) != ZPixmap || !x.render_query_extension(display, &event_base, &error_base)) {
    return;
  }
  const XRenderPictFormat* format = x.render_find_visual_format(display, visual);
  if (format == nullptr) return;
  attach_failed = false;
  const XErrorHandler previous = x.set_error_handler(note_attach_error);
  pixmap = x.shm_create_pixmap(display, window, segment.shmaddr, &segment, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), static_cast<unsigned>(depth));
  from = x.render_create_picture(display, pixmap, format, 0, nullptr);
  to = x.render_create_picture(display, window, format, 0, nullptr);
  // Each window pixel takes the one block pixel its centre falls on: whole factors copy exactly.
  x.render_set_picture_filter(display, from, FilterNearest, nullptr, 0);
  x.sync(display, False);
  x.set_error_handler(previous);
  if (attach_failed) free_scaling();
}

void SharedPictures::Server::free_scaling() {
  if (pixmap == 0) return;
  const x11::Xlib& x = x11::xlib();
  attach_failed = false;
  const XErrorHandler previous = x.set_error_handler(note_attach_error);
  if (from != 0) x.render_free_picture(display, from);
  if (to != 0) x.render_free_picture(display, to);
  x.free_pixmap(display, pixmap);
  x.sync(display, False);
  x.set_error_handler(previous);
  pixmap = from = to = 0;
}

std::unique_ptr<SharedPictures> SharedPictures::allocate(std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* at = shmat(id, nullptr, 0);
  // Marked for removal now: it lives while attached anywhere, and no crash can leave it behind.
  shmctl(id, IPC_RMID, nullptr);
  if (at == reinterpret_cast<void*>(-1)) return nullptr;
  std::unique_ptr<SharedPictures> block(new SharedPictures());
  block->id_ = id;
  block->data_ = static_cast<std::uint8_t*>(at);
  return block;
}

SharedPictures::~SharedPictures() {
  if (data_ != nullptr) shmdt(data_);
}

bool SharedPictures::attach(SDL_Window* sdl_window, int width, int height, bool to_scale) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl_window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_ClearError();
    return false;
  }
  Display* display = info.info.x11.display;
  const ::Window window = info.info.x11.window;
  const x11::Xlib& x = x11::xlib();
  // Without any of it, paints go the plain way.
  if (!x.can_share() || !x.shm_query_extension(display)) return false;
  XWindowAttributes a{};
  if (x.get_window_attributes(display, window, &a) == 0 || a.visual == nullptr) return false;
  // The pictures are decoded as B, G, R, unused: the usual 24-bit visual in 32-bit pixels.
  if (a.depth != 24 || a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
      a.visual->blue_mask != 0xFF) {
    return false;
  }
  auto server = std::make_unique<Server>();
  server->display = display;
  server->window = window;
  server->segment.shmid = id_;
  server->segment.shmaddr = reinterpret_cast<char*>(data_);
  // Writable: the server lays pixmaps only over segments it may write to. Nothing ever draws to it.
  server->segment.readOnly = False;
  server->image = x.shm_create_image(display, a.visual, static_cast<unsigned>(a.depth), ZPixmap,
                                     reinterpret_cast<char*>(data_), &server->segment, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height));
  const bool laid_out_as_decoded = server->image != nullptr && server->image->bits_per_pixel == 32 &&
                                   server->image->byte_order == LSBFirst && server->image->bytes_per_line == width * 4;
  if (!laid_out_as_decoded) {
    forget(server->image);
    return false;
  }
  // The server says only asynchronously whether it could attach (not for a remote client, say).
  x.sync(display, False);
  attach_failed = false;
  const XErrorHandler previous = x.set_error_handler(note_attach_error);
  const bool asked = x.shm_attach(display, &server->segment) != 0;
  x.sync(display, False);
  x.set_error_handler(previous);
  if (!asked || attach_failed) {
    forget(server->image);
    return false;
  }
  server->gc = x.create_gc(display, window, 0, nullptr);
  if (server->gc == nullptr) {
    x.shm_detach(display, &server->segment);
    x.sync(display, False);
    forget(server->image);
    return false;
  }
  if (to_scale) server->prepare_scaling(a.visual, width, height, a.depth);
  x_ = std::move(server);
  attached_ = true;
  return true;
}

bool SharedPictures::scales(int factor) const {
  // RENDER's transforms are in 16.16 fixed point: 1 / factor is exact for a power of two.
  return attached_ && x_->pixmap != 0 && (factor == 2 || factor == 4);
}

void SharedPictures::put_scaled(const TileCopy* copies, std::size_t count, int factor, int dx, int dy) {
  const x11::Xlib& x = x11::xlib();
  if (factor != x_->factor) {
    constexpr XFixed one = 1 << 16;
    XTransform shrink{{{one / factor, 0, 0}, {0, one / factor, 0}, {0, 0, one}}};
    x.render_set_picture_transform(x_->display, x_->from, &shrink);
    x_->factor = factor;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const TileCopy& c = copies[i];
    x.render_composite(x_->display, PictOpSrc, x_->from, 0, x_->to, c.from.x * factor, c.from.y * factor, 0, 0,
                       dx + c.to_x * factor, dy + c.to_y * factor, static_cast<unsigned>(c.from.w * factor),
                       static_cast<unsigned>(c.from.h * factor));
  }
  x.flush(x_->display);
}

void SharedPictures::put(const TileCopy* copies, std::size_t count, int dx, int dy) {
  const x11::Xlib& x = x11::xlib();
  for (std::size_t i = 0; i < count; ++i) {
    const TileCopy& c = copies[i];
    x.shm_put_image(x_->display, x_->window, x_->gc, x_->image, c.from.x, c.from.y, c.to_x + dx, c.to_y + dy,
                    static_cast<unsigned>(c.from.w), static_cast<unsigned>(c.from.h), False);
  }
  x.flush(x_->display);
}

void SharedPictures::fill(const PixelRect& r, std::uint32_t rgb) {
  if (r.w <= 0 || r.h <= 0) return;
  const x11::Xlib& x = x11::xlib();
  // The visual was checked at attaching: its pixel values are 0xRRGGBB.
  x.set_foreground(x_->display, x_->gc, rgb);
  x.fill_rectangle(x_->display, x_->window, x_->gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

void SharedPictures::flush() { x11::xlib().flush(x_->display); }

void SharedPictures::detach() {
  if (!attached_) return;
  const x11::Xlib& x = x11::xlib();
  x_->free_scaling();
  x.free_gc(x_->display, x_->gc);
  x.shm_detach(x_->display, &x_->segment);
  x.sync(x_->display, False);
  forget(x_->image);
  attached_ = false;
}

}  // namespace zintara::window
