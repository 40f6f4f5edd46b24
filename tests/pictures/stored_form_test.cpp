// The built-in streams: right file in each slot, and every stream in the stored form, checked on the bytes.
#include "pictures/art/stored_form.h"
#include "pictures/pictures.h"
#include "jpeg_segments.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zintara::pictures::test {
namespace {

// ---- The example tables of T.81 Annex K, in their natural (row-major) order ----

constexpr std::array<int, 64> annex_k_luminance_quant = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Chrominance counterpart of the table above, also row-major; check_quant picks it for DQT id 1,
// and the quality-75 halving turns each of its 99s into 50.
constexpr std::array<int, 64> annex_k_chrominance_quant = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// One DHT table as T.81 lays it out; check_huffman looks a table up by class and id and compares
// both arrays as joined text.
struct HuffmanTable {
  int table_class;  // 0 DC, 1 AC
  int id;           // 0 luminance, 1 chrominance
  // counts[i] is the number of codes of length i + 1; the symbol list is as long as their sum,
  // e.g. 12 for the DC luminance table.
  std::array<int, 16> counts;  // codes of length 1..16
  std::vector<int> values;
};

// Annex K.3: Tables K.3 to K.6.
const std::vector<HuffmanTable> annex_k_huffman = {
    {0, 0, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {0, 1, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {1, 0, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
     {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
      0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
      0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
      0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
      0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
      0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
      0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
      0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
      0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
    {1, 1, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
     {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
      0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
      0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
      0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
      0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
      0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
      0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
      0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
      0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
};

// A DQT segment lists a table in zigzag order: walk the anti-diagonals, alternating direction.
std::array<int, 64> zigzag(const std::array<int, 64>& natural) {
  std::array<int, 64> out{};
  int k = 0;
  // s is the anti-diagonal row + col, 0 to 14 for an 8 x 8 block, and k counts the entries written
  // so far.
  for (int s = 0; s <= 14; ++s) {
    for (int i = 0; i <= s; ++i) {
      // Even diagonals run upward (row falling from s), odd ones downward: s = 1 gives (0,1) then
      // (1,0), so out[1] = natural[1] and out[2] = natural[8].
      const int row = s % 2 == 0 ? s - i : i;
      const int col = s - row;
      // From s = 8 on, some (row, col) fall outside the block; they are skipped without advancing
      // k, so k ends at exactly 64.
      if (row < 8 && col < 8) out[static_cast<std::size_t>(k++)] = natural[static_cast<std::size_t>(row * 8 + col)];
    }
  }
  return out;
}

// Quality 75: every entry halved, a half rounded up.
std::array<int, 64> at_quality_75(const std::array<int, 64>& natural) {
  std::array<int, 64> out{};
  // Integer (n + 1) / 2 rounds halves up: 16 becomes 8, 11 becomes 6, 99 becomes 50.
  for (std::size_t i = 0; i < 64; ++i) out[i] = (natural[i] + 1) / 2;
  return out;
}

// Renders a range as comma-separated integers with no spaces; the cast makes uint8_t bytes print
// as numbers, not characters, so table values and segment bytes give comparable text.
template <typename Range>
std::string join(const Range& values) {
  std::ostringstream out;
  // sep is empty before the first value and a comma after it, so the text has no leading or
  // trailing comma.
  const char* sep = "";
  for (const auto v : values) {
    out << sep << static_cast<int>(v);
    sep = ",";
  }
  return out.str();
}

// Two uppercase hex digits of the low byte only: 0x11 gives "11", 0x1C4 gives "C4".
std::string hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Big-endian 16-bit read at `at`, so the bytes 0x00 0x60 give 96; the caller keeps at + 1 inside
// the span.
int be16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] << 8 | b[at + 1]; }

// ---- The checker: every way `bytes` departs from the stored form, as "what: expected ..., got ..." ----

struct Faults {
  std::vector<std::string> list;
  // Compares the two values by their streamed text, so an int, a size_t and a string can be
  // checked against each other; a line is added only on a mismatch, so an empty list means every
  // check passed.
  template <typename T, typename U>
  void expect(const std::string& what, const T& expected, const U& actual) {
    std::ostringstream e, a;
    e << expected;
    a << actual;
    if (e.str() != a.str()) list.push_back(what + ": expected " + e.str() + ", got " + a.str());
  }
};

// body is the APP0 payload without its two length bytes, hence size + 2 as the segment length;
// under 14 bytes the fields cannot be read and only the length fault is recorded.
void check_jfif(Faults& f, std::span<const std::uint8_t> body) {
  if (body.size() < 14) return f.expect("APP0 length", 16, body.size() + 2);
  // A "?" is appended unless a zero byte follows the four letters, so an unterminated identifier
  // fails.
  f.expect("APP0 identifier", "JFIF", std::string(body.begin(), body.begin() + 4) + (body[4] == 0 ? "" : "?"));
  // The minor version is padded to two digits, so bytes 1 and 1 read as "1.01".
  f.expect("JFIF version", "1.01", std::to_string(body[5]) + "." + (body[6] < 10 ? "0" : "") + std::to_string(body[6]));
  f.expect("JFIF density units", 1, int{body[7]});
  f.expect("JFIF density", "96 x 96", std::to_string(be16(body, 8)) + " x " + std::to_string(be16(body, 10)));
  f.expect("JFIF thumbnail", "0 x 0", std::to_string(body[12]) + " x " + std::to_string(body[13]));
  // Checked last: a body longer than 14 bytes passes the field checks above and fails only here.
  f.expect("APP0 length", 16, body.size() + 2);
}

// Walks the TIFF structure inside the APP1 payload far enough to gather IFD0's SHORT and LONG
// values, then compares them with the five tags expected for a width x height RGB picture; a step
// that would read outside the segment ends the walk with one fault.
void check_exif(Faults& f, std::span<const std::uint8_t> body, int width, int height) {
  // At most six bytes are taken, so a short body is not over-read.
  const std::string id(reinterpret_cast<const char*>(body.data()), std::min<std::size_t>(body.size(), 6));
  if (id != std::string("Exif\0\0", 6)) return f.expect("APP1 identifier", "Exif\\0\\0", id);
  const auto tiff = body.subspan(6);
  if (tiff.size() < 8) return f.expect("TIFF header length", ">= 8", tiff.size());
  // "II" marks little-endian, "MM" big-endian; read() below applies that order to every field.
  const bool little = tiff[0] == 'I';
  if (!(tiff[0] == tiff[1] && (tiff[0] == 'I' || tiff[0] == 'M'))) return f.expect("TIFF byte order", "II or MM", hex(tiff[0]));
  // Assembles a 1- to 4-byte unsigned value at an offset from the TIFF header start, e.g. bytes 2A
  // 00 read as 42 when little-endian.
  const auto read = [&](std::size_t at, int bytes) -> std::uint32_t {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t byte = tiff[at + static_cast<std::size_t>(i)];
      v |= little ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
    }
    return v;
  };
  f.expect("TIFF magic", 42, read(2, 2));
  const std::size_t ifd = read(4, 4);
  if (ifd + 2 > tiff.size()) return f.expect("IFD0 offset", "inside the segment", ifd);
  const std::size_t entries = read(ifd, 2);
  // Each IFD entry is 12 bytes (tag, type, count, value or offset), and the four-byte offset of
  // the next IFD follows them, hence the + 4.
  if (ifd + 2 + entries * 12 + 4 > tiff.size()) return f.expect("IFD0 size", "inside the segment", entries);
  std::map<std::uint32_t, std::vector<std::uint32_t>> tags;
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t at = ifd + 2 + e * 12;
    const std::uint32_t tag = read(at, 2), type = read(at + 2, 2), n = read(at + 4, 4);
    const int size = type == 3 ? 2 : type == 4 ? 4 : 0;  // SHORT or LONG; geometry needs nothing else
    if (size == 0) {
      f.expect("type of tag " + std::to_string(tag), "SHORT or LONG", type);
      continue;
    }
    // Values that fit in four bytes sit in the entry itself at offset 8; larger ones, such as the
    // three SHORTs of BitsPerSample (6 bytes), live at the offset stored there.
    std::size_t value_at = n * static_cast<std::size_t>(size) <= 4 ? at + 8 : read(at + 8, 4);
    if (value_at + n * static_cast<std::size_t>(size) > tiff.size()) {
      f.expect("values of tag " + std::to_string(tag), "inside the segment", value_at);
      continue;
    }
    // A repeated tag appends to the same vector, so a duplicate shows as extra values in the
    // listing.
    for (std::uint32_t i = 0; i < n; ++i, value_at += static_cast<std::size_t>(size)) tags[tag].push_back(read(value_at, size));
  }
  // Prints each tag as 0xHHLL=values in ascending tag order, as std::map keeps it, so a missing,
  // extra or changed tag alters the one string compared below.
  const auto listing = [](const std::map<std::uint32_t, std::vector<std::uint32_t>>& t) {
    std::string out;
    for (const auto& [tag, values] : t) out += "0x" + hex(static_cast<int>(tag >> 8)) + hex(static_cast<int>(tag)) + "=" + join(values) + " ";
    return out;
  };
  const std::map<std::uint32_t, std::vector<std::uint32_t>> expected = {
      {0x0100, {static_cast<std::uint32_t>(width)}},   // ImageWidth
      {0x0101, {static_cast<std::uint32_t>(height)}},  // ImageLength
      {0x0102, {8, 8, 8}},                             // BitsPerSample
      {0x0106, {2}},                                   // PhotometricInterpretation: RGB
      {0x0115, {3}},                                   // SamplesPerPixel
  };
  f.expect("Exif tags", listing(expected), listing(tags));
  // The next-IFD offset follows the entries; zero means IFD0 is the last IFD.
  f.expect("offset of the IFD after IFD0 (a thumbnail lives there)", 0, read(ifd + 2 + entries * 12, 4));
}

// Expects one table per DQT segment: a precision/id byte equal to id, so 8-bit precision, then 64
// one-byte entries, 65 bytes in all.
void check_quant(Faults& f, std::span<const std::uint8_t> body, int id) {
  const auto natural = id == 0 ? annex_k_luminance_quant : annex_k_chrominance_quant;
  const std::string what = "DQT " + std::to_string(id);
  f.expect(what + " length", 67, body.size() + 2);
  if (body.size() != 65) return;
  f.expect(what + " precision/id", hex(id), hex(body[0]));
  // Expected entries are the Annex K table halved, then zigzagged; for luminance they begin 8,6,6.
  f.expect(what + " entries", join(zigzag(at_quality_75(natural))), join(body.subspan(1)));
}

// Checks the 15-byte SOF0 payload; any other size stops after the length fault, since the fixed
// offsets below would not apply.
void check_frame(Faults& f, std::span<const std::uint8_t> body, int width, int height) {
  f.expect("SOF0 length", 17, body.size() + 2);
  if (body.size() != 15) return;
  f.expect("SOF0 precision", 8, int{body[0]});
  // SOF0 stores the height before the width, so the actual text is built from bytes 3-4 first to
  // match the expected width-first order.
  f.expect("SOF0 size", std::to_string(width) + " x " + std::to_string(height),
           std::to_string(be16(body, 3)) + " x " + std::to_string(be16(body, 1)));
  // Component id, sampling (h << 4 | v), quantization table.
  f.expect("SOF0 components", "3: 1 22 0, 2 11 1, 3 11 1",
           std::to_string(body[5]) + ": " + std::to_string(body[6]) + " " + hex(body[7]) + " " + std::to_string(body[8]) +
               ", " + std::to_string(body[9]) + " " + hex(body[10]) + " " + std::to_string(body[11]) + ", " +
               std::to_string(body[12]) + " " + hex(body[13]) + " " + std::to_string(body[14]));
}

// seen tallies the class/id bytes over all four DHT segments so the caller can tell a missing
// table from a duplicate; the tally comes before the lookup, so an unknown class/id is counted
// too.
void check_huffman(Faults& f, std::span<const std::uint8_t> body, std::map<int, int>& seen) {
  if (body.size() < 17) return f.expect("DHT length", ">= 19", body.size() + 2);
  // High nibble is the class, low nibble the id: byte 0x11 is AC table 1.
  const int table_class = body[0] >> 4, id = body[0] & 0x0F;
  const std::string what = std::string(table_class == 0 ? "DC" : "AC") + " table " + std::to_string(id);
  ++seen[body[0]];
  const HuffmanTable* expected = nullptr;
  for (const auto& t : annex_k_huffman) {
    if (t.table_class == table_class && t.id == id) expected = &t;
  }
  if (expected == nullptr) return f.expect("DHT class/id", "00, 01, 10 or 11", hex(body[0]));
  // Two length bytes, one class/id byte, 16 counts and the symbols: 2 + 17 + 12 = 31 for a DC
  // table.
  f.expect(what + " length", 2 + 17 + expected->values.size(), body.size() + 2);
  f.expect(what + " code counts", join(expected->counts), join(body.subspan(1, 16)));
  // subspan(17) takes every remaining byte, so extra or missing symbols fail here as well as in
  // the length.
  f.expect(what + " symbols", join(expected->values), join(body.subspan(17)));
}

// Checks the 10-byte SOS header: component count, three component/table pairs, spectral start and
// end, and the approximation byte.
void check_scan(Faults& f, std::span<const std::uint8_t> body) {
  f.expect("SOS length", 12, body.size() + 2);
  if (body.size() != 10) return;
  // Component id with its (DC << 4 | AC) tables, then spectral selection and approximation.
  f.expect("SOS", "3: 1 00, 2 11, 3 11; 0-63, 00",
           std::to_string(body[0]) + ": " + std::to_string(body[1]) + " " + hex(body[2]) + ", " + std::to_string(body[3]) +
               " " + hex(body[4]) + ", " + std::to_string(body[5]) + " " + hex(body[6]) + "; " + std::to_string(body[7]) +
               "-" + std::to_string(body[8]) + ", " + hex(body[9]));
}

// Returns every departure from the stored form as text, empty when the stream matches; a splitting
// error, a wrong segment order or trailing bytes end the check early, because the per-segment
// checks index segments by fixed position.
std::vector<std::string> stored_form_faults(std::span<const std::uint8_t> bytes, int width, int height) {
  Faults f;
  const Segments segments = split_segments(bytes);
  if (!segments.error.empty()) return {"stream: " + segments.error};
  std::string order;
  for (const auto& s : segments.list) order += hex(s.marker) + " ";
  // SOI APP0 APP1 DQT DQT SOF0 DHT x4 SOS EOI; a restart marker in the data would show up here too.
  f.expect("segment order", "D8 E0 E1 DB DB C0 C4 C4 C4 C4 DA D9 ", order);
  f.expect("bytes after EOI", 0, segments.trailing);
  // s[1] to s[10] below assume exactly the order just checked; with any other they would compare
  // the wrong segments or index past the end.
  if (!f.list.empty()) return f.list;
  const auto& s = segments.list;
  check_jfif(f, s[1].body);
  check_exif(f, s[2].body, width, height);
  check_quant(f, s[3].body, 0);
  check_quant(f, s[4].body, 1);
  check_frame(f, s[5].body, width, height);
  std::map<int, int> seen;
  // Segments 6 to 9 are the four DHTs in any order; each is matched by its class/id byte.
  for (std::size_t i = 6; i < 10; ++i) check_huffman(f, s[i].body, seen);
  // Keys are the class/id bytes 0x00, 0x01, 0x10, 0x11 printed in decimal, so four distinct tables
  // seen once each give exactly this text.
  f.expect("DHT tables, one of each", "0:1 1:1 16:1 17:1 ", [&] {
    std::string out;
    for (const auto& [key, n] : seen) out += std::to_string(key) + ":" + std::to_string(n) + " ";
    return out;
  }());
  check_scan(f, s[10].body);
  return f.list;
}

// Puts each fault on its own indented line after a newline, so the list reads under the stream
// name in the test message.
std::string report(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& line : faults) out += "\n  " + line;
  return out;
}

// The title slot maps to title.jpg, any other slot to a file numbered by the slot itself, e.g.
// slot 3 gives frame03.jpg.
std::string expected_name(int slot) {
  if (slot == title_slot) return "title.jpg";
  char name[16];
  std::snprintf(name, sizeof name, "frame%02d.jpg", slot);
  return name;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, which the
// test reports separately.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each built-in stream must carry its file's name and be byte for byte the file in
// ZINTARA_STORED_DIR.
TEST(StoredStreams, EachSlotHoldsItsFileBytes) {
  const auto streams = stored_streams();
  for (int slot = 0; slot < count; ++slot) {
    const Stream& s = streams[static_cast<std::size_t>(slot)];
    const auto file = file_bytes(std::string(ZINTARA_STORED_DIR) + "/" + expected_name(slot));
    const std::vector<std::uint8_t> built(s.data, s.data + s.size);
    EXPECT_EQ(expected_name(slot), s.name) << "slot " << slot;
    EXPECT_FALSE(file.empty()) << "slot " << slot << ": cannot read " << expected_name(slot);
    EXPECT_TRUE(built == file) << "slot " << slot << ": built-in " << s.size << " bytes differ from "
                               << expected_name(slot) << " (" << file.size() << " bytes)";
  }
}

// Every built-in stream is checked at the program's picture size, width_px x height_px.
TEST(StoredStreams, EveryStreamHasTheStoredForm) {
  for (const Stream& s : stored_streams()) {
    const auto faults = stored_form_faults({s.data, s.size}, width_px, height_px);
    EXPECT_TRUE(faults.empty()) << s.name << ":" << report(faults);
  }
}

TEST(StoredStreams, EveryStreamDecodesOpaque) {
  // One buffer, four bytes per pixel with rows 4 * width_px bytes apart, is reused for every
  // stream.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_px) * height_px * 4);
  for (const Stream& s : stored_streams()) {
    std::string why;
    EXPECT_EQ(DecodeError::none, decode(s, PixelLayout::bgrx, pixels.data(), 4 * width_px, &why)) << s.name << ": " << why;
    std::size_t translucent = 0;
    // Indices 3, 7, 11 and so on are the padding bytes of the BGRX pixels; each must be 0xFF.
    for (std::size_t i = 3; i < pixels.size(); i += 4) translucent += pixels[i] != 0xFF ? 1 : 0;
    EXPECT_EQ(0u, translucent) << s.name << ": pixels whose padding byte is not 0xFF";
  }
}

// The encoder writes the geometry it is given, in the same form, whatever the size.
TEST(StoredForm, EncoderWritesTheFormAtAnySize) {
  struct Row {
    int width, height;
  };
  // Odd widths, a single pixel and a strip 8 high, so the geometry written to SOF0 and Exif must
  // follow the input size, not the program's.
  const Row rows[] = {{900, 600}, {899, 600}, {1, 1}, {17, 9}, {1024, 8}};
  for (const Row& row : rows) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(row.width) * static_cast<std::size_t>(row.height) * 3);
    // i * 7 % 251 fills the input with varied bytes; the checker looks only at the segment
    // headers, not at the pixels.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
    const auto stream = art::encode_stored(rgb, row.width, row.height);
    const auto faults = stored_form_faults(stream, row.width, row.height);
    EXPECT_TRUE(faults.empty()) << row.width << " x " << row.height << ":" << report(faults);
  }
}

}  // namespace
}  // namespace zintara::pictures::test
