// The slot table of built-in streams; the bytes themselves come from the generated .incbin file.
#include "pictures/pictures.h"

#include <array>

// Each stream has a start label and a 32-bit size word; both are defined in the generated assembly.
// They stay inside the program: hidden on ELF; a Windows program exports nothing unless asked.
#if defined(_WIN32)
#define ZINTARA_PROGRAM_LOCAL
#else
#define ZINTARA_PROGRAM_LOCAL __attribute__((visibility("hidden")))
#endif
#define ZINTARA_STREAM_SYMBOLS(name)                                          \
  extern "C" ZINTARA_PROGRAM_LOCAL const std::uint8_t zintara_stream_##name[]; \
  extern "C" ZINTARA_PROGRAM_LOCAL const std::uint32_t zintara_stream_##name##_size;

ZINTARA_STREAM_SYMBOLS(frame00)
ZINTARA_STREAM_SYMBOLS(frame01)
ZINTARA_STREAM_SYMBOLS(frame02)
ZINTARA_STREAM_SYMBOLS(frame03)
ZINTARA_STREAM_SYMBOLS(frame04)
ZINTARA_STREAM_SYMBOLS(frame05)
ZINTARA_STREAM_SYMBOLS(frame06)
ZINTARA_STREAM_SYMBOLS(frame07)
ZINTARA_STREAM_SYMBOLS(frame08)
ZINTARA_STREAM_SYMBOLS(frame09)
ZINTARA_STREAM_SYMBOLS(frame10)
ZINTARA_STREAM_SYMBOLS(frame11)
ZINTARA_STREAM_SYMBOLS(frame12)
ZINTARA_STREAM_SYMBOLS(frame13)
ZINTARA_STREAM_SYMBOLS(frame14)
ZINTARA_STREAM_SYMBOLS(frame15)
ZINTARA_STREAM_SYMBOLS(frame16)
ZINTARA_STREAM_SYMBOLS(frame17)
ZINTARA_STREAM_SYMBOLS(title)

#undef ZINTARA_STREAM_SYMBOLS
#undef ZINTARA_PROGRAM_LOCAL

namespace zintara::pictures {

#define ZINTARA_STREAM(name) \
  Stream { zintara_stream_##name, static_cast<std::size_t>(zintara_stream_##name##_size), #name ".jpg" }

std::span<const Stream, count> stored_streams() {
  // Built on first use: the sizes are link-time data, and other start-up code may ask first.
  static const std::array<Stream, count> streams = {
      ZINTARA_STREAM(frame00), ZINTARA_STREAM(frame01), ZINTARA_STREAM(frame02), ZINTARA_STREAM(frame03),
      ZINTARA_STREAM(frame04), ZINTARA_STREAM(frame05), ZINTARA_STREAM(frame06), ZINTARA_STREAM(frame07),
      ZINTARA_STREAM(frame08), ZINTARA_STREAM(frame09), ZINTARA_STREAM(frame10), ZINTARA_STREAM(frame11),
      ZINTARA_STREAM(frame12), ZINTARA_STREAM(frame13), ZINTARA_STREAM(frame14), ZINTARA_STREAM(frame15),
      ZINTARA_STREAM(frame16), ZINTARA_STREAM(frame17), ZINTARA_STREAM(title),
  };
  return streams;
}

#undef ZINTARA_STREAM

}  // namespace zintara::pictures
