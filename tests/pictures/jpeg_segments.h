// Test helper: splits a JPEG stream into its marker segments, independently of any JPEG library.
// Owns nothing; the segments point into the caller's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zintara::pictures::test {

inline constexpr std::uint8_t soi = 0xD8, eoi = 0xD9, sos = 0xDA, dqt = 0xDB, dht = 0xC4, sof0 = 0xC0, dri = 0xDD,
                              com = 0xFE, app0 = 0xE0, app1 = 0xE1;

struct Segment {
  std::uint8_t marker;
  std::size_t offset;                   // of the 0xFF that starts the marker
  std::size_t end;                      // one past the segment (marker, length and payload)
  std::span<const std::uint8_t> body;   // payload after the two length bytes; empty for SOI, EOI, RSTn
};

struct Segments {
  std::vector<Segment> list;   // in stream order; markers met inside the coded data are listed too
  std::size_t coded_begin = 0; // first byte after the SOS segment
  std::size_t trailing = 0;    // bytes after EOI
  std::string error;           // empty when the stream could be walked to EOI
};

inline Segments split_segments(std::span<const std::uint8_t> bytes) {
  Segments out;
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != soi) {
    out.error = "no SOI at the start";
    return out;
  }
  out.list.push_back({soi, 0, 2, {}});
  std::size_t at = 2;
  for (;;) {  // header segments, up to and including SOS
    if (at + 4 > bytes.size() || bytes[at] != 0xFF) {
      out.error = "no marker at byte " + std::to_string(at);
      return out;
    }
    const std::uint8_t marker = bytes[at + 1];
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) {
      out.error = "segment at byte " + std::to_string(at) + " runs past the end";
      return out;
    }
    out.list.push_back({marker, at, at + 2 + length, bytes.subspan(at + 4, length - 2)});
    at += 2 + length;
    if (marker == sos) break;
  }
  out.coded_begin = at;
  for (; at + 1 < bytes.size(); ++at) {  // coded data: 0xFF 0x00 is a stuffed byte, anything else a marker
    if (bytes[at] != 0xFF || bytes[at + 1] == 0x00) continue;
    out.list.push_back({bytes[at + 1], at, at + 2, {}});
    if (bytes[at + 1] == eoi) {
      out.trailing = bytes.size() - (at + 2);
      return out;
    }
    ++at;
  }
  out.error = "no EOI after the coded data";
  return out;
}

}  // namespace zintara::pictures::test
