// The stored form written with the libjpeg API. libjpeg reports fatal errors by a callback that
// must not return, so the libjpeg calls sit in one function with setjmp and no C++ objects.
#include "pictures/art/stored_form.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h

#include <array>
#include <memory>
#include <new>
#include <string>

namespace zintara::pictures::art {
namespace {

constexpr int max_dimension_px = 65500;  // libjpeg's own limit
constexpr std::size_t output_chunk_bytes = 64 * 1024;

// ---- Exif APP1 payload: geometry tags only ----

constexpr std::uint16_t tiff_short = 3;
constexpr std::uint16_t photometric_rgb = 2;

void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
}
void put32(std::vector<std::uint8_t>& out, unsigned value) {
  put16(out, value & 0xFFFFu);
  put16(out, value >> 16);
}

std::vector<std::uint8_t> exif_geometry(int width, int height) {
  std::vector<std::uint8_t> out;
  out.reserve(96);
  // "Exif\0\0", then a little-endian TIFF header; TIFF offsets count from its first byte.
  for (const std::uint8_t byte : {'E', 'x', 'i', 'f', '\0', '\0', 'I', 'I'}) out.push_back(byte);
  put16(out, 42);
  put32(out, 8);  // IFD0 straight after the header
  constexpr unsigned entry_count = 5;
  constexpr unsigned bits_offset = 8 + 2 + entry_count * 12 + 4;  // BitsPerSample values follow the IFD
  put16(out, entry_count);
  // Entries in ascending tag order: tag, type, count, value (left-justified) or offset.
  const auto entry = [&out](unsigned tag, unsigned value_count, unsigned value) {
    put16(out, tag);
    put16(out, tiff_short);
    put32(out, value_count);
    if (value_count == 1) {
      put16(out, value);
      put16(out, 0);
    } else {
      put32(out, value);
    }
  };
  entry(0x0100, 1, static_cast<unsigned>(width));   // ImageWidth
  entry(0x0101, 1, static_cast<unsigned>(height));  // ImageLength
  entry(0x0102, 3, bits_offset);                    // BitsPerSample
  entry(0x0106, 1, photometric_rgb);                // PhotometricInterpretation
  entry(0x0115, 1, 3);                              // SamplesPerPixel
  put32(out, 0);                                    // no IFD1, so no thumbnail
  for (int i = 0; i < 3; ++i) put16(out, 8);
  return out;
}

// ---- libjpeg plumbing ----

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  std::array<char, JMSG_LENGTH_MAX> message;
};

// Appends output to a vector in chunks; `pub` first so libjpeg's pointer converts back.
struct Destination {
  jpeg_destination_mgr pub;
  std::array<JOCTET, output_chunk_bytes> chunk;
  std::vector<std::uint8_t>* out;
};

// Everything the libjpeg run touches lives here, outside the frame that calls setjmp.
struct Job {
  jpeg_compress_struct cinfo;
  ErrorManager error;
  Destination dest;
  const std::uint8_t* rgb;
  int width;
  int height;
  const std::vector<std::uint8_t>* exif;
};

extern "C" void on_fatal_error(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message.data());
  std::longjmp(error->jump, 1);
}

bool append_chunk(Destination& dest, std::size_t bytes) noexcept {
  try {
    dest.out->insert(dest.out->end(), dest.chunk.begin(), dest.chunk.begin() + static_cast<std::ptrdiff_t>(bytes));
    return true;
  } catch (...) {
    return false;
  }
}

extern "C" void dest_init(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->chunk.data();
  dest->pub.free_in_buffer = dest->chunk.size();
}

extern "C" boolean dest_empty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // libjpeg calls this only with the whole chunk full.
  if (!append_chunk(*dest, dest->chunk.size())) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->chunk.data();
  dest->pub.free_in_buffer = dest->chunk.size();
  return TRUE;
}

extern "C" void dest_term(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  if (!append_chunk(*dest, dest->chunk.size() - dest->pub.free_in_buffer)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Returns false with job.error.message set if libjpeg failed. No C++ objects live in this frame.
bool run_libjpeg(Job& job) {
  jpeg_compress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.error.pub);
  job.error.pub.error_exit = on_fatal_error;
  if (setjmp(job.error.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  job.dest.pub.init_destination = dest_init;
  job.dest.pub.empty_output_buffer = dest_empty;
  job.dest.pub.term_destination = dest_term;
  cinfo.dest = &job.dest.pub;

  cinfo.image_width = static_cast<JDIMENSION>(job.width);
  cinfo.image_height = static_cast<JDIMENSION>(job.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);  // YCbCr, the Annex K Huffman tables, JFIF header on
  jpeg_set_quality(&cinfo, stored_quality, TRUE);
  cinfo.optimize_coding = FALSE;
  cinfo.arith_code = FALSE;
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 1;
  cinfo.density_unit = 1;  // dots per inch
  cinfo.X_density = stored_density_dpi;
  cinfo.Y_density = stored_density_dpi;
  cinfo.write_Adobe_marker = FALSE;
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }

  // SOI and APP0 go out here; APP1 must follow before the first scanline brings DQT and SOF0.
  jpeg_start_compress(&cinfo, TRUE);
  jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.exif->data(), static_cast<unsigned>(job.exif->size()));
  const std::size_t row_bytes = static_cast<std::size_t>(job.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but it only reads the rows.
    JSAMPROW row = const_cast<JSAMPROW>(job.rgb + cinfo.next_scanline * row_bytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_stored(std::span<const std::uint8_t> rgb, int width, int height) {
  if (width < 1 || width > max_dimension_px || height < 1 || height > max_dimension_px) {
    throw EncodeError("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                      " is outside 1.." + std::to_string(max_dimension_px));
  }
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (rgb.size() != expected) {
    throw EncodeError("pixel data holds " + std::to_string(rgb.size()) + " bytes, " + std::to_string(width) +
                      " x " + std::to_string(height) + " RGB needs " + std::to_string(expected));
  }
  const std::vector<std::uint8_t> exif = exif_geometry(width, height);
  std::vector<std::uint8_t> stream;
  stream.reserve(expected / 8);
  auto job = std::make_unique<Job>();  // the output chunk is too big for the stack
  job->dest.out = &stream;
  job->rgb = rgb.data();
  job->width = width;
  job->height = height;
  job->exif = &exif;
  if (!run_libjpeg(*job)) throw EncodeError(std::string("libjpeg: ") + job->error.message.data());
  return stream;
}

}  // namespace zintara::pictures::art
