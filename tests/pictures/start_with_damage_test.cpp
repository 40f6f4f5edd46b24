// A damaged built-in picture stops the start, whatever slot it is in and whichever decoding
// thread meets it: no window, the picture error, and a message naming that picture.
// Runs on SDL's dummy video driver, so it needs no display.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "jpeg_segments.h"
#include "pictures/pictures.h"
#include "window/sdl_window.h"

namespace zintara::pictures::test {
namespace {

using window::MainWindow;
using window::StartError;

struct Damage {
  const char* what;
  std::function<void(std::vector<std::uint8_t>&)> make;
};

std::size_t sof0_at(const std::vector<std::uint8_t>& b) {
  const Segments s = split_segments(b);
  for (const Segment& seg : s.list) {
    if (seg.marker == sof0) return seg.offset;
  }
  return 0;
}

// One of each error kind, taken in turn by the slots.
const Damage kinds[] = {
    {"cut after the frame header", [](std::vector<std::uint8_t>& b) { b.resize(sof0_at(b) + 19); }},
    {"height 601", [](std::vector<std::uint8_t>& b) { b[sof0_at(b) + 6] = (height_px + 1) & 0xFF; }},
    {"cut in the coded data", [](std::vector<std::uint8_t>& b) { b.resize(b.size() * 3 / 4); }},
};

const char* error_name(StartError e) {
  switch (e) {
    case StartError::none: return "none";
    case StartError::video: return "video";
    case StartError::window: return "window";
    case StartError::picture: return "picture";
  }
  return "?";
}

struct Outcome {
  bool window = false;
  StartError error = StartError::none;
  std::string message;
};

Outcome start_with(const std::vector<int>& damaged_slots, const Damage& damage) {
  std::array<Stream, count> streams{};
  std::copy(stored_streams().begin(), stored_streams().end(), streams.begin());
  std::vector<std::vector<std::uint8_t>> bytes;
  bytes.reserve(damaged_slots.size());
  for (const int slot : damaged_slots) {
    const Stream& good = streams[static_cast<std::size_t>(slot)];
    bytes.emplace_back(good.data, good.data + good.size);
    damage.make(bytes.back());
    streams[static_cast<std::size_t>(slot)] = {bytes.back().data(), bytes.back().size(), good.name};
  }
  Outcome o;
  o.window = MainWindow::create(&o.error, &o.message, streams) != nullptr;
  return o;
}

TEST(StartWithDamage, EverySlotIsCheckedAndTheDamagedOneNamed) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (int slot = 0; slot < count; ++slot) {
    const Damage& damage = kinds[slot % std::size(kinds)];
    const Outcome o = start_with({slot}, damage);
    const std::string row = std::string(stored_streams()[static_cast<std::size_t>(slot)].name) + ", " + damage.what;
    EXPECT_FALSE(o.window) << row << ": a window came up without all nineteen pictures";
    EXPECT_STREQ(error_name(o.error), "picture") << row << ": " << o.message;
    for (int other = 0; other < count; ++other) {
      const std::string_view name = stored_streams()[static_cast<std::size_t>(other)].name;
      EXPECT_EQ(o.message.find(name) != std::string::npos, other == slot)
          << row << ": the message must name " << stored_streams()[static_cast<std::size_t>(slot)].name
          << " and no other picture\n  message: " << o.message;
    }
  }
}

// Both decoding threads meet a damaged picture: still one clear message, naming one of them.
TEST(StartWithDamage, DamageInBothHalvesNamesOneOfThem) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const Outcome o = start_with({0, title_slot}, kinds[0]);
  EXPECT_FALSE(o.window);
  EXPECT_STREQ(error_name(o.error), "picture") << o.message;
  const bool names_one = o.message.find(stored_streams()[0].name) != std::string::npos ||
                         o.message.find(stored_streams()[title_slot].name) != std::string::npos;
  EXPECT_TRUE(names_one) << o.message;
}

}  // namespace
}  // namespace zintara::pictures::test
