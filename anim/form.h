// The main window's animation state and its handlers: the tick loop started by the first
// activation, and the keyboard and pointer commands that steer it.
// Owns: every window-level variable and the slot table `pics`. Does not own: the pictures
// (the window holds them), painting or event delivery (the Window port), time (the Clock port).
// Handlers only change fields; the next tick acts on them.
#pragma once

#include <array>
#include <cstdint>

#include "anim/window_port.h"

namespace zintara::anim {

inline constexpr int slot_count = 19;
inline constexpr int cycle_frames = 18;
inline constexpr int title_slot = 18;

inline constexpr std::int64_t startup_outer_counts = 30000;
inline constexpr std::int64_t startup_inner_counts = 1000;
inline constexpr float startup_pause_counts = 1000000.0f;  // `k` once the start-up pause is over
inline constexpr float scrub_pause_counts = 10000.0f;
inline constexpr std::int16_t key_escape = 27;

// Counts that one tick waits for a pause of `k`: floor(k) + 1, none for a negative k.
std::int64_t pause_counts(float k);

class Form {
 public:
  // Both ports must outlive the form.
  Form(Window& window, Clock& clock);

  // The first activation: runs the animation for ever and leaves only by QuitRequested or
  // ErrorStop. A later call (the window activated again) returns at once.
  void Form_Activate();

  // A typed character, in the 8-bit character set (Esc is 27).
  void Picture1_KeyPress(std::int16_t key_ascii);
  void Picture1_Click();
  void Picture1_DblClick();
  // Pointer movement; x and y in surface units. Buttons and shift are delivered but not read.
  void Picture1_MouseMove(std::int16_t button, std::int16_t shift, float x, float y);

  // One tick: apply the pending command, move the frame, show it, then Delay.
  void Tick();
  // Pause for pause_counts(k), then one pump pass.
  void Delay();

  // Window-level state; the names are the program's own vocabulary, so they stay short.
  float k = 0;   // pause of one tick, in counts
  int l = 0;     // frame index 0..17
  int m = 0;     // spinning backward
  int mm = 0;    // spinning forward
  int n = 0;     // command word: 0 still, 1 spinning; -1, 3, -2, 2 wait for the next tick
  int hl = 0;    // frame bank; the shown slot is 18 * hl + l
  int GH = 0;    // 1 shows the title picture instead of the frame
  int nm = 0;    // pointer mode: 0 speed, 1 scrub
  float yyy = 0; // pointer Y at the previous scrub movement
  int n1 = 0, mm1 = 0, m1 = 0;  // spin state saved on entering scrub mode

  std::array<const Picture*, slot_count> pics{};

 private:
  void start_up();
  void show_slot(int slot);

  Window& window_;
  Clock& clock_;
  bool activated_ = false;
};

}  // namespace zintara::anim
