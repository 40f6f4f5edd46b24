// Writes the 19 built-in pictures as the desktop program decodes them, slot after slot, four bytes
// a pixel (red, green, blue, padding), to the file named on the command line. The browser tests
// compare the page's screen with these; they are made at test time and never stored.
#include <cstdio>
#include <vector>

#include "pictures/pictures.h"

namespace pictures = zintara::pictures;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  constexpr int pitch = pictures::width_px * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * pictures::height_px);
  for (const pictures::Stream& stream : pictures::stored_streams()) {
    std::string why;
    const pictures::DecodeError error = pictures::decode(stream, pictures::PixelLayout::rgbx, pixels.data(), pitch, &why);
    if (error != pictures::DecodeError::none) {
      std::fprintf(stderr, "%s\n", pictures::describe(stream, error, why).c_str());
      return 1;
    }
    if (std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size()) {
      std::perror(argv[1]);
      return 1;
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
