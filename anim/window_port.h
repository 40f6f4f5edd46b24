// What the animation loop needs from the outside: the window it shows pictures in, and time.
// Owns nothing. The real window lives in window/, the real clock in anim/steady_clock.h;
// tests link fakes of both, so the whole loop runs without a display or real waiting.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zintara::anim {

// A decoded picture held by the window; opaque to the loop, which only passes references on.
class Picture;

inline constexpr int holder_count = 19;  // Image1 .. Image19

class Window {
 public:
  virtual ~Window() = default;
  // The picture of holder Image<holder>, holder 1..19; the window keeps it alive for the whole run.
  virtual const Picture& holder_picture(int holder) const = 0;
  // Makes `picture` the surface's current picture; it is painted no later than the next PumpEvents.
  virtual void ShowPicture(const Picture& picture) = 0;
  // One pass of the event pump: dispatches every queued event, returns at once when none is queued.
  virtual void PumpEvents() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Waits `counts` counts (one step of the pause loop each) without touching the event queue.
  virtual void wait_counts(std::int64_t counts) = 0;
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
