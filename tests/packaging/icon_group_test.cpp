// Checks the program's icon group as a desktop or file manager reads it: the .ico's three images,
// their sizes and colour depths, the drawn shape (outline, title bar, shadow, slant) on their pixels,
// the PNGs made from the same maps, and the window icon that the program embeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "window/core/icon_pixels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Colours are 0xAARRGGBB, the layout both decoders produce; clear stands for every transparent
// pixel, whatever colour bits the file stored under it.
constexpr std::uint32_t clear = 0x00000000, black = 0xFF000000, white = 0xFFFFFFFF, cyan = 0xFF00FFFF,
                        grey = 0xFF808080;

// A missing or unreadable file gives an empty vector, which parse_ico reports as empty_file and
// read_png as not_a_png.
Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads n bytes little-endian by folding from the highest byte down, so bytes 0x34 0x12 at `at`
// with n = 2 give 0x1234; b.at throws rather than reading past the end.
std::uint32_t le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}
// Big-endian 32-bit read, the byte order of PNG chunk lengths, dimensions and CRCs and of the zlib
// Adler-32 trailer.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) | (std::uint32_t{b.at(at + 2)} << 8) |
         b.at(at + 3);
}

enum class IcoError { none, empty_file, not_an_icon, image_outside_file, not_a_plain_dib, dib_too_short };

// One image of an .ico as its directory entry and its DIB describe it, decoded to 0xAARRGGBB.
struct IconPicture {
  int entry_width = 0, entry_height = 0, entry_colours = 0, entry_bits = 0;
  int dib_width = 0, dib_height = 0, dib_bits = 0;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> argb;  // rows top to bottom; masked-out pixels are `clear`

  // Coordinates outside the bitmap read as clear, so neighbour probes and the flood fill in
  // measure can step past the edge without checks of their own.
  std::uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= dib_width || y >= dib_height) return clear;
    return argb[static_cast<std::size_t>(y * dib_width + x)];
  }
};

struct IcoFile {
  IcoError error = IcoError::none;
  std::vector<IconPicture> images;
};

// Walks the icon directory (a 6-byte header, then one 16-byte entry per image) and decodes each
// entry's bitmap; the first problem ends the parse and drops every image decoded so far, so
// callers get either an error or the full list.
IcoFile parse_ico(const Bytes& b) {
  IcoFile f;
  if (b.size() < 6) return {IcoError::empty_file, {}};
  // The reserved word must be 0 and the type 1, which marks an icon rather than a cursor.
  if (le(b, 0, 2) != 0 || le(b, 2, 2) != 1) return {IcoError::not_an_icon, {}};
  const std::uint32_t count = le(b, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * i;
    if (e + 16 > b.size()) return {IcoError::image_outside_file, {}};
    IconPicture p;
    // A directory byte of 0 means 256 pixels.
    p.entry_width = b[e] == 0 ? 256 : b[e];
    p.entry_height = b[e + 1] == 0 ? 256 : b[e + 1];
    p.entry_colours = b[e + 2];
    p.entry_bits = static_cast<int>(le(b, e + 6, 2));
    const std::size_t size = le(b, e + 8, 4), offset = le(b, e + 12, 4);
    // Each image must lie inside the file and be at least large enough for its 40-byte header.
    if (offset + size > b.size() || size < 40) return {IcoError::image_outside_file, {}};
    // Header size 40 and compression 0 limit decoding to uncompressed BITMAPINFOHEADER images;
    // PNG-compressed entries end up here.
    if (le(b, offset, 4) != 40 || le(b, offset + 16, 4) != 0) return {IcoError::not_a_plain_dib, {}};
    p.dib_width = static_cast<int>(le(b, offset + 4, 4));
    // A stored height of 64 for a 32-pixel icon thus gives 32 rows.
    p.dib_height = static_cast<int>(le(b, offset + 8, 4)) / 2;  // colour bits and mask stacked
    p.dib_bits = static_cast<int>(le(b, offset + 14, 2));
    if (p.dib_bits != 1 && p.dib_bits != 4 && p.dib_bits != 8) return {IcoError::not_a_plain_dib, {}};
    const std::uint32_t used = le(b, offset + 32, 4);
    // A used-colours count of 0 means the full table for the depth: 2 entries at 1 bit, 16 at 4,
    // 256 at 8.
    const std::size_t entries = used != 0 ? used : (std::size_t{1} << p.dib_bits);
    std::size_t at = offset + 40;
    for (std::size_t k = 0; k < entries; ++k, at += 4) {
      // Palette entries are stored blue, green, red, reserved; the reserved byte is ignored and
      // each colour is made opaque.
      p.palette.push_back(0xFF000000u | (std::uint32_t{b.at(at + 2)} << 16) | (std::uint32_t{b.at(at + 1)} << 8) |
                          b.at(at));
    }
    // Rows are padded to 4-byte multiples: a 32-pixel 4-bit row takes (128 + 31) / 32 * 4 = 16
    // bytes, and a 16-pixel mask row (16 + 31) / 32 * 4 = 4 bytes.
    const std::size_t xor_row = static_cast<std::size_t>((p.dib_width * p.dib_bits + 31) / 32 * 4);
    const std::size_t and_row = static_cast<std::size_t>((p.dib_width + 31) / 32 * 4);
    const std::size_t rows = static_cast<std::size_t>(p.dib_height);
    // The colour rows and then the mask rows must both fit inside the entry's byte range before
    // the pixel loop indexes them directly.
    if (at + (xor_row + and_row) * rows > offset + size) return {IcoError::dib_too_short, {}};
    const std::size_t mask_at = at + xor_row * rows;
    p.argb.resize(rows * static_cast<std::size_t>(p.dib_width));
    for (int y = 0; y < p.dib_height; ++y) {
      // Bitmap rows are stored bottom-up, so output row y reads stored row height - 1 - y.
      const std::size_t from_bottom = static_cast<std::size_t>(p.dib_height - 1 - y);
      for (int x = 0; x < p.dib_width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x * p.dib_bits);
        const unsigned byte = b[at + from_bottom * xor_row + bit / 8];
        // Pixels are packed from the high bits down: at 4 bits, x = 2 gives bit 8, byte 1, shift 4
        // (the high nibble), and x = 3 gives shift 0 (the low nibble).
        const unsigned index = (byte >> (8 - p.dib_bits - bit % 8)) & ((1u << p.dib_bits) - 1);
        // A set mask bit marks a transparent pixel; x = 10 reads mask byte 1 and shifts by 7 - 2 =
        // 5.
        const bool masked = (b[mask_at + from_bottom * and_row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1u;
        p.argb[static_cast<std::size_t>(y * p.dib_width + x)] = masked ? clear : p.palette.at(index);
      }
    }
    f.images.push_back(std::move(p));
  }
  return f;
}

// The .ico at ZINTARA_ICON_FILE is read and parsed once, on first call, and shared by all tests in
// the process.
const IcoFile& icon_group() {
  static const IcoFile f = parse_ico(read_all(ZINTARA_ICON_FILE));
  return f;
}

// What an image's pixels show, measured; the tests hold these against what the icon must look like.
struct Shape {
  int body_top = -1, body_bottom = -1;    // rows holding white pixels: the window's body
  bool body_runs_contiguous = true;       // each of those rows holds one unbroken white run
  int body_width_min = 1 << 30, body_width_max = 0;
  int lean_px = 0;                        // left end of the top body row minus that of the bottom one
  bool lean_monotone = true;              // going down, the left end never moves right
  bool enclosed = true;                   // no window pixel reachable from the border without crossing black
  int title_rows = 0;                     // rows above the body whose inside is all title colour
  int title_gap_rows = -1;                // rows between the last title row and the body
  bool title_only_above_body = true;
  int top_edge_rows = 0, bottom_edge_rows = 0;  // solid black rows over the body's top and bottom runs
  bool shadow_right = false, shadow_below = false;
  bool clear_left = true;                 // nothing left of the outline beside the body
  bool top_row_is_outline = true;         // the image's topmost drawn row is black: no shadow above
};

struct Run {
  int left = -1, right = -1;
};

Run white_run(const IconPicture& p, int y) {
  Run r;
  for (int x = 0; x < p.dib_width; ++x) {
    if (p.at(x, y) == white) {
      if (r.left < 0) r.left = x;
      r.right = x;
    }
  }
  return r;
}

// Finds the white body first, then floods from the border, then reads the title bar, the black
// edges over and under the body, the shadow and the top drawn row; an image with no white pixel
// returns the defaults, with body_top still -1.
Shape measure(const IconPicture& p, std::uint32_t title, std::uint32_t shadow) {
  Shape s;
  const int w = p.dib_width, h = p.dib_height;
  for (int y = 0; y < h; ++y) {
    const Run r = white_run(p, y);
    if (r.left < 0) continue;
    if (s.body_top < 0) s.body_top = y;
    s.body_bottom = y;
    // Any non-white pixel between a row's leftmost and rightmost white pixel breaks contiguity.
    for (int x = r.left; x <= r.right; ++x) s.body_runs_contiguous &= p.at(x, y) == white;
  }
  if (s.body_top < 0) return s;
  for (int y = s.body_top; y <= s.body_bottom; ++y) {
    const Run r = white_run(p, y);
    // A row with no white between the first and last body rows splits the body.
    if (r.left < 0) {
      s.body_runs_contiguous = false;
      continue;
    }
    s.body_width_min = std::min(s.body_width_min, r.right - r.left + 1);
    s.body_width_max = std::max(s.body_width_max, r.right - r.left + 1);
    // Left ends of 10, 9, 9, 8 going down pass; a step from 9 to 10 fails.
    if (y > s.body_top && r.left > white_run(p, y - 1).left) s.lean_monotone = false;
    // The column at r.left - 1 is taken as outline and skipped; everything further left must be
    // transparent.
    for (int x = 0; x < r.left - 1; ++x) s.clear_left &= p.at(x, y) == clear;
    // Likewise the column at r.right + 1 is outline, so shadow is sought from r.right + 2 onward.
    for (int x = r.right + 2; x < w; ++x) s.shadow_right |= p.at(x, y) == shadow;
  }
  const Run top = white_run(p, s.body_top), bottom = white_run(p, s.body_bottom);
  // Positive when the body's top starts further right: a top left end of 10 and a bottom one of 6
  // give 4.
  s.lean_px = top.left - bottom.left;

  // Flood from the border through every pixel that is not black.
  const bool title_is_window = title != black;
  std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
  std::vector<std::pair<int, int>> todo;
  // Border pixels seed the stack, corners twice, with seen filtering repeats; a depth-first walk
  // then spreads through non-black pixels, and reaching white or title colour means the outline
  // has a gap.
  for (int x = 0; x < w; ++x) todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
  for (int y = 0; y < h; ++y) todo.insert(todo.end(), {{0, y}, {w - 1, y}});
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    char& v = seen[static_cast<std::size_t>(y * w + x)];
    if (v || p.at(x, y) == black) continue;
    v = 1;
    if (p.at(x, y) == white || (title_is_window && p.at(x, y) == title)) s.enclosed = false;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }

  // A title row lies above body_top and has at least one pixel strictly between its first and last
  // black pixels, every one of them title colour.
  if (title_is_window) {
    int last_title_row = -1;
    for (int y = 0; y < h; ++y) {
      int first_black = -1, last_black = -1;
      for (int x = 0; x < w; ++x) {
        // Title colour anywhere on or below the body's first row fails title_only_above_body.
        if (p.at(x, y) == title && y >= s.body_top) s.title_only_above_body = false;
        if (p.at(x, y) == black) {
          if (first_black < 0) first_black = x;
          last_black = x;
        }
      }
      if (y >= s.body_top || last_black - first_black < 2) continue;
      bool all_title = true;
      for (int x = first_black + 1; x < last_black; ++x) all_title &= p.at(x, y) == title;
      if (all_title) {
        ++s.title_rows;
        last_title_row = y;
      }
    }
    // A last title row of 5 and body_top 7 give a gap of 1, a single separator row; a title bar
    // directly on the body gives 0.
    if (last_title_row >= 0) s.title_gap_rows = s.body_top - 1 - last_title_row;
  }
  // A row counts as edge when every pixel across the given run's columns is black; rows outside
  // the image read as clear, so counting stops there.
  const auto solid_black = [&](int y, Run r) {
    for (int x = r.left; x <= r.right; ++x) {
      if (p.at(x, y) != black) return false;
    }
    return y >= 0 && y < h;
  };
  while (solid_black(s.body_top - 1 - s.top_edge_rows, top)) ++s.top_edge_rows;
  while (solid_black(s.body_bottom + 1 + s.bottom_edge_rows, bottom)) ++s.bottom_edge_rows;
  // Shadow below is sought only past the bottom edge rows, so the outline itself is not counted,
  // which matters where the shadow colour is black.
  for (int y = s.body_bottom + 1 + s.bottom_edge_rows; y < h; ++y) {
    for (int x = 0; x < w; ++x) s.shadow_below |= p.at(x, y) == shadow;
  }
  // The first row holding any non-clear pixel must hold only black, so neither shadow nor any
  // other colour lies above the outline.
  for (int y = 0; y < h; ++y) {
    bool drawn = false;
    for (int x = 0; x < w; ++x) {
      if (p.at(x, y) == clear) continue;
      drawn = true;
      s.top_row_is_outline &= p.at(x, y) == black;
    }
    if (drawn) break;
  }
  return s;
}

// The icon group, one row per image in the .ico's order.
struct ImageRow {
  const char* name;
  int side_px;
  int bits;
  int palette_entries;
  // Compared for equality with the set of drawn colours, so an image must draw all of these and
  // nothing else.
  std::set<std::uint32_t> must_use;  // colours the drawing needs
  std::uint32_t title;               // title bar colour (black in the 2-colour image)
  std::uint32_t shadow;              // shadow colour (black dither in the 2-colour image)
};

// The order must match the .ico's image order; the window-icon and PNG tests pick images by index
// into it.
const std::vector<ImageRow>& icon_rows() {
  static const std::vector<ImageRow> rows = {
      {"32 x 32, 2 colours", 32, 1, 2, {black, white}, black, black},
      {"32 x 32, 16 colours", 32, 4, 16, {black, white, cyan, grey}, cyan, grey},
      {"16 x 16, 16 colours", 16, 4, 16, {black, white, cyan, grey}, cyan, grey},
  };
  return rows;
}

// Directory entry and bitmap header must agree with each other and with the row, e.g. the second
// image is 32 x 32 at 4 bits with 16 palette entries.
TEST(IconGroup, HasThreeImagesWithTheirSizesAndColourDepths) {
  const IcoFile& f = icon_group();
  ASSERT_EQ(f.error, IcoError::none);
  ASSERT_EQ(f.images.size(), icon_rows().size());
  for (std::size_t i = 0; i < f.images.size(); ++i) {
    const ImageRow& row = icon_rows()[i];
    const IconPicture& p = f.images[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(p.entry_width, row.side_px) << "directory width";
    EXPECT_EQ(p.entry_height, row.side_px) << "directory height";
    EXPECT_EQ(p.entry_colours, row.palette_entries) << "directory colour count";
    EXPECT_EQ(p.entry_bits, row.bits) << "directory bit count";
    EXPECT_EQ(p.dib_width, row.side_px) << "bitmap width";
    EXPECT_EQ(p.dib_height, row.side_px) << "bitmap height";
    EXPECT_EQ(p.dib_bits, row.bits) << "bitmap bits per pixel";
    EXPECT_EQ(static_cast<int>(p.palette.size()), row.palette_entries) << "palette entries";
  }
}

// Transparent pixels are left out of the drawn set, so mask content never counts as a colour.
TEST(IconGroup, UsesOnlyItsPaletteAndTheColoursOfTheDrawing) {
  const IcoFile& f = icon_group();
  ASSERT_EQ(f.images.size(), icon_rows().size());
  for (std::size_t i = 0; i < f.images.size(); ++i) {
    const ImageRow& row = icon_rows()[i];
    const IconPicture& p = f.images[i];
    SCOPED_TRACE(row.name);
    std::set<std::uint32_t> used;
    for (const std::uint32_t c : p.argb) {
      if (c != clear) used.insert(c);
    }
    EXPECT_EQ(used, row.must_use) << "colours drawn";
    if (row.palette_entries == 2) {
      EXPECT_EQ(std::set<std::uint32_t>(p.palette.begin(), p.palette.end()), (std::set<std::uint32_t>{black, white}))
          << "a 2-colour image is black and white";
    }
  }
}

// Thresholds scale with the side: a 32-pixel image needs at least 10 body rows and a body 16 wide,
// a 16-pixel one 5 rows and 8 wide.
TEST(IconGroup, EachImageIsASlantedOutlinedWindowWithTitleBarAndShadow) {
  const IcoFile& f = icon_group();
  ASSERT_EQ(f.images.size(), icon_rows().size());
  for (std::size_t i = 0; i < f.images.size(); ++i) {
    const ImageRow& row = icon_rows()[i];
    const Shape s = measure(f.images[i], row.title, row.shadow);
    SCOPED_TRACE(row.name);
    ASSERT_GE(s.body_top, 0) << "no white window body";
    EXPECT_GE(s.body_bottom - s.body_top + 1, row.side_px / 3) << "body rows";
    EXPECT_TRUE(s.body_runs_contiguous) << "body rows are unbroken white runs";
    EXPECT_GE(s.body_width_min, row.side_px / 2) << "body width";
    EXPECT_EQ(s.body_width_min, s.body_width_max) << "a slanted window keeps its width from row to row";
    EXPECT_GE(s.lean_px, 1) << "top of the body lies right of its bottom";
    EXPECT_TRUE(s.lean_monotone) << "the left side slants one way";
    EXPECT_TRUE(s.enclosed) << "black outline closes the window";
    // A black title bar merges with the outline, so it shows as at least two more solid black rows
    // above the body than below.
    if (row.title == black) {
      EXPECT_GE(s.top_edge_rows, s.bottom_edge_rows + 2) << "black title bar on top of the outline";
    } else {
      EXPECT_GE(s.title_rows, 2) << "title bar rows";
      EXPECT_GE(s.title_gap_rows, 0) << "title bar above the body";
      EXPECT_LE(s.title_gap_rows, 1) << "title bar along the body's top, at most a separator between";
      EXPECT_TRUE(s.title_only_above_body) << "title colour only in the title bar";
    }
    EXPECT_TRUE(s.shadow_right) << "shadow to the right";
    EXPECT_TRUE(s.shadow_below) << "shadow below";
    EXPECT_TRUE(s.clear_left) << "nothing left of the window";
    EXPECT_TRUE(s.top_row_is_outline) << "nothing above the window";
  }
}

// Index 1 is the 32 x 32, 16-colour row of icon_rows; the embedded icon must match it pixel for
// pixel in the same top-down, row-major order, with clear standing for transparency on both sides.
TEST(IconGroup, WindowIconIsTheGroups32x32SixteenColourImage) {
  const IcoFile& f = icon_group();
  ASSERT_EQ(f.images.size(), icon_rows().size());
  const IconPicture& want = f.images[1];
  ASSERT_EQ(want.dib_bits, 4);
  const zintara::window::IconImage got = zintara::window::window_icon();
  ASSERT_EQ(got.width, want.dib_width);
  ASSERT_EQ(got.height, want.dib_height);
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * got.width + x);
      ASSERT_EQ(got.argb[i], want.argb[i]) << "pixel (" << x << ", " << y << ")";
    }
  }
}

enum class PngError { none, not_a_png, bad_chunk_crc, not_rgba8, compressed_block, filtered_row, bad_adler, wrong_length };

struct Png {
  PngError error = PngError::none;
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// Bitwise CRC-32 over [from, to) with the reflected polynomial, starting from all ones and
// inverting the result, as PNG chunk CRCs use.
std::uint32_t crc32(const Bytes& b, std::size_t from, std::size_t to) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < to; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xedb88320u ^ (c >> 1)) : (c >> 1);
  }
  return c ^ 0xffffffffu;
}

// Reads the PNGs the icon generator writes: RGBA, 8 bits, pixel data in stored deflate blocks.
Png read_png(const Bytes& b) {
  Png p;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 || !std::equal(signature.begin(), signature.end(), b.begin())) return {PngError::not_a_png, 0, 0, {}};
  Bytes z;
  // Each chunk is a length, a type, n data bytes and a CRC over type and data, 12 bytes beyond its
  // data; each chunk's CRC is checked, and IDAT payloads are joined in file order.
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const std::size_t n = be32(b, at);
    if (at + 12 + n > b.size()) return {PngError::not_a_png, 0, 0, {}};
    if (crc32(b, at + 4, at + 8 + n) != be32(b, at + 8 + n)) return {PngError::bad_chunk_crc, 0, 0, {}};
    const std::string type(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "IHDR") {
      p.width = static_cast<int>(be32(b, at + 8));
      p.height = static_cast<int>(be32(b, at + 12));
      // Bit depth 8, colour type 6 (RGBA) and interlace 0 are required; the compression and filter
      // method bytes are not read.
      if (b[at + 16] != 8 || b[at + 17] != 6 || b[at + 20] != 0) return {PngError::not_rgba8, 0, 0, {}};
    }
    if (type == "IDAT") z.insert(z.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
    at += 12 + n;
  }
  Bytes raw;
  // Skips the 2-byte zlib header, then copies stored deflate blocks: a header byte whose bits 1
  // and 2 give the block type (0 means stored) and bit 0 the final flag, then a 2-byte length, two
  // more header bytes, then the data.
  for (std::size_t at = 2; at < z.size();) {
    const std::uint8_t head = z[at];
    if ((head & 0x06) != 0) return {PngError::compressed_block, 0, 0, {}};
    const std::size_t n = le(z, at + 1, 2);
    raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at + 5), z.begin() + static_cast<std::ptrdiff_t>(at + 5 + n));
    at += 5 + n;
    if (head & 1) {
      std::uint32_t a = 1, s = 0;
      for (const std::uint8_t v : raw) {
        a = (a + v) % 65521u;
        s = (s + a) % 65521u;
      }
      // At the final block the Adler-32 of all output must equal the big-endian trailer; anything
      // after it is ignored.
      if (at + 4 > z.size() || be32(z, at) != ((s << 16) | a)) return {PngError::bad_adler, 0, 0, {}};
      break;
    }
  }
  // Each row is a filter byte plus four bytes per pixel: 16 pixels give 65 bytes, and 16 rows 1040
  // bytes.
  const std::size_t stride = static_cast<std::size_t>(p.width) * 4 + 1;
  if (raw.size() != stride * static_cast<std::size_t>(p.height)) return {PngError::wrong_length, 0, 0, {}};
  for (int y = 0; y < p.height; ++y) {
    const std::size_t row = stride * static_cast<std::size_t>(y);
    // Only filter type 0 is accepted, so bytes are used exactly as stored.
    if (raw[row] != 0) return {PngError::filtered_row, 0, 0, {}};
    for (int x = 0; x < p.width; ++x) {
      const std::size_t i = row + 1 + static_cast<std::size_t>(x) * 4;
      const std::uint32_t alpha = raw[i + 3];
      // Alpha 0 maps to clear whatever the colour bytes hold, matching the .ico's masked pixels;
      // other pixels are reordered from R, G, B, A to 0xAARRGGBB.
      p.argb.push_back(alpha == 0 ? clear
                                  : (alpha << 24) | (std::uint32_t{raw[i]} << 16) | (std::uint32_t{raw[i + 1]} << 8) | raw[i + 2]);
    }
  }
  return p;
}

// Each theme PNG must match, pixel for pixel, the 16-colour .ico image of its size: index 2 for 16
// pixels and index 1 for 32.
TEST(IconGroup, ThemePngsShowTheSixteenColourImagesOfTheirSize) {
  struct PngRow {
    const char* file;
    int side_px;
    std::size_t ico_image;
  };
  const PngRow rows[] = {{ZINTARA_ICON_DIR "/zintara-16.png", 16, 2}, {ZINTARA_ICON_DIR "/zintara-32.png", 32, 1}};
  const IcoFile& f = icon_group();
  ASSERT_EQ(f.images.size(), icon_rows().size());
  for (const PngRow& row : rows) {
    SCOPED_TRACE(row.file);
    const Png png = read_png(read_all(row.file));
    ASSERT_EQ(png.error, PngError::none);
    EXPECT_EQ(png.width, row.side_px);
    EXPECT_EQ(png.height, row.side_px);
    const IconPicture& want = f.images[row.ico_image];
    ASSERT_EQ(png.argb.size(), want.argb.size());
    for (std::size_t i = 0; i < png.argb.size(); ++i) {
      // Failures name the pixel as column i % side and row i / side.
      ASSERT_EQ(png.argb[i], want.argb[i]) << "pixel " << i % static_cast<std::size_t>(row.side_px) << ", "
                                           << i / static_cast<std::size_t>(row.side_px);
    }
  }
}

}  // namespace
