// The main window's animation state and its handlers: the tick loop started by the first
// activation, and the keyboard and pointer commands that steer it.
// Owns: every window-level variable, the slot table `pics` and the loop's schedule. Does not own:
// the pictures (the window holds them), painting or event delivery (the Window port), time (the
// Clock port). Handlers only change fields; the next tick acts on them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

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
// Length of one tick on the loop's schedule, in counts: its pause, but at least one count, so
// that ticks with no pause still follow one another in time.
std::int64_t tick_counts(float k);

// The part of the state that the tick's command steps and frame move read and write.
struct Spin {
  int l = 0, m = 0, mm = 0, n = 0;
};
// The tick's rules, steps 1 to 6: apply the pending command, then move the frame. The one copy of
// them; the loop runs them tick by tick and, for ticks nobody sees, many at a time.
void apply_tick_rules(Spin& s);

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
  // Waits until the current tick's end on the schedule (each end is the previous one plus the
  // tick's length, so lateness never adds up), painting at refreshes that fall within; then one
  // pump pass.
  void Delay();

  // Ticks run since the start-up pause, those run many at a time included.
  std::int64_t ticks_run() const { return ticks_; }
  // Key presses handed to Picture1_KeyPress, whatever they did.
  std::int64_t keys_taken() const { return keys_; }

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
  static constexpr std::int64_t not_yet = std::numeric_limits<std::int64_t>::min() / 2;

  void start_up();
  // Steps 1 to 7 of a tick: the rules, then show the frame (or the title).
  void begin_tick();
  // While no input is queued: sleeps until a picture is due on screen or input comes, then runs
  // in one step the ticks whose ends have passed meanwhile (their pump passes had nothing to do).
  // Returns once input is queued, in the tick at whose end that input is to be handled.
  void run_unseen_ticks();
  // Runs `count` ticks' rules in one step and shows the last one's picture.
  void advance_ticks(std::int64_t count);
  int slot_of(const Spin& s) const { return GH == 0 ? 18 * hl + s.l : title_slot; }
  bool next_tick_changes_picture() const;
  void show_slot(int slot);
  // Paints the shown picture if the screen is behind and a refresh has passed since the last paint.
  void present(std::int64_t now);

  Window& window_;
  Clock& clock_;
  bool activated_ = false;
  std::int64_t tick_start_ = 0;  // when the current tick began, on the schedule
  std::int64_t last_paint_ = not_yet;
  int shown_slot_ = -1;
  int painted_slot_ = -1;
  std::int64_t ticks_ = 0;
  std::int64_t keys_ = 0;
};

}  // namespace zintara::anim
