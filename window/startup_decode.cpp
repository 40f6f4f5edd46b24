#include "window/startup_decode.h"

#include <array>
#include <vector>

#include "pictures/decode_all.h"
#include "window/platform.h"

namespace zintara::window {

StartupDecoder::StartupDecoder(std::span<const pictures::Stream, pictures::count> streams, PictureBlock& block)
    : block_(block), thread_(&StartupDecoder::run, this, streams) {}

StartupDecoder::~StartupDecoder() {
  release_frames();
  if (thread_.joinable()) thread_.join();
}

void StartupDecoder::run(std::span<const pictures::Stream, pictures::count> streams) {
  // Below the thread that opens the window: both run while SDL starts, which asks the X server
  // one thing after another, and a wake-up of that thread waiting for a core would delay the title
  // more than the decoding gains.
  lower_thread_priority();
  // One thread and one scratch picture: each frame is decoded into it and taken into the store
  // before the next. The title, first, goes straight into the store's block: it is on the way
  // to the first paint, and a copy through the scratch would add its page faults.
  std::array<std::uint8_t*, pictures::count> into{};
  into.fill(block_.scratch());
  into[pictures::title_slot] = block_.first_in_place();
  auto take_in = [this](int slot) { block_.take_in(slot); };
  pictures::DecodeAll title(streams, picture_layout, into, PictureBlock::picture_pitch_bytes,
                            [this](int slot) { block_.take_in_place(slot); }, {pictures::title_slot});
  title.run();
  std::unique_lock lock(mutex_);
  title_done_ = true;
  title_fault_ = title.first_fault();
  moved_.notify_all();
  moved_.wait(lock, [this] { return frames_go_; });
  lock.unlock();

  std::vector<int> frame_slots(pictures::frame_count);
  for (int s = 0; s < pictures::frame_count; ++s) frame_slots[static_cast<std::size_t>(s)] = s;
  pictures::DecodeAll frames(streams, picture_layout, into, PictureBlock::picture_pitch_bytes, take_in, frame_slots);
  if (title_fault_.empty()) frames.run();
  block_.free_scratch();
  lock.lock();
  frames_done_ = true;
  frames_fault_ = frames.first_fault();
  const std::function<void(const std::string&)> tell = frames_fault_.empty() ? nullptr : on_frame_fault_;
  moved_.notify_all();
  lock.unlock();
  if (tell) tell(frames_fault_);
}

std::string StartupDecoder::wait_for_title() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return title_done_; });
  return title_fault_;
}

void StartupDecoder::release_frames() {
  std::lock_guard lock(mutex_);
  frames_go_ = true;
  moved_.notify_all();
}

std::string StartupDecoder::wait_for_frames() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return frames_done_; });
  return frames_fault_;
}

void StartupDecoder::on_frame_fault(std::function<void(const std::string&)> handler) {
  std::unique_lock lock(mutex_);
  if (!frames_done_ || frames_fault_.empty()) {
    on_frame_fault_ = std::move(handler);
    return;
  }
  const std::string fault = frames_fault_;
  lock.unlock();
  handler(fault);
}

}  // namespace zintara::window
