// A window and a clock on one fake time line, with input that arrives at given times: the loop
// sleeps, wakes for input and paints as it would for real, and every paint and every event handed
// to a handler is recorded with its time. In lockstep the window says input is always queued,
// which makes the loop run every tick one by one: the reference the stepped loop must equal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "anim/form.h"
#include "fake_ports.h"  // the fake Picture and RunOver

namespace zintara::anim::testing {

template <typename Input>
struct Arrival {
  std::int64_t at = 0;  // counts
  Input input;
};

struct Painted {
  std::int64_t at = 0;
  int slot = 0;
  bool operator==(const Painted&) const = default;
};

template <typename Input>
class TimedPorts final : public Window, public Clock {
 public:
  // The run ends (RunOver) once the time reaches `end_at`.
  TimedPorts(bool lockstep, std::int64_t refresh, std::int64_t end_at)
      : lockstep_(lockstep), refresh_(refresh), end_at_(end_at) {
    for (int i = 0; i < holder_count; ++i) pictures_[i].holder = i + 1;
  }

  const Picture& holder_picture(int holder) const override { return pictures_.at(holder - 1); }
  void ShowPicture(const Picture& picture) override { current_ = picture.holder - 1; }
  void Paint() override { paints.push_back({now, current_}); }
  void PumpEvents() override {
    ++pumps;
    while (next_ < arrivals.size() && arrivals[next_].at <= now) deliver(arrivals[next_++].input);
  }
  bool input_pending() override { return lockstep_ || arrived(now); }
  bool wait_for_input(std::int64_t timeout) override {
    ++waits;
    if (arrived(now)) return true;
    const std::int64_t limit = timeout == never_counts ? never_counts : now + timeout;
    if (next_ < arrivals.size() && arrivals[next_].at <= limit) {
      advance_to(arrivals[next_].at);
      return true;
    }
    // Standing still with nothing left to come: the run can show nothing more.
    if (timeout == never_counts) throw RunOver{};
    advance_to(limit);
    return false;
  }
  std::int64_t refresh_counts() const override { return refresh_; }
  std::int64_t now_counts() override { return now; }
  void wait_until(std::int64_t deadline) override {
    ++waits;
    advance_to(std::max(now, deadline));
  }

  std::vector<Arrival<Input>> arrivals;  // in order of time
  std::function<void(const Input&)> deliver;
  std::vector<Painted> paints;
  std::int64_t now = 0;
  long waits = 0;  // how often the loop slept or woke
  long pumps = 0;

 private:
  bool arrived(std::int64_t t) const { return next_ < arrivals.size() && arrivals[next_].at <= t; }
  void advance_to(std::int64_t t) {
    now = t;
    if (now >= end_at_) throw RunOver{};
  }

  bool lockstep_;
  std::int64_t refresh_;
  std::int64_t end_at_;
  std::size_t next_ = 0;
  int current_ = -1;
  std::array<Picture, holder_count> pictures_{};
};

}  // namespace zintara::anim::testing
