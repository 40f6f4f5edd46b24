// The window manager's matters: the desktop's scale, the frame, placement and full screen.
#include <SDL_syswm.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "window/x11/x11_state.h"

namespace zintara::window {

// Reads at most `count` 32-bit units from offset 0 and does not delete the property. A missing
// Xlib function, a failed request, another type or another format all give an empty vector, so
// callers treat a wrong-shaped property as absent. Data Xlib returns is freed even when the type
// check rejects it.
std::vector<long> X11Window::State::property(::Window of, const char* name, Atom type, long count) const {
  std::vector<long> items;
  const x11::Xlib& x = x11::xlib();
  if (x.intern_atom == nullptr || x.get_window_property == nullptr || x.free == nullptr) return items;
  Atom got_type = 0;
  int format = 0;
  unsigned long got = 0, after = 0;
  unsigned char* data = nullptr;
  if (x.get_window_property(display, of, x.intern_atom(display, name, False), 0, count, False, type, &got_type,
                            &format, &got, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs.
    if (got_type == type && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + got);
    }
    x.free(data);
  }
  return items;
}

// GDK_SCALE wins when gdk_scale accepts it. Otherwise Xft.dpi is divided by standard_dpi: if that
// is 96, an Xft.dpi of 144 gives 1.5.
std::optional<double> X11Window::desktop_scale() const {
  if (auto factor = gdk_scale(std::getenv("GDK_SCALE"))) return *factor;
  // The resources as the server had them when SDL connected; no round trip.
  const x11::Xlib& x = x11::xlib();
  const char* resources = x.resource_manager_string != nullptr ? x.resource_manager_string(s_->display) : nullptr;
  if (resources == nullptr) return std::nullopt;
  if (auto dpi = xft_dpi(resources)) return *dpi / standard_dpi;
  return std::nullopt;
}

bool X11Window::window_manager_running() const {
  // The root's property names the window manager's check window; an absent property and a zero id
  // both count as none.
  const std::vector<long> check = s_->property(DefaultRootWindow(s_->display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  return !check.empty() && check[0] != 0;
}

std::optional<Frame> X11Window::frame_extents(int wait_ms) {
  // No window manager is a definite answer, no frame, unlike nullopt, which means no answer came
  // in time.
  if (!window_manager_running()) return Frame{};
  const x11::Xlib& x = x11::xlib();
  if (x.send_event == nullptr || x.intern_atom == nullptr || x.flush == nullptr) return std::nullopt;
  XEvent ask{};
  ask.xclient.type = ClientMessage;
  ask.xclient.window = s_->window;
  ask.xclient.message_type = x.intern_atom(s_->display, "_NET_REQUEST_FRAME_EXTENTS", False);
  ask.xclient.format = 32;
  // Sent to the root with the substructure masks, so the client message reaches the window
  // manager; it names our window, so the extents are set on it.
  x.send_event(s_->display, DefaultRootWindow(s_->display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ask);
  x.flush(s_->display);
  // The answer is a property on the window; looking for it costs a round trip a millisecond.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // This is a do-while, so even a wait_ms of zero or less looks for the property once.
  do {
    const std::vector<long> e = s_->property(s_->window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (e.size() == 4) {
      // The items come in the order left, right, top, bottom and are passed on in that order.
      return Frame{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]), static_cast<int>(e[3])};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

void X11Window::let_window_manager_place() {
  const x11::Xlib& x = x11::xlib();
  if (x.get_wm_normal_hints == nullptr || x.set_wm_normal_hints == nullptr) return;
  XSizeHints hints{};
  long supplied = 0;
  // If the hints cannot be read, nothing is written: setting a zeroed struct would drop the size
  // hints SDL set.
  if (x.get_wm_normal_hints(s_->display, s_->window, &hints, &supplied) == 0) return;
  hints.flags &= ~(USPosition | PPosition);
  x.set_wm_normal_hints(s_->display, s_->window, &hints);
}

// Full screen, or maximised both ways, counts as enlarged; maximised in one direction alone does
// not. Up to 32 state atoms are read.
void X11Window::follow_window_state(const SDL_SysWMmsg* msg) {
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = msg->msg.x11.event;
  const x11::Xlib& x = x11::xlib();
  if (e.type != PropertyNotify || e.xproperty.window != s_->window || x.intern_atom == nullptr ||
      x.get_wm_normal_hints == nullptr || x.set_wm_normal_hints == nullptr ||
      e.xproperty.atom != x.intern_atom(s_->display, "_NET_WM_STATE", False)) {
    return;
  }
  const Atom full = x.intern_atom(s_->display, "_NET_WM_STATE_FULLSCREEN", False);
  const Atom tall = x.intern_atom(s_->display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom wide = x.intern_atom(s_->display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  bool is_full = false, is_tall = false, is_wide = false;
  for (long atom : s_->property(s_->window, "_NET_WM_STATE", XA_ATOM, 32)) {
    is_full = is_full || static_cast<Atom>(atom) == full;
    is_tall = is_tall || static_cast<Atom>(atom) == tall;
    is_wide = is_wide || static_cast<Atom>(atom) == wide;
  }
  const bool enlarged = is_full || (is_tall && is_wide);
  // Only a change acts, so repeated state events neither save the fixed size again nor restore it
  // twice.
  if (enlarged == s_->size_freed) return;
  XSizeHints hints{};
  long supplied = 0;
  if (x.get_wm_normal_hints(s_->display, s_->window, &hints, &supplied) == 0) return;
  // For example, with hints held at 800x600, entering full screen saves 800x600 and drops only the
  // maximum. Leaving sets minimum and maximum back to 800x600 and sets both flags.
  if (enlarged) {
    s_->fixed_w = hints.min_width;
    s_->fixed_h = hints.min_height;
    hints.flags &= ~PMaxSize;
  } else {
    hints.min_width = hints.max_width = s_->fixed_w;
    hints.min_height = hints.max_height = s_->fixed_h;
    hints.flags |= PMinSize | PMaxSize;
  }
  x.set_wm_normal_hints(s_->display, s_->window, &hints);
  if (x.flush != nullptr) x.flush(s_->display);
  // This is recorded only after the hints were written. If they could not be read, the flag stays,
  // and the next state event tries again.
  s_->size_freed = enlarged;
}

}  // namespace zintara::window
