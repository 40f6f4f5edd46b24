// Writing a picture as a stream in the program's stored form (baseline JFIF with a geometry-only Exif
// segment, standard tables at quality 75, 2x2 luma sampling). Owns only the encoding step;
// does not own reading picture files, rendering, or where streams are kept.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace zintara::pictures::art {

inline constexpr int stored_quality = 75;
inline constexpr int stored_density_dpi = 96;

// Thrown for unusable input (size mismatch, dimensions outside 1..65500) or a failure inside libjpeg.
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encodes `rgb` (width * height pixels, three bytes R, G, B each, rows top to bottom, no padding)
// and returns the whole stream, SOI to EOI. Throws EncodeError.
std::vector<std::uint8_t> encode_stored(std::span<const std::uint8_t> rgb, int width, int height);

}  // namespace zintara::pictures::art
