// libFuzzer target: any bytes as a picture stream. Decoding must succeed or name an error whose
// message names the picture; never crash. The sanitizers watch this program's own code (the
// system's libjpeg-turbo is not instrumented, so a stray access inside it shows only as a crash).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace pictures = zintara::pictures;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int pitch_bytes = 4 * pictures::width_px;
  // Exactly the picture's rows, so a write past them is caught.
  static std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch_bytes) * pictures::height_px);
  const pictures::Stream stream{data, size, "fuzz.jpg"};
  std::string why;
  const pictures::DecodeError error =
      pictures::decode(stream, pictures::PixelLayout::bgrx, pixels.data(), pitch_bytes, &why);
  if (error != pictures::DecodeError::none &&
      pictures::describe(stream, error, why).find("fuzz.jpg") == std::string::npos) {
    std::fprintf(stderr, "the message does not name the picture\n");
    std::abort();
  }
  return 0;
}
