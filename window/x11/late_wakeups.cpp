#include "window/x11/late_wakeups.h"

#include <X11/Xproto.h>

#include <mutex>

#include "window/x11/xlib.h"

namespace zintara::window::x11 {
namespace {

XErrorHandler handed_on = nullptr;  // set once, before any error can reach the handler below

int on_x_error(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return handed_on == nullptr ? 0 : handed_on(display, e);
}

}  // namespace

void let_late_wakeups_pass() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (xlib().set_error_handler != nullptr) handed_on = xlib().set_error_handler(on_x_error);
  });
}

}  // namespace zintara::window::x11
