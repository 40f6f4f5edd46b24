// Decoding a built-in stream with TurboJPEG, straight into the caller's pixel buffer.
#include "pictures/pictures.h"

#include <turbojpeg.h>

#include <cassert>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace zintara::pictures {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The alpha formats, not the X ones: TurboJPEG leaves X undefined but sets alpha to 0xFF (opaque).
int turbojpeg_format(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::bgrx: return TJPF_BGRA;
    case PixelLayout::rgbx: return TJPF_RGBA;
    case PixelLayout::xrgb: return TJPF_ARGB;
    case PixelLayout::xbgr: return TJPF_ABGR;
  }
  return TJPF_BGRA;
}

// Stop at the first warning: a stream cut short would otherwise "succeed" with grey rows.
// Limit scans so a hostile progressive stream cannot run for ever.
constexpr int decode_flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

void tell(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

}  // namespace

DecodeError decode(const Stream& stream, PixelLayout layout, std::uint8_t* out, int pitch_bytes,
                   std::string* why) {
  assert(out != nullptr && pitch_bytes >= 4 * width_px);
  if (stream.data == nullptr || stream.size == 0) {
    tell(why, "the stream is empty");
    return DecodeError::not_jpeg;
  }
  // TurboJPEG takes the length as an unsigned long, which has 32 bits on Windows.
  if constexpr (sizeof(std::size_t) > sizeof(unsigned long)) {
    if (stream.size > std::numeric_limits<unsigned long>::max()) {
      tell(why, "the stream is longer than the decoder can take");
      return DecodeError::not_jpeg;
    }
  }
  const auto stream_bytes = static_cast<unsigned long>(stream.size);
  // One handle per call: TurboJPEG handles are not shared between threads.
  const Handle handle{tjInitDecompress()};
  if (!handle) throw std::bad_alloc();

  int stream_width = 0;
  int stream_height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), stream.data, stream_bytes, &stream_width, &stream_height,
                          &subsampling, &colorspace) != 0) {
    tell(why, tjGetErrorStr2(handle.get()));
    return DecodeError::not_jpeg;
  }
  // A stream cut before its frame header reads as tables only: no picture at all.
  if (stream_width <= 0 || stream_height <= 0) {
    tell(why, "no frame header: the stream holds no picture");
    return DecodeError::not_jpeg;
  }
  if (stream_width != width_px || stream_height != height_px) {
    tell(why, std::to_string(stream_width) + " x " + std::to_string(stream_height) + " pixels, not " +
                  std::to_string(width_px) + " x " + std::to_string(height_px));
    return DecodeError::wrong_size;
  }
  if (tjDecompress2(handle.get(), stream.data, stream_bytes, out, width_px, pitch_bytes, height_px,
                    turbojpeg_format(layout), decode_flags) != 0) {
    tell(why, tjGetErrorStr2(handle.get()));
    return DecodeError::corrupt_data;
  }
  return DecodeError::none;
}

std::string describe(const Stream& stream, DecodeError error, std::string_view why) {
  std::string line = "Picture ";
  line += stream.name;
  switch (error) {
    case DecodeError::none: line += " decoded"; break;
    case DecodeError::not_jpeg: line += " cannot be read: it is not a readable JPEG stream"; break;
    case DecodeError::wrong_size: line += " has the wrong size"; break;
    case DecodeError::corrupt_data: line += " is damaged or cut short"; break;
  }
  if (!why.empty()) {
    line += " (";
    // Keep it to one line whatever the decoder said.
    for (const char c : why) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += ")";
  }
  line += ".";
  return line;
}

}  // namespace zintara::pictures
