#include "window/core/icon_pixels.h"

#include <array>

namespace zintara::window {
namespace {

constexpr int side_px = 32;

// The 32 x 32, 16-colour image of the program's icon group, made from its pixel map in packaging/icon.
constexpr std::array<std::uint32_t, side_px * side_px> pixels = {
#include "packaging/icon/window_icon_argb.inc"
};

}  // namespace

IconImage window_icon() { return {side_px, side_px, pixels.data()}; }

}  // namespace zintara::window
