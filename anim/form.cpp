#include "anim/form.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zintara::anim {

std::int64_t pause_counts(float k) {
  if (!(k >= 0.0f)) return 0;
  // Far beyond any pause the handlers can set; only keeps the conversion defined.
  constexpr float longest_counts = 1e18f;
  if (k >= longest_counts) return static_cast<std::int64_t>(longest_counts);
  return static_cast<std::int64_t>(std::floor(k)) + 1;
}

std::int64_t tick_counts(float k) { return std::max<std::int64_t>(pause_counts(k), 1); }

void apply_tick_rules(Spin& s) {
  if (s.n == -1) {
    s.l = (s.l + 17) % 18;
    s.mm = 0;
    s.m = 1;
    s.n = 1;
  }
  if (s.n == 3) {
    s.l = (s.l + 1) % 18;
    s.m = 0;
    s.mm = 1;
    s.n = 1;
  }
  if (s.n == -2) {
    s.l = (s.l + 17 + s.m + s.mm) % 18;
    s.mm = 0;
    s.m = 0;
    s.n = 0;
  }
  if (s.n == 2) {
    s.l = (s.l + 1 - s.m - s.mm) % 18;
    s.mm = 0;
    s.m = 0;
    s.n = 0;
  }
  if (s.n != 0 && s.m == 0) s.l = (s.l + s.n) % 18;
  if (s.m == 1) s.l = (s.l + 17) % 18;
}

Form::Form(Window& window, Clock& clock) : window_(window), clock_(clock) {}

void Form::Form_Activate() {
  // Activation handlers run inside pump passes too; a second loop inside the first must never start.
  if (activated_) return;
  activated_ = true;
  start_up();
  for (;;) {
    begin_tick();
    run_unseen_ticks();
    Delay();
  }
}

void Form::start_up() {
  pics[title_slot] = &window_.holder_picture(title_slot + 1);
  show_slot(title_slot);
  for (int slot = 0; slot < cycle_frames; ++slot) pics[slot] = &window_.holder_picture(slot + 1);
  present(clock_.now_counts());
  window_.PumpEvents();
  // One wait for the whole pause, so the clock can sleep through it instead of counting.
  const std::int64_t pause_end = clock_.now_counts() + startup_outer_counts * startup_inner_counts;
  // Input waits for the first tick, but a window passing over the title must not leave its hole
  // there for the whole pause.
  window_.wait_repainting(pause_end - clock_.now_counts());
  clock_.wait_until(pause_end);
  tick_start_ = pause_end;
  n = 1;
  k = startup_pause_counts;
  hl = 0;
}

void Form::begin_tick() {
  Spin s{l, m, mm, n};
  apply_tick_rules(s);
  l = s.l, m = s.m, mm = s.mm, n = s.n;
  ++ticks_;
  show_slot(slot_of(s));
  present(clock_.now_counts());
}

void Form::Tick() {
  begin_tick();
  Delay();
}

void Form::Delay() {
  const std::int64_t end = tick_start_ + tick_counts(k);
  // A picture still waiting for a refresh that comes before the tick's end is painted then.
  while (shown_slot_ != painted_slot_ && last_paint_ + window_.refresh_counts() < end) {
    clock_.wait_until(last_paint_ + window_.refresh_counts());
    present(clock_.now_counts());
  }
  clock_.wait_until(end);
  tick_start_ = end;
  window_.PumpEvents();
}

void Form::run_unseen_ticks() {
  while (!window_.input_pending()) {
    // No input can change k until the next pump pass, so every tick from here on is as long.
    const std::int64_t length = tick_counts(k);
    const std::int64_t end = tick_start_ + length;
    const std::int64_t now = clock_.now_counts();
    const std::int64_t next_refresh = last_paint_ + window_.refresh_counts();
    std::int64_t wake = never_counts;
    if (shown_slot_ != painted_slot_) {
      wake = std::max(next_refresh, now);
    } else if (next_tick_changes_picture()) {
      wake = std::max(next_refresh, end);
    }
    if (wake > now) {
      if (wake == never_counts) {
        window_.wait_for_input(never_counts);
      } else if (!window_.wait_for_input(wake - now)) {
        clock_.wait_until(wake);
      }
    }
    const std::int64_t t = clock_.now_counts();
    const bool input = window_.input_pending();
    // Input is handled at the first tick end at or after its arrival; the ends before it, or
    // with no input every end up to now, passed with empty pump passes.
    const std::int64_t last_empty_end = input ? t - 1 : t;
    if (last_empty_end >= end) {
      const std::int64_t passed = (last_empty_end - end) / length + 1;
      tick_start_ = end + (passed - 1) * length;
      advance_ticks(passed);
    }
    // With input queued, Delay paints: a refresh that falls on the tick's end comes after that
    // end's pump pass and the next tick, as when every tick runs one by one.
    if (input) return;
    present(t);
  }
}

void Form::advance_ticks(std::int64_t count) {
  Spin s{l, m, mm, n};
  ticks_ += count;
  while (count > 0) {
    const Spin before = s;
    apply_tick_rules(s);
    --count;
    // Once a tick leaves the command and the spin flags as they were, every later tick moves the
    // frame by the same step: the rest of the ticks are that step taken `count` more times.
    if (s.n == before.n && s.m == before.m && s.mm == before.mm) {
      const int step = ((s.l - before.l) % cycle_frames + cycle_frames) % cycle_frames;
      s.l = static_cast<int>((s.l + step * (count % cycle_frames)) % cycle_frames);
      count = 0;
    }
  }
  l = s.l, m = s.m, mm = s.mm, n = s.n;
  show_slot(slot_of(s));
}

bool Form::next_tick_changes_picture() const {
  Spin s{l, m, mm, n};
  apply_tick_rules(s);
  return slot_of(s) != shown_slot_;
}

void Form::show_slot(int slot) {
  if (slot < 0 || slot >= slot_count || pics[slot] == nullptr) {
    throw ErrorStop("Subscript out of range: picture slot " + std::to_string(slot));
  }
  window_.ShowPicture(*pics[slot]);
  shown_slot_ = slot;
}

void Form::present(std::int64_t now) {
  if (shown_slot_ == painted_slot_ || now < last_paint_ + window_.refresh_counts()) return;
  window_.Paint();
  painted_slot_ = shown_slot_;
  last_paint_ = now;
}

void Form::Picture1_KeyPress(std::int16_t key_ascii) {
  ++keys_;
  if (key_ascii == key_escape) throw QuitRequested{};
  switch (key_ascii) {
    case '-': n = -1; break;
    case '+': case ',': n = 3; break;
    case '/': n = -2; break;
    case '*': case '.': n = 2; break;
    case ' ': GH = (GH + 1) % 2; break;
    default: break;
  }
}

void Form::Picture1_Click() {
  GH = 0;
  if (nm == 0) {
    n1 = n;
    mm1 = mm;
    m1 = m;
  }
  nm = (nm + 1) % 2;
  if (nm == 0) {
    n = n1;
    mm = mm1;
    m = m1;
  }
}

void Form::Picture1_DblClick() { throw QuitRequested{}; }

void Form::Picture1_MouseMove(std::int16_t /*button*/, std::int16_t /*shift*/, float x, float y) {
  GH = 0;
  if (nm == 0) {
    // Exact in double (two 24-bit mantissas and 30), then rounded once to single precision.
    const double product = static_cast<double>(x) * 30.0 * static_cast<double>(y);
    // Checked before narrowing: a double beyond float's range has no defined float value.
    if (!(std::fabs(product) <= std::numeric_limits<float>::max())) {
      throw ErrorStop("Overflow: pointer position out of range");
    }
    k = static_cast<float>(product);
  } else {
    k = scrub_pause_counts;
    n = y >= yyy ? 2 : -2;
    yyy = y;
  }
}

}  // namespace zintara::anim
