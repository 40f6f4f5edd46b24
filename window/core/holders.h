// The holders Image1 .. Image19 as every platform numbers them. Owns nothing.
#pragma once

#include <cstddef>
#include <string>

#include "anim/window_port.h"

namespace zintara::window {

// The index (0 .. 18) of holder Image<holder>; any other number is an error stop.
inline std::size_t holder_index(int holder) {
  if (holder < 1 || holder > anim::holder_count) {
    throw anim::ErrorStop("no picture holder Image" + std::to_string(holder));
  }
  return static_cast<std::size_t>(holder - 1);
}

}  // namespace zintara::window
