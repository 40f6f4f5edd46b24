// What the animation loop needs from the outside: the window it shows pictures in, and time.
// Owns nothing. The real window and clock live with the platform (window/, or another folder);
// tests link fakes of both, so the whole loop runs without a display or real waiting.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace zintara::anim {

// A decoded picture held by the window; opaque to the loop, which only passes references on.
class Picture;

inline constexpr int holder_count = 19;  // Image1 .. Image19

// A time that never comes: waiting for it waits for input alone.
inline constexpr std::int64_t never_counts = std::numeric_limits<std::int64_t>::max();

class Window {
 public:
  virtual ~Window() = default;
  // The picture of holder Image<holder>, holder 1..19; the window keeps it alive for the whole run.
  virtual const Picture& holder_picture(int holder) const = 0;
  // Makes `picture` the surface's current picture; it reaches the screen at the next Paint (or
  // sooner, if the window system asks for a repaint).
  virtual void ShowPicture(const Picture& picture) = 0;
  // Puts the current picture on the screen if it is not there already; sends only what differs.
  virtual void Paint() = 0;
  // One pass of the event pump: dispatches every queued event, returns at once when none is queued.
  virtual void PumpEvents() = 0;
  // Whether input is queued that the next PumpEvents would hand to the handlers.
  virtual bool input_pending() = 0;
  // Sleeps until input is queued (true) or for at most `timeout_counts` counts (false; it may
  // return up to two milliseconds early, and never late). Repaints asked for by the window system are done meanwhile.
  // never_counts waits for input alone.
  virtual bool wait_for_input(std::int64_t timeout_counts) = 0;
  // Sleeps for at most `timeout_counts` counts, doing the repaints the window system asks for but
  // leaving input queued for the next pump pass; it may return early, at once where the window
  // system keeps what a window shows, as here.
  virtual void wait_repainting(std::int64_t timeout_counts) { static_cast<void>(timeout_counts); }
  // The display's refresh interval, in counts; no more than one Paint a refresh is useful.
  virtual std::int64_t refresh_counts() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The time now in counts, from any fixed origin; never goes back.
  virtual std::int64_t now_counts() = 0;
  // Sleeps until now_counts() >= deadline without touching the event queue; never returns early.
  virtual void wait_until(std::int64_t deadline_counts) = 0;
};

// Thrown by a quit command (Esc, double click, the window closed) to end the program at once;
// it unwinds through the pump pass and the loop, so nothing after it runs.
struct QuitRequested {};

// An error stop: the program ends with this message and a failure status.
class ErrorStop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zintara::anim
