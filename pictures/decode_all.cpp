#include "pictures/decode_all.h"

#include <utility>

namespace zintara::pictures {

DecodeAll::DecodeAll(std::span<const Stream, count> streams, PixelLayout layout, std::array<std::uint8_t*, count> into,
                     int pitch_bytes, std::function<void(int)> after)
    : streams_(streams), layout_(layout), into_(into), pitch_bytes_(pitch_bytes), after_(std::move(after)) {}

void DecodeAll::run() {
  for (int slot = next_.fetch_add(1); slot < count; slot = next_.fetch_add(1)) {
    std::string why;
    const DecodeError err = decode(streams_[slot], layout_, into_[slot], pitch_bytes_, &why);
    if (err != DecodeError::none) {
      faults_[slot] = describe(streams_[slot], err, why);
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
