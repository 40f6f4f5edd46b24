// The page's window: the canvas that is the picture surface, the caption above it, and the input
// the page queues for the handlers. The browser's side of it lives in page.js.
// Owns: the 19 decoded pictures (as the page's image bitmaps, one index each) and the click
// tracking. Does not own: the animation state (anim::Form, attached) or time (WebClock).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "anim/form.h"
#include "anim/window_port.h"
#include "pictures/pictures.h"
#include "window/core/clicks.h"
#include "window/core/scale.h"
#include "window/core/started.h"

// A decoded picture: the page holds its pixels; here it is only the page's index for them.
class zintara::anim::Picture {
 public:
  int index = -1;
};

namespace zintara::web {

// What the page queues, four numbers an event (see page.js).
struct PageEvent {
  std::int32_t type = 0;
  std::int32_t a = 0, b = 0, c = 0;
};

class WebWindow final : public anim::Window {
 public:
  // Has the page decode the streams; a picture failure if one failed (the page then says which,
  // and nothing else is shown).
  window::Started<> decode(std::span<const pictures::Stream, pictures::count> streams);
  // The form whose handlers receive the surface's input; it must outlive the window's use.
  void attach(anim::Form& form) { form_ = &form; }
  // Shows the caption and the surface and gives the surface the keyboard focus.
  void show();

  const anim::Picture& holder_picture(int holder) const override;
  void ShowPicture(const anim::Picture& picture) override;
  void Paint() override;
  void PumpEvents() override;
  bool input_pending() override;
  // Waits out the timeout rounded up to whole ms (late by under a ms plus the timer's own lateness,
  // as the clock's sleep is), so a wait that times out is the tick's only wake-up.
  bool wait_for_input(std::int64_t timeout_counts) override;
  std::int64_t refresh_counts() const override;

  // Hands one queued event to its handler; false once it has ended the program.
  bool deliver(const PageEvent& e);

 private:
  std::array<anim::Picture, anim::holder_count> holders_{};
  anim::Form* form_ = nullptr;
  const anim::Picture* current_ = nullptr;
  const anim::Picture* on_screen_ = nullptr;
  window::ClickTracker clicks_;
  window::Layout layout_;  // the canvas: the client area at scale 1
};

}  // namespace zintara::web
