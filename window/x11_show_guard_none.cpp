// Where SDL has no X11: showing the window waits on no window manager, so there is nothing to guard.
#include "window/x11_show_guard.h"

namespace zintara::window {

struct ShowGuard::Watch {};
ShowGuard::ShowGuard(SDL_Window*) {}
ShowGuard::~ShowGuard() = default;

}  // namespace zintara::window
