// The picture set: the nineteen JPEG streams built into the program, and their decoding.
// Owns: the read-only stream bytes (static storage, never freed) and the decode step.
// Does not own: decoded pixels (the caller's buffer), showing pictures, or the slot table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zintara::pictures {

inline constexpr int width_px = 900;
inline constexpr int height_px = 600;
inline constexpr int count = 19;       // slots 0..17 are the cycle, 18 the title picture
inline constexpr int frame_count = 18;
inline constexpr int title_slot = 18;

// One built-in stream; `name` is the file it was built from ("frame00.jpg" .. "title.jpg").
struct Stream {
  const std::uint8_t* data;
  std::size_t size;
  std::string_view name;
};

// The built-in streams, indexed by slot. Static storage for the whole run.
std::span<const Stream, count> stored_streams();

// Byte order of a decoded pixel in memory, four bytes a pixel; x is ignored padding set opaque.
enum class PixelLayout { bgrx, rgbx, xrgb, xbgr };

enum class DecodeError {
  none,
  not_jpeg,       // the header cannot be read as a JPEG stream
  wrong_size,     // decodes, but not to 900 x 600
  corrupt_data,   // the coded data is damaged or cut short
};

// Decodes `stream` into `out` (at least height_px rows of `pitch_bytes`, pitch_bytes >= 4 * width_px).
// Writes nothing past the picture's rows; on error the buffer's contents are unspecified.
// `why` (optional) receives the decoder's own words on failure.
DecodeError decode(const Stream& stream, PixelLayout layout, std::uint8_t* out, int pitch_bytes,
                   std::string* why = nullptr);

// A one-line message naming the picture and the fault, for the user.
std::string describe(const Stream& stream, DecodeError error, std::string_view why);

}  // namespace zintara::pictures
