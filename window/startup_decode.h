// The start-up decoding: the title first, on a thread of its own while the main thread opens the
// window; the frames on the same thread once they are let go (when the title is on screen and its
// first pump pass has run, that is in the start-up pause), so they take no time from the title.
// Owns: the decoding thread. Does not own the pictures' pixels (picture_block.h), which must
// outlive it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "pictures/pictures.h"
#include "window/picture_block.h"

namespace zintara::window {

class StartupDecoder {
 public:
  // Starts decoding `streams` into `block`'s store: the title at once, the frames when let go.
  StartupDecoder(std::span<const pictures::Stream, pictures::count> streams, PictureBlock& block);
  ~StartupDecoder();  // lets the frames go and waits for the thread
  StartupDecoder(const StartupDecoder&) = delete;
  StartupDecoder& operator=(const StartupDecoder&) = delete;

  // Waits for the title; its fault, empty if none.
  std::string wait_for_title();
  // Lets the frames' decoding start; again does nothing.
  void release_frames();
  // Waits until the frames are decoded; their first fault, empty if none.
  std::string wait_for_frames();
  // Called, on the decoding thread, with the first damaged frame's message, should one be
  // damaged; at once, on this thread, if that is already known.
  void on_frame_fault(std::function<void(const std::string&)> handler);

 private:
  void run(std::span<const pictures::Stream, pictures::count> streams);

  PictureBlock& block_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable moved_;
  bool title_done_ = false, frames_go_ = false, frames_done_ = false;
  std::string title_fault_, frames_fault_;
  std::function<void(const std::string&)> on_frame_fault_;
  std::thread thread_;  // last: starts once everything above is set
};

}  // namespace zintara::window
