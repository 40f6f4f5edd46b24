/*
 * Builds one table of function pointers, looked up by name through SDL's loader in libX11, libXext
 * and libXrender; any library or symbol that is not found leaves its entries null. xlib() keeps
 * the table in a function-local static, so the first call loads it and every later call gets the
 * same one. Thread-safe static initialisation in C++ lets any thread make that first call.
 * can_share and can_scale tell callers whether whole groups of entries are present, and single
 * callers check each pointer they use.
 */
#include "window/x11/xlib.h"

#include <SDL.h>

#include <type_traits>

namespace zintara::window::x11 {
namespace {

Xlib load() {
  // SDL loaded the first two already (and the third, where it uses it); asking for them again
  // only finds the loaded ones.
  void* x11 = SDL_LoadObject("libX11.so.6");
  void* xext = SDL_LoadObject("libXext.so.6");
  void* xrender = SDL_LoadObject("libXrender.so.1");
  // The field's own type, taken through decltype, decides the cast, so each entry gets the
  // signature declared in the header. A library that failed to load gives null for every function
  // it would have supplied.
  auto get = [](void* lib, const char* name, auto& to) {
    to = lib == nullptr ? nullptr : reinterpret_cast<std::remove_reference_t<decltype(to)>>(SDL_LoadFunction(lib, name));
  };
  Xlib x;
  get(x11, "XSetIOErrorHandler", x.set_io_error_handler);
  get(x11, "XSetErrorHandler", x.set_error_handler);
  get(x11, "XGetWindowAttributes", x.get_window_attributes);
  get(x11, "XSelectInput", x.select_input);
  get(x11, "XOpenDisplay", x.open_display);
  get(x11, "XCloseDisplay", x.close_display);
  get(x11, "XMapRaised", x.map_raised);
  get(x11, "XSync", x.sync);
  get(x11, "XFlush", x.flush);
  get(x11, "XResourceManagerString", x.resource_manager_string);
  get(x11, "XInternAtom", x.intern_atom);
  get(x11, "XInternAtoms", x.intern_atoms);
  get(x11, "XGetWindowProperty", x.get_window_property);
  get(x11, "XSendEvent", x.send_event);
  get(x11, "XGetWMNormalHints", x.get_wm_normal_hints);
  get(x11, "XSetWMNormalHints", x.set_wm_normal_hints);
  get(x11, "XFree", x.free);
  get(x11, "XCreateGC", x.create_gc);
  get(x11, "XFreeGC", x.free_gc);
  get(x11, "XSetForeground", x.set_foreground);
  get(x11, "XFillRectangle", x.fill_rectangle);
  get(x11, "XFreePixmap", x.free_pixmap);
  get(xext, "XShmQueryExtension", x.shm_query_extension);
  get(xext, "XShmAttach", x.shm_attach);
  get(xext, "XShmDetach", x.shm_detach);
  get(xext, "XShmCreateImage", x.shm_create_image);
  get(xext, "XShmPutImage", x.shm_put_image);
  get(xext, "XShmQueryVersion", x.shm_query_version);
  get(xext, "XShmPixmapFormat", x.shm_pixmap_format);
  get(xext, "XShmCreatePixmap", x.shm_create_pixmap);
  get(xrender, "XRenderQueryExtension", x.render_query_extension);
  get(xrender, "XRenderFindVisualFormat", x.render_find_visual_format);
  get(xrender, "XRenderCreatePicture", x.render_create_picture);
  get(xrender, "XRenderFreePicture", x.render_free_picture);
  get(xrender, "XRenderSetPictureTransform", x.render_set_picture_transform);
  get(xrender, "XRenderSetPictureFilter", x.render_set_picture_filter);
  get(xrender, "XRenderComposite", x.render_composite);
  SDL_ClearError();  // a missing library or function only means doing without what needs it
  return x;
}

}  // namespace

// Painting from shared memory needs the MIT-SHM calls and a GC to fill with, flush and sync, and
// an error handler. It also needs the window's attributes.
bool Xlib::can_share() const {
  return shm_query_extension != nullptr && shm_attach != nullptr && shm_detach != nullptr &&
         shm_create_image != nullptr && shm_put_image != nullptr && get_window_attributes != nullptr &&
         create_gc != nullptr && free_gc != nullptr && set_foreground != nullptr && fill_rectangle != nullptr &&
         flush != nullptr && sync != nullptr && set_error_handler != nullptr;
}

// This includes can_share, so scaling is never reported without sharing.
bool Xlib::can_scale() const {
  return can_share() && free_pixmap != nullptr && shm_query_version != nullptr && shm_pixmap_format != nullptr &&
         shm_create_pixmap != nullptr && render_query_extension != nullptr && render_find_visual_format != nullptr &&
         render_create_picture != nullptr && render_free_picture != nullptr &&
         render_set_picture_transform != nullptr && render_set_picture_filter != nullptr && render_composite != nullptr;
}

const Xlib& xlib() {
  // Loaded once, on the first call; every caller afterwards reads the same table and never reloads
  // it.
  static const Xlib table = load();
  return table;
}

}  // namespace zintara::window::x11
