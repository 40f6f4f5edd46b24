// SDL asks the X server for each atom it uses with a request of its own as it starts, about 40 of
// them, and waits for each answer in turn: on a remote display that is 40 round trips, and even
// on a local one each costs a wake-up of the server. Xlib keeps the atoms it has been told, so a
// display that gets them all in one request as it opens spares SDL every one of those waits. An
// SDL that loads Xlib by itself never reaches this, and nothing changes. The names are those SDL
// 2.26 asks for and those this folder uses; one no longer asked for costs only its share of the
// one request.
#include <dlfcn.h>

#include <array>
#include <vector>

#include "window/x11/late_wakeups.h"
#include "window/x11/x11_window.h"
#include "window/x11/xlib.h"

namespace zintara::window {
namespace {

constexpr std::array atom_names{
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FOCUSED", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON",
    "_NET_WM_PING", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
    "_SDL_WAKEUP", "UTF8_STRING", "PRIMARY", "XdndEnter", "XdndPosition", "XdndStatus", "XdndTypeList",
    "XdndActionCopy", "XdndDrop", "XdndFinished", "XdndSelection", "XKLAVIER_STATE", "_NET_SUPPORTING_WM_CHECK",
    "EDID", "_NET_WM_WINDOW_TYPE_NORMAL", "STRING", "XdndAware", "_NET_WORKAREA", "_NET_REQUEST_FRAME_EXTENTS"};
}  // namespace

std::span<const char* const> atoms_asked_at_open() { return atom_names; }

}  // namespace zintara::window

// The program's own XOpenDisplay, which SDL's calls reach before Xlib's: Xlib's, then the one
// request; the first display opened also puts in the program's error handler, under SDL's. The
// program is linked so that this is always in it (window/CMakeLists.txt).
extern "C" Display* XOpenDisplay(const char* name) {
  using Open = Display* (*)(const char*);
  static const auto xlib_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  if (xlib_open == nullptr) return nullptr;
  Display* display = xlib_open(name);
  if (display != nullptr) zintara::window::x11::let_late_wakeups_pass();
  const auto intern = zintara::window::x11::xlib().intern_atoms;
  if (display == nullptr || intern == nullptr) return display;
  const std::span<const char* const> names = zintara::window::atoms_asked_at_open();
  std::vector<Atom> atoms(names.size());
  intern(display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, atoms.data());
  return display;
}
