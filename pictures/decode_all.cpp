/*
 * Decodes the built-in stream of each listed slot into that slot's buffer. Any number of threads
 * may call run() at once and share the list through one atomic counter, so each list position is
 * decoded once. A failure is stored in faults_ under its slot, and first_fault() scans faults_ in
 * slot order, not in list order.
 */
#include "pictures/decode_all.h"

#include <utility>

namespace zintara::pictures {

DecodeAll::DecodeAll(std::span<const Stream, count> streams, PixelLayout layout, std::array<std::uint8_t*, count> into,
                     int pitch_bytes, std::function<void(int)> after, std::vector<int> slots)
    : streams_(streams),
      layout_(layout),
      into_(into),
      pitch_bytes_(pitch_bytes),
      after_(std::move(after)),
      slots_(std::move(slots)) {}

std::vector<int> DecodeAll::all_slots() {
  std::vector<int> slots(count);
  for (int s = 0; s < count; ++s) slots[static_cast<std::size_t>(s)] = s;
  return slots;
}

void DecodeAll::run() {
  // fetch_add gives every call a distinct list position. A thread stops as soon as it draws a
  // position past the end, so any positions drawn after that are simply never used.
  for (std::size_t i = next_.fetch_add(1); i < slots_.size(); i = next_.fetch_add(1)) {
    const int slot = slots_[i];
    std::string why;
    const auto at = static_cast<std::size_t>(slot);
    const DecodeError err = decode(streams_[at], layout_, into_[at], pitch_bytes_, &why);
    if (err != DecodeError::none) {
      // Distinct slots write distinct faults_ entries, so no lock is taken. after_ is called only
      // when the slot decoded without error.
      faults_[at] = describe(streams_[at], err, why);
    } else if (after_) {
      after_(slot);
    }
  }
}

std::string DecodeAll::first_fault() const {
  for (const std::string& fault : faults_) {
    if (!fault.empty()) return fault;
  }
  return {};
}

}  // namespace zintara::pictures
