// Decoding built-in pictures at start-up, shared out a slot at a time among as many threads as
// call run(): each takes the next slot of its list not yet taken, so none waits while work is left.
// Owns: the bookkeeping of which slot is taken and what failed. Does not own: the pixel memory
// (the caller's) or the threads (the caller's). No display library here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace zintara::pictures {

class DecodeAll {
 public:
  // The slots of `slots` (all, unless given), in that order, are decoded: slot s into `into[s]`
  // (height_px rows of `pitch_bytes`) in `layout`; `after(s)`, if given, runs on the decoding thread
  // once slot s decoded without fault. Everything must outlive the last run().
  DecodeAll(std::span<const Stream, count> streams, PixelLayout layout, std::array<std::uint8_t*, count> into,
            int pitch_bytes, std::function<void(int slot)> after = {}, std::vector<int> slots = all_slots());

  static std::vector<int> all_slots();

  // Decodes slots until none is left untaken; call from any number of threads at once.
  void run();
  // The fault of the first slot, in slot order, that failed, as describe() words it; empty if none.
  // Only once every run() has returned.
  std::string first_fault() const;

 private:
  std::span<const Stream, count> streams_;
  PixelLayout layout_;
  std::array<std::uint8_t*, count> into_;
  int pitch_bytes_;
  std::function<void(int)> after_;
  std::vector<int> slots_;
  std::atomic<std::size_t> next_{0};
  std::array<std::string, count> faults_{};
};

}  // namespace zintara::pictures
