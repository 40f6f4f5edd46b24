// Decoding: damaged streams give the named error and a message naming the picture, never a crash;
// good streams round-trip through the encoder within JPEG tolerance, in every pixel layout.
#include "pictures/art/stored_form.h"
#include "pictures/decode_all.h"
#include "pictures/pictures.h"
#include "jpeg_segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zintara::pictures::test {
namespace {

constexpr int pitch_bytes = 4 * width_px;
constexpr std::size_t picture_bytes = static_cast<std::size_t>(pitch_bytes) * height_px;

const char* error_name(DecodeError e) {
  switch (e) {
    case DecodeError::none: return "none";
    case DecodeError::not_jpeg: return "not_jpeg";
    case DecodeError::wrong_size: return "wrong_size";
    case DecodeError::corrupt_data: return "corrupt_data";
  }
  return "?";
}

using Rgb = std::vector<std::uint8_t>;

// A smooth test picture: gradients in all three channels and a soft bright blob.
Rgb smooth_picture(int width, int height) {
  Rgb rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double blob = std::exp(-(std::pow(x - 0.6 * width, 2) + std::pow(y - 0.4 * height, 2)) / 5000.0);
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
      rgb[at] = static_cast<std::uint8_t>(20 + 180.0 * x / width + 50 * blob);
      rgb[at + 1] = static_cast<std::uint8_t>(40 + 150.0 * y / height + 60 * blob);
      rgb[at + 2] = static_cast<std::uint8_t>(200 - 120.0 * x / width + 30 * blob);
    }
  }
  return rgb;
}

Rgb flat_picture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Rgb rgb(static_cast<std::size_t>(width_px) * height_px * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  return rgb;
}

// ---- Damaged streams ----
// Every stored stream, damaged in many ways. Damage to the stream's structure or to what the
// picture is must be refused with a named error; damage where JPEG has no check (quantizer values,
// Huffman symbols, coded data) may still decode, and then it must only never crash or overrun.

using Outcomes = std::vector<DecodeError>;
const Outcomes any_error = {DecodeError::not_jpeg, DecodeError::wrong_size, DecodeError::corrupt_data};
const Outcomes decodes_or_corrupt = {DecodeError::none, DecodeError::corrupt_data};

struct Damage {
  std::string what;
  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>, const Segments&)> make;
  Outcomes allowed;
};

std::string hex(std::uint8_t byte) {
  const char* digits = "0123456789ABCDEF";
  return {digits[byte >> 4], digits[byte & 0x0F]};
}

std::string names(const Outcomes& outcomes) {
  std::string text;
  for (const DecodeError e : outcomes) text += (text.empty() ? "" : " or ") + std::string(error_name(e));
  return text;
}

const Segment& first(const Segments& s, std::uint8_t marker) {
  return *std::find_if(s.list.begin(), s.list.end(), [&](const Segment& seg) { return seg.marker == marker; });
}

// Sets (or with `flip`, XORs) the byte at `at` of the stream.
auto poke(std::size_t at, std::uint8_t value, bool flip = false) {
  return [=](std::vector<std::uint8_t> b, const Segments&) {
    b[at] = flip ? static_cast<std::uint8_t>(b[at] ^ value) : value;
    return b;
  };
}

auto cut_at(std::size_t n) {
  return [n](std::vector<std::uint8_t> b, const Segments&) {
    b.resize(n);
    return b;
  };
}

std::vector<Damage> damage_table(const std::vector<std::uint8_t>& good) {
  const Segments seg = split_segments(good);
  std::vector<Damage> rows;
  // Cut at every segment boundary: while the header is incomplete nothing can be read;
  // once the header is whole, a stream cut short is damaged data.
  rows.push_back({"empty", cut_at(0), {DecodeError::not_jpeg}});
  for (const Segment& s : seg.list) {
    if (s.marker == eoi) {
      rows.push_back({"cut before EOI", cut_at(s.offset), {DecodeError::corrupt_data}});
      break;
    }
    rows.push_back({"cut after segment FF" + hex(s.marker) + " (offset " + std::to_string(s.end) + ")", cut_at(s.end),
                    {s.marker == sos ? DecodeError::corrupt_data : DecodeError::not_jpeg}});
  }
  rows.push_back({"cut in the middle of the coded data", cut_at((seg.coded_begin + good.size()) / 2), {DecodeError::corrupt_data}});
  rows.push_back({"whole stream (control)", cut_at(good.size()), {DecodeError::none}});

  const auto set = [](std::uint8_t marker, std::size_t body_at, std::uint8_t value) {
    return [=](std::vector<std::uint8_t> b, const Segments& s) {
      b[first(s, marker).offset + 4 + body_at] = value;
      return b;
    };
  };
  rows.push_back({"SOI first byte flipped", poke(0, 0x00), {DecodeError::not_jpeg}});
  rows.push_back({"SOF0 precision 0", set(sof0, 0, 0), {DecodeError::not_jpeg}});
  rows.push_back({"SOF0 width 0", [](std::vector<std::uint8_t> b, const Segments& s) {
                    const std::size_t at = first(s, sof0).offset + 4 + 3;
                    b[at] = b[at + 1] = 0;
                    return b;
                  }, {DecodeError::not_jpeg}});
  rows.push_back({"SOF0 component count 0", set(sof0, 5, 0), {DecodeError::not_jpeg}});
  rows.push_back({"SOF0 height 601", set(sof0, 2, static_cast<std::uint8_t>((height_px + 1) & 0xFF)), {DecodeError::wrong_size}});
  rows.push_back({"SOF0 height 599", set(sof0, 2, static_cast<std::uint8_t>((height_px - 1) & 0xFF)), {DecodeError::wrong_size}});
  rows.push_back({"SOF0 width 901", set(sof0, 4, static_cast<std::uint8_t>((width_px + 1) & 0xFF)), {DecodeError::wrong_size}});
  rows.push_back({"SOF0 width and height swapped", [](std::vector<std::uint8_t> b, const Segments& s) {
                    const std::size_t at = first(s, sof0).offset + 4 + 1;
                    std::swap_ranges(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                     b.begin() + static_cast<std::ptrdiff_t>(at + 2));
                    return b;
                  }, {DecodeError::wrong_size}});
  rows.push_back({"DQT table id 5", set(dqt, 0, 0x05), {DecodeError::not_jpeg}});
  rows.push_back({"DHT class/id 0x25", set(dht, 0, 0x25), {DecodeError::not_jpeg}});
  rows.push_back({"Exif payload scrambled (ignored)", set(app1, 8, 0x5A), {DecodeError::none}});
  rows.push_back({"EOI marker flipped", [](std::vector<std::uint8_t> b, const Segments&) {
                    b.back() = 0x00;
                    return b;
                  }, {DecodeError::corrupt_data}});
  rows.push_back({"EOI early in the coded data", [](std::vector<std::uint8_t> b, const Segments& s) {
                    const std::size_t at = (s.coded_begin + b.size()) / 2;
                    b[at] = 0xFF;
                    b[at + 1] = eoi;
                    return b;
                  }, {DecodeError::corrupt_data}});
  rows.push_back({"bytes after EOI (ignored)", [](std::vector<std::uint8_t> b, const Segments&) {
                    b.insert(b.end(), 100, 0xA5);
                    return b;
                  }, {DecodeError::none}});

  // The coded data, at fifteen places, a whole byte and a single bit. Without restart markers a
  // flip throws the Huffman decoding out of step; the decoder reports it when the data then runs
  // short or is left over, but codes often fall back into step and give a wrong picture unnoticed.
  constexpr std::size_t places = 16;
  for (std::size_t k = 1; k < places; ++k) {
    const std::size_t at = seg.coded_begin + (good.size() - 2 - seg.coded_begin) * k / places;
    for (const std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
      rows.push_back({"coded byte " + std::to_string(at) + " ^ " + hex(mask), poke(at, mask, true), decodes_or_corrupt});
    }
  }

  // Every header segment: its marker, its length and a cut inside it. A header whose segments
  // cannot be walked is no JPEG stream.
  int index = 0;
  for (const Segment& s : seg.list) {
    if (s.offset >= seg.coded_begin) break;
    if (s.marker == soi) continue;
    const std::string name = "segment " + std::to_string(++index) + " (FF" + hex(s.marker) + ")";
    const std::uint8_t length_low = good[s.offset + 3];
    rows.push_back({name + ": marker byte cleared", poke(s.offset, 0x00), {DecodeError::not_jpeg}});
    rows.push_back({name + ": marker code cleared", poke(s.offset + 1, 0x00), {DecodeError::not_jpeg}});
    rows.push_back({name + ": length far past the end", poke(s.offset + 2, 0xFF, true), {DecodeError::not_jpeg}});
    rows.push_back({name + ": length 1", [at = s.offset](std::vector<std::uint8_t> b, const Segments&) {
                      b[at + 2] = 0;
                      b[at + 3] = 1;
                      return b;
                    }, {DecodeError::not_jpeg}});
    rows.push_back({name + ": length one short", poke(s.offset + 3, static_cast<std::uint8_t>(length_low - 1)), {DecodeError::not_jpeg}});
    rows.push_back({name + ": length one long", poke(s.offset + 3, static_cast<std::uint8_t>(length_low + 1)), {DecodeError::not_jpeg}});
    rows.push_back({name + ": cut in the middle", cut_at((s.offset + s.end) / 2), {DecodeError::not_jpeg}});

    // The payload, byte by byte where each byte says what the picture is.
    const std::size_t body = s.offset + 4;
    const std::size_t body_size = s.end - body;
    auto flip = [&](std::size_t i, const char* part, const Outcomes& allowed) {
      rows.push_back({name + ": " + part + " byte " + std::to_string(i) + " flipped", poke(body + i, 0xFF, true), allowed});
    };
    if (s.marker == sof0 || s.marker == sos) {
      // Precision, size, components, sampling, tables, spectral range: nothing here is spare.
      for (std::size_t i = 0; i < body_size; ++i) flip(i, "payload", any_error);
    } else if (s.marker == dht) {
      // Class and id, and the 16 code counts that shape the table; the symbols are only values.
      std::size_t symbols = 0;
      for (std::size_t i = 1; i < 17; ++i) symbols += good[body + i];
      for (std::size_t i = 0; i < 17; ++i) flip(i, "table id or code count", {DecodeError::not_jpeg});
      for (const std::size_t i : {std::size_t{17}, 17 + symbols / 2, 16 + symbols}) flip(i, "symbol", decodes_or_corrupt);
    } else if (s.marker == dqt) {
      flip(0, "table id", {DecodeError::not_jpeg});
      // A quantizer value only scales the picture; no decoder can tell it was changed.
      flip(1 + 64 / 2, "quantizer value", {DecodeError::none});
    }
  }
  return rows;
}

// Decodes into a buffer with guard bytes after the picture: even a damaged stream that decodes
// must not write past the picture's rows.
void check_damage(const Stream& good_stream) {
  constexpr std::size_t guard_bytes = 4096;
  constexpr std::uint8_t guard = 0x5A;
  const std::vector<std::uint8_t> good(good_stream.data, good_stream.data + good_stream.size);
  const Segments seg = split_segments(good);
  ASSERT_TRUE(seg.error.empty()) << seg.error;
  std::vector<std::uint8_t> pixels(picture_bytes + guard_bytes);
  for (const Damage& row : damage_table(good)) {
    const std::vector<std::uint8_t> bytes = row.make(good, seg);
    const Stream damaged{bytes.data(), bytes.size(), good_stream.name};
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(picture_bytes), pixels.end(), guard);
    std::string why;
    const DecodeError got = decode(damaged, PixelLayout::bgrx, pixels.data(), pitch_bytes, &why);
    EXPECT_NE(std::find(row.allowed.begin(), row.allowed.end(), got), row.allowed.end())
        << good_stream.name << ", " << row.what << "\n  expected " << names(row.allowed) << "\n  actual   "
        << error_name(got) << ": " << why;
    EXPECT_EQ(std::count(pixels.begin() + static_cast<std::ptrdiff_t>(picture_bytes), pixels.end(), guard),
              static_cast<std::ptrdiff_t>(guard_bytes))
        << good_stream.name << ", " << row.what << ": written past the picture";
    if (got == DecodeError::none) continue;
    const std::string line = describe(damaged, got, why);
    EXPECT_NE(std::string::npos, line.find(good_stream.name)) << row.what << ": " << line;
    EXPECT_EQ(std::string::npos, line.find('\n')) << row.what << ": " << line;
    EXPECT_FALSE(why.empty()) << row.what << ": the decoder said nothing";
  }
}

class StoredStream : public ::testing::TestWithParam<int> {
 protected:
  const Stream& stream() const { return stored_streams()[static_cast<std::size_t>(GetParam())]; }
};

TEST_P(StoredStream, DamageGivesTheNamedError) { check_damage(stream()); }

std::string stream_name(const ::testing::TestParamInfo<int>& slot) {
  const std::string_view name = stored_streams()[static_cast<std::size_t>(slot.param)].name;
  return std::string(name.substr(0, name.find('.')));
}

INSTANTIATE_TEST_SUITE_P(Every, StoredStream, ::testing::Range(0, count), stream_name);

TEST(Decode, WrongSizeStreamIsRefusedByName) {
  struct Row {
    int width, height;
  };
  for (const Row row : {Row{899, 600}, Row{900, 601}, Row{600, 900}, Row{8, 8}}) {
    const auto bytes = art::encode_stored(smooth_picture(row.width, row.height), row.width, row.height);
    const Stream stream{bytes.data(), bytes.size(), "frame07.jpg"};
    std::vector<std::uint8_t> pixels(picture_bytes + 64);
    std::string why;
    const DecodeError got = decode(stream, PixelLayout::rgbx, pixels.data(), pitch_bytes, &why);
    EXPECT_STREQ("wrong_size", error_name(got)) << row.width << " x " << row.height;
    const std::string line = describe(stream, got, why);
    EXPECT_NE(std::string::npos, line.find("frame07.jpg")) << line;
    EXPECT_NE(std::string::npos, line.find(std::to_string(row.width) + " x " + std::to_string(row.height))) << line;
  }
}

// ---- Round trip and layouts ----

struct Error {
  double mean;
  int max;
};

// Compares decoded pixels in `layout` with the source, channel by channel; padding must read 0xFF.
Error compare(const Rgb& source, const std::vector<std::uint8_t>& pixels, int pitch, std::array<int, 4> rgbx_offsets,
              int& non_opaque) {
  long total = 0;
  int worst = 0;
  non_opaque = 0;
  for (int y = 0; y < height_px; ++y) {
    for (int x = 0; x < width_px; ++x) {
      const std::size_t src = (static_cast<std::size_t>(y) * width_px + static_cast<std::size_t>(x)) * 3;
      const std::size_t dst = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(x) * 4;
      for (std::size_t c = 0; c < 3; ++c) {
        const int d = std::abs(int{source[src + c]} - int{pixels[dst + static_cast<std::size_t>(rgbx_offsets[c])]});
        total += d;
        worst = std::max(worst, d);
      }
      non_opaque += pixels[dst + static_cast<std::size_t>(rgbx_offsets[3])] != 0xFF ? 1 : 0;
    }
  }
  return {static_cast<double>(total) / (3.0 * width_px * height_px), worst};
}

TEST(Decode, RoundTripWithinJpegTolerance) {
  struct Row {
    const char* what;
    Rgb source;
    double mean_tolerance;
    int max_tolerance;
  };
  const Row rows[] = {
      {"smooth gradients", smooth_picture(width_px, height_px), 1.5, 12},
      {"flat title ground", flat_picture(0x00, 0x5B, 0x76), 1.0, 3},
      {"flat red", flat_picture(0xC4, 0x05, 0x05), 1.0, 3},
      {"flat white", flat_picture(0xFF, 0xFF, 0xFF), 1.0, 3},
  };
  std::vector<std::uint8_t> pixels(picture_bytes);
  for (const Row& row : rows) {
    const auto bytes = art::encode_stored(row.source, width_px, height_px);
    const Stream stream{bytes.data(), bytes.size(), "roundtrip.jpg"};
    std::string why;
    ASSERT_EQ(DecodeError::none, decode(stream, PixelLayout::rgbx, pixels.data(), pitch_bytes, &why)) << row.what << ": " << why;
    int non_opaque = 0;
    const Error e = compare(row.source, pixels, pitch_bytes, {0, 1, 2, 3}, non_opaque);
    EXPECT_LE(e.mean, row.mean_tolerance) << row.what << ": mean error";
    EXPECT_LE(e.max, row.max_tolerance) << row.what << ": largest error";
    EXPECT_EQ(0, non_opaque) << row.what;
  }
}

TEST(Decode, EveryLayoutPutsChannelsWhereItSays) {
  struct Row {
    PixelLayout layout;
    const char* name;
    std::array<int, 4> offsets;  // byte offsets of R, G, B and padding within a pixel
  };
  const Row rows[] = {
      {PixelLayout::bgrx, "bgrx", {2, 1, 0, 3}},
      {PixelLayout::rgbx, "rgbx", {0, 1, 2, 3}},
      {PixelLayout::xrgb, "xrgb", {1, 2, 3, 0}},
      {PixelLayout::xbgr, "xbgr", {3, 2, 1, 0}},
  };
  // Strongly different channels, so a swapped pair shows as a large error.
  const Rgb source = flat_picture(0xE0, 0x80, 0x10);
  const auto bytes = art::encode_stored(source, width_px, height_px);
  const Stream stream{bytes.data(), bytes.size(), "layout.jpg"};
  constexpr int padded_pitch = pitch_bytes + 12;  // rows with a gap, which decode must leave alone
  constexpr std::uint8_t untouched = 0xA5;
  constexpr std::size_t guard_bytes = 256;
  for (const Row& row : rows) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(padded_pitch) * height_px + guard_bytes, untouched);
    ASSERT_EQ(DecodeError::none, decode(stream, row.layout, pixels.data(), padded_pitch)) << row.name;
    int non_opaque = 0;
    const Error e = compare(source, pixels, padded_pitch, row.offsets, non_opaque);
    EXPECT_LE(e.max, 3) << row.name << ": largest channel error";
    EXPECT_EQ(0, non_opaque) << row.name << ": padding not opaque";
    std::size_t written_outside = 0;
    for (int y = 0; y < height_px; ++y) {
      for (int i = pitch_bytes; i < padded_pitch; ++i) {
        written_outside += pixels[static_cast<std::size_t>(y * padded_pitch + i)] != untouched ? 1 : 0;
      }
    }
    for (std::size_t i = static_cast<std::size_t>(padded_pitch) * height_px; i < pixels.size(); ++i) {
      written_outside += pixels[i] != untouched ? 1 : 0;
    }
    EXPECT_EQ(0u, written_outside) << row.name << ": bytes written in row gaps or past the last row";
  }
}

// Several threads decoding at once get the same pixels as one thread alone.
TEST(Decode, ConcurrentDecodesAgree) {
  constexpr int thread_count = 4;
  const auto streams = stored_streams();
  std::vector<std::vector<std::uint8_t>> alone(count, std::vector<std::uint8_t>(picture_bytes));
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(DecodeError::none, decode(streams[static_cast<std::size_t>(i)], PixelLayout::bgrx,
                                        alone[static_cast<std::size_t>(i)].data(), pitch_bytes));
  }
  std::vector<int> mismatches(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::uint8_t> pixels(picture_bytes);
      for (int k = 0; k < count; ++k) {
        const std::size_t i = static_cast<std::size_t>((k + t * 5) % count);
        const bool same = decode(streams[i], PixelLayout::bgrx, pixels.data(), pitch_bytes) == DecodeError::none &&
                          pixels == alone[i];
        mismatches[static_cast<std::size_t>(t)] += same ? 0 : 1;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < thread_count; ++t) EXPECT_EQ(0, mismatches[static_cast<std::size_t>(t)]) << "thread " << t;
}

// Start-up's decoding of all slots, shared among threads: every slot decoded once, as alone; the
// fault reported is the first damaged slot's in slot order, whichever thread met it first; the
// step after a slot runs for the good ones only.
TEST(DecodeAll, SharedAmongThreadsEachSlotOnceAndTheFirstFaultBySlot) {
  const auto built_in = stored_streams();
  std::array<Stream, count> streams{};
  std::copy(built_in.begin(), built_in.end(), streams.begin());
  const std::vector<std::uint8_t> cut(built_in[7].data, built_in[7].data + built_in[7].size / 2);
  const std::vector<std::uint8_t> not_jpeg(64, 0x55);
  struct Row {
    const char* what;
    std::vector<int> damaged;  // slots given a damaged stream: 7 cut short, 3 no JPEG at all
    int threads;
    int faulty_slot;  // whose fault is reported; -1 none
  };
  const Row rows[] = {
      {"all good, one thread", {}, 1, -1},
      {"all good, three threads", {}, 3, -1},
      {"two damaged, three threads: the lower slot's fault", {7, 3}, 3, 3},
      {"one damaged, two threads", {7}, 2, 7},
  };
  for (const Row& row : rows) {
    std::array<Stream, count> used = streams;
    for (int slot : row.damaged) {
      const auto& bytes = slot == 7 ? cut : not_jpeg;
      used[static_cast<std::size_t>(slot)] = {bytes.data(), bytes.size(), built_in[static_cast<std::size_t>(slot)].name};
    }
    std::vector<std::vector<std::uint8_t>> pixels(count, std::vector<std::uint8_t>(picture_bytes));
    std::array<std::uint8_t*, count> into{};
    for (std::size_t i = 0; i < into.size(); ++i) into[i] = pixels[i].data();
    std::array<std::atomic<int>, count> after_runs{};
    DecodeAll work(std::span<const Stream, count>(used), PixelLayout::bgrx, into, pitch_bytes,
                   [&](int slot) { ++after_runs[static_cast<std::size_t>(slot)]; });
    std::vector<std::thread> helpers;
    for (int t = 1; t < row.threads; ++t) helpers.emplace_back([&] { work.run(); });
    work.run();
    for (auto& h : helpers) h.join();

    const std::string fault = work.first_fault();
    if (row.faulty_slot < 0) {
      EXPECT_EQ(fault, "") << row.what;
    } else {
      EXPECT_NE(fault.find(std::string(built_in[static_cast<std::size_t>(row.faulty_slot)].name)), std::string::npos)
          << row.what << ": " << fault;
    }
    std::vector<std::uint8_t> alone(picture_bytes);
    for (int slot = 0; slot < count; ++slot) {
      const bool damaged = std::find(row.damaged.begin(), row.damaged.end(), slot) != row.damaged.end();
      EXPECT_EQ(after_runs[static_cast<std::size_t>(slot)].load(), damaged ? 0 : 1) << row.what << ", slot " << slot;
      if (damaged) continue;
      ASSERT_EQ(decode(built_in[static_cast<std::size_t>(slot)], PixelLayout::bgrx, alone.data(), pitch_bytes),
                DecodeError::none);
      EXPECT_TRUE(pixels[static_cast<std::size_t>(slot)] == alone) << row.what << ", slot " << slot;
    }
  }
}

// Given a list of slots, only those are decoded, in the list's order; damage elsewhere is not met.
TEST(DecodeAll, OnlyTheListedSlotsInTheirOrder) {
  std::array<Stream, count> streams{};
  std::copy(stored_streams().begin(), stored_streams().end(), streams.begin());
  const std::vector<std::uint8_t> not_jpeg(64, 0x55);
  streams[5] = {not_jpeg.data(), not_jpeg.size(), streams[5].name};
  std::vector<std::vector<std::uint8_t>> pixels(count, std::vector<std::uint8_t>(picture_bytes));
  std::array<std::uint8_t*, count> into{};
  for (std::size_t i = 0; i < into.size(); ++i) into[i] = pixels[i].data();
  std::vector<int> decoded;
  DecodeAll work(std::span<const Stream, count>(streams), PixelLayout::bgrx, into, pitch_bytes,
                 [&](int slot) { decoded.push_back(slot); }, {title_slot, 2, 0});
  work.run();
  EXPECT_EQ(decoded, (std::vector<int>{title_slot, 2, 0}));
  EXPECT_EQ(work.first_fault(), "");
}

TEST(Encode, RefusesUnusableInput) {
  struct Row {
    const char* what;
    std::size_t bytes;
    int width, height;
  };
  const Row rows[] = {
      {"one byte short", 900 * 600 * 3 - 1, 900, 600},
      {"one pixel too many", 900 * 600 * 3 + 3, 900, 600},
      {"zero width", 0, 0, 600},
      {"negative height", 900 * 3, 900, -1},
      {"wider than JPEG allows", 70000 * 3, 70000, 1},
  };
  for (const Row& row : rows) {
    const std::vector<std::uint8_t> rgb(row.bytes);
    EXPECT_THROW(art::encode_stored(rgb, row.width, row.height), art::EncodeError) << row.what;
  }
}

}  // namespace
}  // namespace zintara::pictures::test
