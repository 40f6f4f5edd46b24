// A damaged built-in picture stops the program, whatever slot it is in: a damaged title before any
// window, with the picture error; a damaged frame, decoded while the title is up, through the
// window's fault report. Either way a message naming that picture and no other.
// Runs on SDL's dummy video driver, so it needs no display.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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

const char* error_name(std::optional<StartError> e) {
  if (!e) return "none";
  switch (*e) {
    case StartError::video: return "video";
    case StartError::window: return "window";
    case StartError::picture: return "picture";
  }
  return "?";
}

struct Outcome {
  bool window = false;
  std::optional<StartError> error;  // none where the window was made
  std::string message;        // from the start, or the window's fault report
  int reports = 0;            // fault reports the window made
  std::string frames_fault;   // what finish_pictures() said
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
  auto started = MainWindow::create(streams);
  o.window = started.ok();
  if (!started.ok()) {
    o.error = started.failure().error;
    o.message = started.failure().message;
  } else {
    MainWindow* window = started.value().get();
    window->on_picture_fault([&o](const std::string& why) {
      ++o.reports;
      o.message = why;
    });
    o.frames_fault = window->finish_pictures();
  }
  return o;
}

TEST(StartWithDamage, EverySlotIsCheckedAndTheDamagedOneNamed) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (int slot = 0; slot < count; ++slot) {
    const Damage& damage = kinds[slot % std::size(kinds)];
    const Outcome o = start_with({slot}, damage);
    const std::string row = std::string(stored_streams()[static_cast<std::size_t>(slot)].name) + ", " + damage.what;
    if (slot == title_slot) {
      EXPECT_FALSE(o.window) << row << ": a window came up without its title picture";
      EXPECT_STREQ(error_name(o.error), "picture") << row << ": " << o.message;
    } else {
      EXPECT_TRUE(o.window) << row << ": the window waits only for the title; " << o.message;
      EXPECT_EQ(o.reports, 1) << row << ": the damaged frame must be reported once";
      EXPECT_EQ(o.frames_fault, o.message) << row;
    }
    for (int other = 0; other < count; ++other) {
      const std::string_view name = stored_streams()[static_cast<std::size_t>(other)].name;
      EXPECT_EQ(o.message.find(name) != std::string::npos, other == slot)
          << row << ": the message must name " << stored_streams()[static_cast<std::size_t>(slot)].name
          << " and no other picture\n  message: " << o.message;
    }
  }
}

// The title and a frame both damaged: no window, and the title named, since it decodes first.
TEST(StartWithDamage, DamagedTitleAndFrameNameTheTitle) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const Outcome o = start_with({0, title_slot}, kinds[0]);
  EXPECT_FALSE(o.window);
  EXPECT_STREQ(error_name(o.error), "picture") << o.message;
  EXPECT_NE(o.message.find(stored_streams()[title_slot].name), std::string::npos) << o.message;
  EXPECT_EQ(o.message.find(stored_streams()[0].name), std::string::npos) << o.message;
}

}  // namespace
}  // namespace zintara::pictures::test
