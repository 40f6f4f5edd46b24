// libFuzzer target: bytes become an event sequence played through the real loop with the fake
// window; a broken invariant of loop_properties.h aborts, which the fuzzer reports as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/anim/loop_properties.h"

namespace {

using zintara::anim::testing::Event;

// One event per opcode byte; a key takes one more byte (the code), a move four (two pixels within
// the +-65536 a display can report; the fake clock sums every pause, and far beyond that it would
// overflow). Too few bytes left end the sequence.
std::vector<Event> events_from(const std::uint8_t* data, std::size_t size) {
  std::vector<Event> events;
  std::size_t at = 0;
  auto take_pixel = [&] {
    std::int16_t half = 0;
    std::memcpy(&half, data + at, sizeof half);
    at += sizeof half;
    return 2 * int{half};
  };
  while (at < size) {
    const std::uint8_t op = data[at++];
    switch (op % 8) {
      case 0: case 1: case 2:
        if (at + 1 > size) return events;
        events.push_back({Event::key, static_cast<std::int16_t>(data[at++])});
        break;
      case 3: {
        if (at + 4 > size) return events;
        Event e{Event::move};
        e.px = take_pixel();
        e.py = take_pixel();
        events.push_back(e);
        break;
      }
      case 4: events.push_back({Event::click}); break;
      case 5: events.push_back({Event::double_click}); break;
      default: events.push_back({Event::tick}); break;
    }
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = zintara::anim::testing::play(events_from(data, size));
  if (!result.violation.empty()) {
    std::fprintf(stderr, "loop invariant broken: %s\n", result.violation.c_str());
    std::abort();
  }
  return 0;
}
