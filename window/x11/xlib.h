// The Xlib, MIT-SHM and RENDER functions the X11 folder calls, in one table, taken from the libraries SDL
// has loaded already: linking them would make them a build requirement where SDL alone suffices.
// Only files in window/x11/ include this header; Xlib's macros (Bool, Status, True) stay here.
// Owns nothing: the libraries are SDL's, and stay loaded for the whole run.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

namespace zintara::window::x11 {

struct Xlib {
  // libX11; any of them may be missing from an odd build, and each caller checks what it uses.
  XIOErrorHandler (*set_io_error_handler)(XIOErrorHandler) = nullptr;
  XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
  Status (*get_window_attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  int (*select_input)(Display*, ::Window, long) = nullptr;
  Display* (*open_display)(const char*) = nullptr;  // Xlib's own, not the program's (atoms_at_open.cpp)
  int (*close_display)(Display*) = nullptr;
  int (*map_raised)(Display*, ::Window) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  int (*flush)(Display*) = nullptr;
  char* (*resource_manager_string)(Display*) = nullptr;
  Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
  Status (*intern_atoms)(Display*, char**, int, Bool, Atom*) = nullptr;
  int (*get_window_property)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**) = nullptr;
  Status (*send_event)(Display*, ::Window, Bool, long, XEvent*) = nullptr;
  Status (*get_wm_normal_hints)(Display*, ::Window, XSizeHints*, long*) = nullptr;
  void (*set_wm_normal_hints)(Display*, ::Window, XSizeHints*) = nullptr;
  int (*free)(void*) = nullptr;
  GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*free_gc)(Display*, GC) = nullptr;
  int (*set_foreground)(Display*, GC, unsigned long) = nullptr;
  int (*fill_rectangle)(Display*, Drawable, GC, int, int, unsigned, unsigned) = nullptr;
  int (*free_pixmap)(Display*, Pixmap) = nullptr;
  // libXext's shared memory.
  Bool (*shm_query_extension)(Display*) = nullptr;
  Bool (*shm_attach)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*shm_detach)(Display*, XShmSegmentInfo*) = nullptr;
  XImage* (*shm_create_image)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned, unsigned) = nullptr;
  Bool (*shm_put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool) = nullptr;
  Bool (*shm_query_version)(Display*, int*, int*, Bool*) = nullptr;
  int (*shm_pixmap_format)(Display*) = nullptr;
  Pixmap (*shm_create_pixmap)(Display*, Drawable, char*, XShmSegmentInfo*, unsigned, unsigned, unsigned) = nullptr;
  // libXrender, for painting the shared pictures scaled.
  Bool (*render_query_extension)(Display*, int*, int*) = nullptr;
  XRenderPictFormat* (*render_find_visual_format)(Display*, const Visual*) = nullptr;
  ::Picture (*render_create_picture)(Display*, Drawable, const XRenderPictFormat*, unsigned long,
                                     const XRenderPictureAttributes*) = nullptr;
  void (*render_free_picture)(Display*, ::Picture) = nullptr;
  void (*render_set_picture_transform)(Display*, ::Picture, XTransform*) = nullptr;
  void (*render_set_picture_filter)(Display*, ::Picture, const char*, XFixed*, int) = nullptr;
  void (*render_composite)(Display*, int, ::Picture, ::Picture, ::Picture, int, int, int, int, int, int, unsigned,
                           unsigned) = nullptr;

  // Whether everything painting from shared memory needs is there.
  bool can_share() const;
  // Whether everything painting it scaled needs is there besides.
  bool can_scale() const;
};

// The table, loaded on the first call; safe from any thread.
const Xlib& xlib();

}  // namespace zintara::window::x11
