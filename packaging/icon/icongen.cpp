// zintara_icongen: turns the icon's text pixel maps into the files the program and the desktop use.
// Owns the map format and the byte layout of the .ico, the PNGs and the window's pixel table;
// does not own the pictures themselves, which live in the maps.
//
// Usage: zintara_icongen OUT_DIR MAP...   (maps in the order the .ico lists its images)
// Writes OUT_DIR/zintara.ico (every map), OUT_DIR/zintara-16.png and zintara-32.png (the 16-colour
// maps of those sizes) and OUT_DIR/window_icon_argb.inc (the 32 x 32 16-colour map as 0xAARRGGBB).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each failure that read_map or main can report; fail prints it through describe, together with a
// Failure's where text.
enum class IconError {
  none,
  usage,
  cannot_read_map,
  bad_map_line,
  bad_size,
  bad_colour_count,
  unknown_pixel_key,
  colour_not_in_palette,
  wrong_row_count,
  wrong_row_width,
  missing_image,
  cannot_write,
};

// Maps each error to its message; the final "?" is reached only if a value outside the enumerators
// is passed in.
const char* describe(IconError e) {
  switch (e) {
    case IconError::none: return "no error";
    case IconError::usage: return "usage: zintara_icongen OUT_DIR MAP...";
    case IconError::cannot_read_map: return "cannot read the map";
    case IconError::bad_map_line: return "a line of the map is not understood";
    case IconError::bad_size: return "the size must be 16 or 32 pixels square";
    case IconError::bad_colour_count: return "colours must be 2 or 16";
    case IconError::unknown_pixel_key: return "a pixel uses a character that no key line names";
    case IconError::colour_not_in_palette: return "a key names a colour outside the image's palette";
    case IconError::wrong_row_count: return "the number of rows differs from the height";
    case IconError::wrong_row_width: return "a row's length differs from the width";
    case IconError::missing_image: return "no 16-colour map of a size that a PNG or the pixel table needs";
    case IconError::cannot_write: return "cannot write an output file";
  }
  return "?";
}

// The classic 16-colour palette, as 0xRRGGBB in its usual order; the 2-colour images use its ends.
constexpr std::array<std::uint32_t, 16> palette16_rgb = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
// The two ends of palette16_rgb, so a key in a 2-colour map can name only 000000 or ffffff.
constexpr std::array<std::uint32_t, 2> palette2_rgb = {0x000000, 0xffffff};

// Filled in by read_map; once read_map returns no failure, index holds exactly width * height
// entries.
struct Image {
  std::string source;  // the map's file name, for messages and the pixel table's header
  int width = 0;
  int height = 0;
  int colours = 0;
  std::vector<int> index;  // palette index per pixel, rows top to bottom; -1 is see-through
};

// Any count other than 2 gets the 16-colour palette; read_map admits only 2 or 16.
std::vector<std::uint32_t> palette_of(const Image& img) {
  if (img.colours == 2) return {palette2_rgb.begin(), palette2_rgb.end()};
  return {palette16_rgb.begin(), palette16_rgb.end()};
}

// One bit a pixel for 2 colours and four for 16; the DIB rows and the .ico directory both use this
// depth.
int bits_of(const Image& img) { return img.colours == 2 ? 1 : 4; }

struct Failure {
  IconError error;
  std::string where;
};

// Reads header lines until the "rows" word; every line after it is a pixel row, even an empty one
// or one starting with '#'. The colours line must come before any key line, because a key's colour
// is looked up in the palette for that count. If a character is keyed twice, the later line wins.
// Returns nothing on success, otherwise the error and "path:line".
std::optional<Failure> read_map(const std::string& path, Image& img) {
  std::ifstream in(path);
  if (!in) return Failure{IconError::cannot_read_map, path};
  // With no '/' in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
  // is kept.
  img.source = path.substr(path.find_last_of('/') + 1);
  std::map<char, int> key;  // map character -> palette index or -1
  std::vector<std::string> rows;
  bool in_rows = false;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const std::string where = path + ":" + std::to_string(line_no);
    if (in_rows) {
      rows.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "size") {
      if (!(words >> img.width >> img.height)) return Failure{IconError::bad_map_line, where};
      if (img.width != img.height || (img.width != 16 && img.width != 32)) return Failure{IconError::bad_size, where};
    } else if (word == "colours") {
      if (!(words >> img.colours)) return Failure{IconError::bad_map_line, where};
      if (img.colours != 2 && img.colours != 16) return Failure{IconError::bad_colour_count, where};
    } else if (word == "key") {
      std::string ch, colour;
      // The key must be a single character, and img.colours is still 0 until a colours line has
      // been read.
      if (!(words >> ch >> colour) || ch.size() != 1 || img.colours == 0) return Failure{IconError::bad_map_line, where};
      if (colour == "none") {
        key[ch[0]] = -1;
        continue;
      }
      // The colour is read as hex; for example "c0c0c0" matches entry 7 of the 16-colour palette.
      const std::uint32_t rgb = static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16));
      const auto pal = palette_of(img);
      int found = -1;
      // Neither palette holds the same colour twice, so at most one entry matches and the missing
      // break changes nothing.
      for (std::size_t i = 0; i < pal.size(); ++i) {
        if (pal[i] == rgb) found = static_cast<int>(i);
      }
      if (found < 0) return Failure{IconError::colour_not_in_palette, where};
      key[ch[0]] = found;
    } else if (word == "rows") {
      in_rows = true;
    } else {
      return Failure{IconError::bad_map_line, where};
    }
  }
  // width stays 0 if there was no size line; the height needs no check of its own, since the size
  // line forces it to equal the width.
  if (img.width == 0 || img.colours == 0) return Failure{IconError::bad_map_line, path + ": size or colours missing"};
  // Every line after "rows" is counted, so a blank line at the end makes the count differ from the
  // height.
  if (static_cast<int>(rows.size()) != img.height) return Failure{IconError::wrong_row_count, path};
  for (std::size_t y = 0; y < rows.size(); ++y) {
    if (static_cast<int>(rows[y].size()) != img.width) {
      return Failure{IconError::wrong_row_width, path + " row " + std::to_string(y)};
    }
    // Pixels are appended row by row, top to bottom, so pixel (x, y) ends up at y * width + x.
    for (const char c : rows[y]) {
      const auto k = key.find(c);
      if (k == key.end()) return Failure{IconError::unknown_pixel_key, path + " row " + std::to_string(y)};
      img.index.push_back(k->second);
    }
  }
  return std::nullopt;
}

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as the .ico and DIB headers need; put32 writes the low half first, while put32_be
// gives the big-endian order that PNG uses.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
void put32_be(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
}

// Bytes in one bottom-up bitmap row: rows of icon DIBs are padded to 4 bytes.
std::uint32_t row_bytes(int width, int bits) {
  // Rounds the row up to whole 32-bit words: 16 px at 4 bits is 64 bits, giving 8 bytes; 16 px at
  // 1 bit is 16 bits, padded to 4 bytes; 32 px at 4 bits gives 16 bytes.
  return static_cast<std::uint32_t>(((width * bits + 31) / 32) * 4);
}

// One icon image as a DIB: header, palette, colour bits, then the see-through (AND) mask.
Bytes dib_of(const Image& img) {
  const int bits = bits_of(img);
  const auto pal = palette_of(img);
  const std::uint32_t xor_row = row_bytes(img.width, bits), and_row = row_bytes(img.width, 1);
  const std::uint32_t h = static_cast<std::uint32_t>(img.height);
  Bytes b;
  put32(b, 40);                                      // header size
  put32(b, static_cast<std::uint32_t>(img.width));   // width
  // An icon DIB gives twice the image height, because the colour bits and the mask are stacked in
  // it.
  put32(b, h * 2);                                   // height of colour bits and mask together
  put16(b, 1);                                       // planes
  put16(b, static_cast<std::uint32_t>(bits));        // bits per pixel
  put32(b, 0);                                       // no compression
  // For example, a 32-pixel 16-colour image gives (16 + 4) * 32 = 640 bytes.
  put32(b, (xor_row + and_row) * h);                 // image size
  // The two resolutions, the count of palette entries used and the count of important ones all
  // stay 0.
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);  // all palette entries are used
  put32(b, 0);
  // Each palette entry is written as blue, green, red and a zero byte.
  for (const std::uint32_t rgb : pal) {
    b.push_back(static_cast<std::uint8_t>(rgb & 0xff));
    b.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xff));
    b.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xff));
    b.push_back(0);
  }
  // DIB rows run bottom-up, so the last map row is written first.
  for (int y = img.height - 1; y >= 0; --y) {
    Bytes row(xor_row, 0);
    for (int x = 0; x < img.width; ++x) {
      const int i = img.index[static_cast<std::size_t>(y * img.width + x)];
      const unsigned v = static_cast<unsigned>(i < 0 ? 0 : i);  // see-through pixels are black under the mask
      const int bit = x * bits;
      // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts by 4 and x
      // = 1 by 0; at 1 bit, x = 3 shifts by 4.
      const int shift = 8 - bits - bit % 8;
      row[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(v << shift);
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  // Also bottom-up, one bit a pixel with the highest bit first; a set bit marks a see-through
  // pixel.
  for (int y = img.height - 1; y >= 0; --y) {
    Bytes row(and_row, 0);
    for (int x = 0; x < img.width; ++x) {
      if (img.index[static_cast<std::size_t>(y * img.width + x)] < 0) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// A 6-byte header and a 16-byte entry per image, followed by the DIBs in the order the maps were
// given; with two images, the first DIB starts at 6 + 32 = 38.
Bytes ico_of(const std::vector<Image>& images) {
  constexpr std::uint32_t dir_bytes = 6, entry_bytes = 16;
  Bytes b;
  put16(b, 0);  // reserved
  put16(b, 1);  // icon, not cursor
  put16(b, static_cast<std::uint32_t>(images.size()));
  std::vector<Bytes> dibs;
  for (const Image& img : images) dibs.push_back(dib_of(img));
  std::uint32_t offset = dir_bytes + entry_bytes * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // Width, height and colour count each take one byte, which holds 16, 32, 2 or 16.
    b.push_back(static_cast<std::uint8_t>(images[i].width));
    b.push_back(static_cast<std::uint8_t>(images[i].height));
    b.push_back(static_cast<std::uint8_t>(images[i].colours));
    b.push_back(0);
    // One plane, then the image's bit depth, its DIB's size and its offset.
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits_of(images[i])));
    put32(b, static_cast<std::uint32_t>(dibs[i].size()));
    put32(b, offset);
    offset += static_cast<std::uint32_t>(dibs[i].size());
  }
  for (const Bytes& d : dibs) b.insert(b.end(), d.begin(), d.end());
  return b;
}

// Bitwise CRC-32 with the reflected polynomial, as PNG needs, over the bytes from `from` to the
// end.
std::uint32_t crc32(const Bytes& data, std::size_t from) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < data.size(); ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xedb88320u ^ (c >> 1)) : (c >> 1);
  }
  return c ^ 0xffffffffu;
}

// The CRC covers the type and body but not the length, so it is computed from where the type
// starts.
void put_chunk(Bytes& png, const char* type, const Bytes& body) {
  put32_be(png, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  put32_be(png, crc32(png, start));
}

// An 8-bit RGBA PNG. The pixel data goes in stored (uncompressed) deflate blocks: at these sizes a
// few kilobytes, and no compression library is needed.
Bytes png_of(const Image& img) {
  // Each row starts with filter byte 0, then four bytes a pixel; see-through pixels become 0, 0,
  // 0, 0. A 32-pixel image gives 32 * (1 + 128) = 4128 bytes, which fits in one stored block.
  const auto pal = palette_of(img);
  Bytes raw;
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);  // no row filter
    for (int x = 0; x < img.width; ++x) {
      const int i = img.index[static_cast<std::size_t>(y * img.width + x)];
      const std::uint32_t rgb = i < 0 ? 0 : pal[static_cast<std::size_t>(i)];
      raw.push_back(static_cast<std::uint8_t>(rgb >> 16));
      raw.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xff));
      raw.push_back(static_cast<std::uint8_t>(rgb & 0xff));
      raw.push_back(i < 0 ? 0 : 0xff);
    }
  }
  constexpr std::size_t stored_block_max_bytes = 65535;
  Bytes z = {0x78, 0x01};  // zlib header: deflate, 32 KiB window, no preset dictionary
  // The first byte of each block holds the final flag and stored type 00, and its padding keeps
  // the block byte-aligned; it is followed by LEN and its complement NLEN, both little-endian.
  for (std::size_t at = 0; at < raw.size(); at += stored_block_max_bytes) {
    const std::size_t n = std::min(stored_block_max_bytes, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);  // last block flag, stored type
    put16(z, static_cast<std::uint32_t>(n));
    put16(z, static_cast<std::uint32_t>(~n & 0xffff));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  // The zlib stream ends with the Adler-32 of the uncompressed bytes, written big-endian.
  std::uint32_t a = 1, s = 0;  // Adler-32 of the raw data
  for (const std::uint8_t v : raw) {
    a = (a + v) % 65521u;
    s = (s + a) % 65521u;
  }
  put32_be(z, (s << 16) | a);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put32_be(ihdr, static_cast<std::uint32_t>(img.width));
  put32_be(ihdr, static_cast<std::uint32_t>(img.height));
  // Colour type 6 is RGBA; filter method 0 allows the per-row filter byte written above.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", z);
  put_chunk(png, "IEND", {});
  return png;
}

// Every value is followed by a comma, the last one included, and each pixel row is a line of its
// own; opaque pixels get alpha ff.
std::string table_of(const Image& img) {
  const auto pal = palette_of(img);
  std::string t = "// Made by zintara_icongen from " + img.source + "; edit the map, not this file.\n";
  t += "// " + std::to_string(img.width) + " x " + std::to_string(img.height) +
       " pixels, rows top to bottom, 0xAARRGGBB; see-through pixels are 0.\n";
  char word[16];
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const int i = img.index[static_cast<std::size_t>(y * img.width + x)];
      const std::uint32_t argb = i < 0 ? 0u : (0xff000000u | pal[static_cast<std::size_t>(i)]);
      std::snprintf(word, sizeof word, "0x%08x,", static_cast<unsigned>(argb));
      t += word;
      t += x + 1 == img.width ? "\n" : " ";
    }
  }
  return t;
}

// Returns the stream's state after the write, so a failure to open or to write gives false.
bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}
bool write_file(const std::string& path, const Bytes& data) {
  return write_file(path, std::string(data.begin(), data.end()));
}

// Returns the first match, so a later map of the same size and colour count goes only into the
// .ico.
const Image* find_image(const std::vector<Image>& images, int side_px, int colours) {
  for (const Image& img : images) {
    if (img.width == side_px && img.colours == colours) return &img;
  }
  return nullptr;
}

// Returns 1, which main passes on as its exit status.
int fail(const Failure& f) {
  std::fprintf(stderr, "zintara_icongen: %s (%s)\n", describe(f.error), f.where.c_str());
  return 1;
}

}  // namespace

// Every map is read before anything is written, so a bad map leaves no output; a write that fails
// stops the run, and files written before it remain.
int main(int argc, char** argv) {
  if (argc < 3) return fail({IconError::usage, "too few arguments"});
  const std::string out_dir = argv[1];
  std::vector<Image> images;
  for (int i = 2; i < argc; ++i) {
    Image img;
    if (const auto f = read_map(argv[i], img)) return fail(*f);
    images.push_back(std::move(img));
  }
  // The PNGs and the pixel table need 16-colour maps of 16 and 32 pixels; 2-colour maps are used
  // only in the .ico.
  const Image* png16 = find_image(images, 16, 16);
  const Image* png32 = find_image(images, 32, 16);
  if (png16 == nullptr || png32 == nullptr) return fail({IconError::missing_image, "16 or 32 px"});

  const std::vector<std::pair<std::string, Bytes>> binaries = {
      {"zintara.ico", ico_of(images)}, {"zintara-16.png", png_of(*png16)}, {"zintara-32.png", png_of(*png32)}};
  for (const auto& [name, data] : binaries) {
    if (!write_file(out_dir + "/" + name, data)) return fail({IconError::cannot_write, out_dir + "/" + name});
  }
  if (!write_file(out_dir + "/window_icon_argb.inc", table_of(*png32))) {
    return fail({IconError::cannot_write, out_dir + "/window_icon_argb.inc"});
  }
  return 0;
}
