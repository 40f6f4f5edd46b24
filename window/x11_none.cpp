// Where SDL has no X11: the X11 extras do nothing, and no block of pictures is ever shared.
#include "window/x11_extras.h"
#include "window/x11_shared_pictures.h"

namespace zintara::window {

struct X11Extras::State {};
void X11Extras::prepare_environment() {}
// Null is what the header promises where the window is not on X11, so callers keep working without
// the extras.
std::unique_ptr<X11Extras> X11Extras::attach(SDL_Window*) { return nullptr; }
X11Extras::X11Extras(std::unique_ptr<State> state) : s_(std::move(state)) {}
X11Extras::~X11Extras() = default;
void X11Extras::round_trip() {}
std::optional<std::uint32_t> X11Extras::press_time(const SDL_SysWMmsg*) { return std::nullopt; }
// With no X11, there is no desktop scale, no window manager and no frame extents to report.
std::optional<double> X11Extras::desktop_scale() const { return std::nullopt; }
bool X11Extras::window_manager_running() const { return false; }
std::optional<Frame> X11Extras::frame_extents(int) { return std::nullopt; }
void X11Extras::let_window_manager_place() {}
void X11Extras::follow_window_state(const SDL_SysWMmsg*) {}

// The list of atom names asked for at open is empty.
std::span<const char* const> atoms_asked_at_open() { return {}; }

struct SharedPictures::Xlib {};
// No block is ever allocated, so the shared-picture path is never taken.
std::unique_ptr<SharedPictures> SharedPictures::allocate(std::size_t) { return nullptr; }
SharedPictures::~SharedPictures() = default;
// False means painting the plain way, as when the X11 attach fails.
bool SharedPictures::attach(SDL_Window*, int, int, int, std::size_t) { return false; }
void SharedPictures::put(int, const PixelRect*, std::size_t, int, int) {}
void SharedPictures::fill(const PixelRect&, std::uint32_t) {}
void SharedPictures::flush() {}
void SharedPictures::detach() {}

}  // namespace zintara::window
