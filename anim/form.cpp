#include "anim/form.h"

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

Form::Form(Window& window, Clock& clock) : window_(window), clock_(clock) {}

void Form::Form_Activate() {
  // Activation handlers run inside pump passes too; a second loop inside the first must never start.
  if (activated_) return;
  activated_ = true;
  start_up();
  for (;;) Tick();
}

void Form::start_up() {
  pics[title_slot] = &window_.holder_picture(title_slot + 1);
  show_slot(title_slot);
  for (int slot = 0; slot < cycle_frames; ++slot) pics[slot] = &window_.holder_picture(slot + 1);
  window_.PumpEvents();
  // One wait for the whole pause, so the clock can sleep through it instead of spinning.
  clock_.wait_counts(startup_outer_counts * startup_inner_counts);
  n = 1;
  k = startup_pause_counts;
  hl = 0;
}

void Form::Tick() {
  if (n == -1) {
    l = (l + 17) % 18;
    mm = 0;
    m = 1;
    n = 1;
  }
  if (n == 3) {
    l = (l + 1) % 18;
    m = 0;
    mm = 1;
    n = 1;
  }
  if (n == -2) {
    l = (l + 17 + m + mm) % 18;
    mm = 0;
    m = 0;
    n = 0;
  }
  if (n == 2) {
    l = (l + 1 - m - mm) % 18;
    mm = 0;
    m = 0;
    n = 0;
  }
  if (n != 0 && m == 0) l = (l + n) % 18;
  if (m == 1) l = (l + 17) % 18;
  show_slot(GH == 0 ? 18 * hl + l : title_slot);
  Delay();
}

void Form::show_slot(int slot) {
  if (slot < 0 || slot >= slot_count || pics[slot] == nullptr) {
    throw ErrorStop("Subscript out of range: picture slot " + std::to_string(slot));
  }
  window_.ShowPicture(*pics[slot]);
}

void Form::Delay() {
  clock_.wait_counts(pause_counts(k));
  window_.PumpEvents();
}

void Form::Picture1_KeyPress(std::int16_t key_ascii) {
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
