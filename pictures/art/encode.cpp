// zintara-encode IN.ppm OUT.jpg: turns one rendered 900 x 600 picture (binary PPM, maxval 255)
// into a stream in the stored form, ready for pictures/stored/.
#include "pictures/art/stored_form.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns a binary PPM named by the first argument into a stored-form stream written to the second
// argument. read_ppm checks the header and size and returns the RGB bytes with their width and
// height, encode_stored turns them into the stream, and write_file saves it. Any failure in these
// three steps is thrown as an exception, which main catches and reports; a wrong argument count is
// handled separately.
constexpr int picture_width_px = 900;
constexpr int picture_height_px = 600;

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Rgb {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Reads the next header number, skipping whitespace and # comments.
int header_number(const std::vector<std::uint8_t>& bytes, std::size_t& at, const char* what) {
  for (;;) {
    while (at < bytes.size() && std::isspace(bytes[at]) != 0) ++at;
    if (at < bytes.size() && bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
      continue;
    }
    break;
  }
  long value = 0;
  const std::size_t start = at;
  while (at < bytes.size() && std::isdigit(bytes[at]) != 0 && value <= 1'000'000) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  // at == start means no digit was found, for example a sign or a letter where the number should
  // be.
  if (at == start || value > 1'000'000) throw InputError(std::string("bad or missing ") + what + " in the PPM header");
  return static_cast<int>(value);
}

Rgb read_ppm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot open " + path);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    throw InputError(path + " is not a binary PPM (it must start with P6)");
  }
  std::size_t at = 2;
  Rgb rgb;
  rgb.width = header_number(bytes, at, "width");
  rgb.height = header_number(bytes, at, "height");
  const int maxval = header_number(bytes, at, "maxval");
  if (maxval != 255) throw InputError(path + ": maxval is " + std::to_string(maxval) + ", only 255 is accepted");
  if (at >= bytes.size() || std::isspace(bytes[at]) == 0) throw InputError(path + ": PPM header not ended by whitespace");
  // Only one byte is skipped because the first pixel byte may itself be a whitespace value such as
  // 0x20. Skipping more would shift every pixel.
  ++at;  // exactly one whitespace byte before the pixels
  if (rgb.width != picture_width_px || rgb.height != picture_height_px) {
    throw InputError(path + " is " + std::to_string(rgb.width) + " x " + std::to_string(rgb.height) + ", pictures must be " +
                     std::to_string(picture_width_px) + " x " + std::to_string(picture_height_px));
  }
  // For 900 x 600 pixels this is 1,620,000 bytes. Any bytes after these are ignored.
  const std::size_t needed = static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height) * 3;
  if (bytes.size() - at < needed) {
    throw InputError(path + ": pixel data cut short (" + std::to_string(bytes.size() - at) + " of " +
                     std::to_string(needed) + " bytes)");
  }
  rgb.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + needed));
  return rgb;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw InputError("cannot create " + path);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  // The stream is checked after close so that a failure while flushing buffered data is also
  // caught. The partial file is then removed.
  if (!out) {
    std::remove(path.c_str());
    throw InputError("could not write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zintara-encode IN.ppm OUT.jpg\n"
                 "  IN.ppm: binary PPM (P6), maxval 255, 900 x 600\n";
    // Exit code 2 is for wrong usage, 1 for any failure while reading, encoding or writing, and 0
    // for success.
    return 2;
  }
  try {
    const Rgb rgb = read_ppm(argv[1]);
    const auto stream = zintara::pictures::art::encode_stored(rgb.pixels, rgb.width, rgb.height);
    write_file(argv[2], stream);
  } catch (const std::exception& e) {
    std::cerr << "zintara-encode: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
