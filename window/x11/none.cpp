// Where SDL has no X11: the X11 window does nothing beyond SDL, and no block of pictures is ever shared.
#include "window/x11/shared_pictures.h"
#include "window/x11/show_guard.h"
#include "window/x11/x11_window.h"

namespace zintara::window {

struct X11Window::State {};
void X11Window::prepare_environment() {}
std::unique_ptr<X11Window> X11Window::attach(SDL_Window*) { return nullptr; }
X11Window::X11Window(std::unique_ptr<State> state) : s_(std::move(state)) {}
X11Window::~X11Window() = default;
void X11Window::round_trip() {}
std::optional<std::uint32_t> X11Window::press_time(const SDL_SysWMmsg*) { return std::nullopt; }
std::optional<double> X11Window::desktop_scale() const { return std::nullopt; }
bool X11Window::window_manager_running() const { return false; }
std::optional<Frame> X11Window::frame_extents(int) { return std::nullopt; }
void X11Window::let_window_manager_place() {}
void X11Window::follow_window_state(const SDL_SysWMmsg*) {}

std::span<const char* const> atoms_asked_at_open() { return {}; }

struct SharedPictures::Server {};
std::unique_ptr<SharedPictures> SharedPictures::allocate(std::size_t) { return nullptr; }
SharedPictures::~SharedPictures() = default;
bool SharedPictures::attach(SDL_Window*, int, int, bool) { return false; }
void SharedPictures::put(const TileCopy*, std::size_t, int, int) {}
bool SharedPictures::scales(int) const { return false; }
void SharedPictures::put_scaled(const TileCopy*, std::size_t, int, int, int) {}
void SharedPictures::fill(const PixelRect&, std::uint32_t) {}
void SharedPictures::flush() {}
void SharedPictures::detach() {}

// Showing the window waits on no window manager there, so there is nothing to guard.
struct ShowGuard::Watch {};
ShowGuard::ShowGuard(SDL_Window*) {}
ShowGuard::~ShowGuard() = default;

}  // namespace zintara::window
