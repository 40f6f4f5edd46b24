#include "window/x11_shared_pictures.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <vector>

namespace zintara::window {
namespace {

// Set by the error handler while the server is asked to attach; the only X error expected here.
bool attach_failed = false;
int note_attach_error(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// Frees the images but not their pixels, which are the block's.
void forget(std::vector<XImage*>& images) {
  for (XImage* image : images) {
    image->data = nullptr;
    XDestroyImage(image);
  }
  images.clear();
}

}  // namespace

// The Xlib and MIT-SHM calls used, from the libraries SDL has loaded already: linking them here
// would make them a build requirement where SDL alone suffices.
struct SharedPictures::Xlib {
  Bool (*query)(Display*) = nullptr;
  Bool (*attach)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*detach)(Display*, XShmSegmentInfo*) = nullptr;
  XImage* (*create_image)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned, unsigned) = nullptr;
  Bool (*put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool) = nullptr;
  Status (*attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*free_gc)(Display*, GC) = nullptr;
  int (*set_foreground)(Display*, GC, unsigned long) = nullptr;
  int (*fill_rectangle)(Display*, Drawable, GC, int, int, unsigned, unsigned) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;

  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XShmSegmentInfo segment{};
  std::vector<XImage*> images;

  bool load() {
    void* x11 = SDL_LoadObject("libX11.so.6");
    void* xext = SDL_LoadObject("libXext.so.6");
    auto get = [](void* lib, const char* name, auto& to) {
      to = lib == nullptr ? nullptr : reinterpret_cast<std::remove_reference_t<decltype(to)>>(SDL_LoadFunction(lib, name));
      return to != nullptr;
    };
    const bool all = get(xext, "XShmQueryExtension", query) && get(xext, "XShmAttach", attach) &&
                     get(xext, "XShmDetach", detach) && get(xext, "XShmCreateImage", create_image) &&
                     get(xext, "XShmPutImage", put_image) && get(x11, "XGetWindowAttributes", attributes) &&
                     get(x11, "XCreateGC", create_gc) && get(x11, "XFreeGC", free_gc) &&
                     get(x11, "XSetForeground", set_foreground) && get(x11, "XFillRectangle", fill_rectangle) &&
                     get(x11, "XFlush", flush) &&
                     get(x11, "XSync", sync) && get(x11, "XSetErrorHandler", set_error_handler);
    SDL_ClearError();  // a missing library or symbol only means painting the plain way
    return all;
  }
};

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

bool SharedPictures::attach(SDL_Window* sdl_window, int width, int height, int count, std::size_t picture_bytes) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl_window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_ClearError();
    return false;
  }
  Display* display = info.info.x11.display;
  const ::Window window = info.info.x11.window;
  auto x = std::make_unique<Xlib>();
  if (!x->load() || !x->query(display)) return false;
  XWindowAttributes a{};
  if (x->attributes(display, window, &a) == 0 || a.visual == nullptr) return false;
  // The pictures are decoded as B, G, R, unused: the usual 24-bit visual in 32-bit pixels.
  if (a.depth != 24 || a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
      a.visual->blue_mask != 0xFF) {
    return false;
  }
  x->display = display;
  x->window = window;
  x->segment.shmid = id_;
  x->segment.shmaddr = reinterpret_cast<char*>(data_);
  x->segment.readOnly = True;
  bool laid_out_as_decoded = true;
  for (int i = 0; i < count && laid_out_as_decoded; ++i) {
    XImage* image = x->create_image(display, a.visual, static_cast<unsigned>(a.depth), ZPixmap,
                                    reinterpret_cast<char*>(data_ + static_cast<std::size_t>(i) * picture_bytes),
                                    &x->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image != nullptr) x->images.push_back(image);
    laid_out_as_decoded = image != nullptr && image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                          image->bytes_per_line == width * 4;
  }
  if (!laid_out_as_decoded) {
    forget(x->images);
    return false;
  }
  // The server says only asynchronously whether it could attach (not for a remote client, say).
  x->sync(display, False);
  attach_failed = false;
  const XErrorHandler previous = x->set_error_handler(note_attach_error);
  const bool asked = x->attach(display, &x->segment) != 0;
  x->sync(display, False);
  x->set_error_handler(previous);
  if (!asked || attach_failed) {
    forget(x->images);
    return false;
  }
  x->gc = x->create_gc(display, window, 0, nullptr);
  if (x->gc == nullptr) {
    x->detach(display, &x->segment);
    x->sync(display, False);
    forget(x->images);
    return false;
  }
  x_ = std::move(x);
  attached_ = true;
  return true;
}

void SharedPictures::put(int index, const PixelRect* rects, std::size_t count, int dx, int dy) {
  XImage* image = x_->images[static_cast<std::size_t>(index)];
  for (std::size_t i = 0; i < count; ++i) {
    const PixelRect& r = rects[i];
    x_->put_image(x_->display, x_->window, x_->gc, image, r.x, r.y, r.x + dx, r.y + dy, static_cast<unsigned>(r.w),
                  static_cast<unsigned>(r.h), False);
  }
  x_->flush(x_->display);
}

void SharedPictures::fill(const PixelRect& r, std::uint32_t rgb) {
  if (r.w <= 0 || r.h <= 0) return;
  // The visual was checked at attaching: its pixel values are 0xRRGGBB.
  x_->set_foreground(x_->display, x_->gc, rgb);
  x_->fill_rectangle(x_->display, x_->window, x_->gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

void SharedPictures::flush() { x_->flush(x_->display); }

void SharedPictures::detach() {
  if (!attached_) return;
  x_->free_gc(x_->display, x_->gc);
  x_->detach(x_->display, &x_->segment);
  x_->sync(x_->display, False);
  forget(x_->images);
  attached_ = false;
}

}  // namespace zintara::window
