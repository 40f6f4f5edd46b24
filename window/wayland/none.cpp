// Where SDL has no Wayland: no window is ever on Wayland.
#include "window/wayland/wayland_window.h"

namespace zintara::window {

struct WaylandWindow::State {};

// Adds no flag to the window's creation flags.
std::uint32_t WaylandWindow::spare_gl_flags() { return 0; }
// Gives no WaylandWindow for any SDL window, so callers go on without a picture subsurface.
std::unique_ptr<WaylandWindow> WaylandWindow::attach(SDL_Window*) { return nullptr; }
WaylandWindow::WaylandWindow(std::unique_ptr<State> state) : s_(std::move(state)) {}
WaylandWindow::~WaylandWindow() = default;
// Scale 1: a pixel is one surface unit.
int WaylandWindow::scale() const { return 1; }
bool WaylandWindow::scale_changed() { return false; }
void WaylandWindow::paint_surround(const std::vector<Fill>&, Size, const PixelRect&) {}
// Always no, and unlike the Wayland build it marks no paint as held back.
bool WaylandWindow::can_paint() { return false; }
// A default, empty Buffer: nothing to paint into.
WaylandWindow::Buffer WaylandWindow::next_buffer() { return {}; }
void WaylandWindow::commit(const void*, std::span<const PixelRect>) {}
bool WaylandWindow::lost() const { return false; }
const char* WaylandWindow::display_name() const { return ""; }

}  // namespace zintara::window
