// The program's units of time and its exit statuses, for the loop and for every platform.
// Owns nothing.
#pragma once

#include <cstdint>

namespace zintara::anim {

// The real length of one count, the unit of every pause.
inline constexpr std::int64_t count_ns = 100;
inline constexpr std::int64_t counts_per_s = 1'000'000'000 / count_ns;
inline constexpr std::int64_t counts_per_ms = counts_per_s / 1000;

// A quit (Esc, a double click, the window closed) ends with this status.
inline constexpr int exit_status_quit = 0;
// Every error stop, at start-up or later (a damaged picture, no display, the display lost).
inline constexpr int exit_status_error = 1;

}  // namespace zintara::anim
