// Random input against the real loop: an event sequence, a player that feeds it through the fake
// window one pump pass at a time, and the invariants checked at every tick. Shared by the property
// test and the loop fuzz target. Owns only the run it plays; no test framework here.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "anim/form.h"
#include "fake_ports.h"
#include "window/core/surface.h"

namespace zintara::anim::testing {

// Whatever pixel a window reports, even a whole int away, its speed-mode product stays finite:
// so random moves from a window can never raise the overflow ErrorStop.
inline constexpr double farthest_speed_product =
    30.0 * static_cast<double>(window::to_surface_units(INT_MIN, INT_MIN).x) *
    static_cast<double>(window::to_surface_units(INT_MIN, INT_MIN).y);
static_assert(farthest_speed_product < std::numeric_limits<float>::max());

struct Event {
  enum Kind : std::uint8_t { key, move, click, double_click, tick } kind;
  std::int16_t key_code = 0;  // key: the typed character, 0..255
  int px = 0, py = 0;         // move: interior pixel, turned into surface units as the window does
};

inline bool ends_the_run(const Event& e) {
  return e.kind == Event::double_click || (e.kind == Event::key && e.key_code == key_escape);
}

struct RunResult {
  std::string violation;  // empty when every invariant held; else the first one broken, with the state
  int ticks = 0;          // ticks shown
  bool quit = false;      // ended by Esc or a double click
};

// Plays `events` through Form_Activate: the events up to the first tick arrive in the start-up pump
// pass, each tick event lets the loop run one tick, the events after it arrive in that tick's pass;
// one more tick ends the run.
inline RunResult play(const std::vector<Event>& events) {
  struct Broken {
    std::string what;
  };
  FakePorts ports;
  Form form(ports, ports);
  RunResult result;

  // Split into pump passes; remember where the first quit event falls.
  std::vector<std::vector<const Event*>> passes(1);
  const Event* first_quit = nullptr;
  int quit_pass = -1;
  for (const Event& e : events) {
    if (e.kind == Event::tick) {
      passes.emplace_back();
      continue;
    }
    passes.back().push_back(&e);
    if (first_quit == nullptr && ends_the_run(e)) {
      first_quit = &e;
      quit_pass = static_cast<int>(passes.size()) - 1;
    }
  }

  const Event* last_delivered = nullptr;
  for (std::size_t p = 0; p < passes.size(); ++p) {
    ports.input[static_cast<int>(p)] = [&form, &last_delivered, batch = &passes[p]] {
      for (const Event* e : *batch) {
        last_delivered = e;
        switch (e->kind) {
          case Event::key: form.Picture1_KeyPress(e->key_code); break;
          case Event::click: form.Picture1_Click(); break;
          case Event::double_click: form.Picture1_DblClick(); break;
          case Event::move: {
            const window::SurfacePoint at = window::to_surface_units(e->px, e->py);
            form.Picture1_MouseMove(0, 0, at.x, at.y);
            break;
          }
          case Event::tick: break;
        }
      }
    };
  }

  auto state = [&form] {
    return " (l " + std::to_string(form.l) + ", n " + std::to_string(form.n) + ", m " + std::to_string(form.m) +
           ", mm " + std::to_string(form.mm) + ", GH " + std::to_string(form.GH) + ", nm " +
           std::to_string(form.nm) + ")";
  };
  int previous_l = 0;
  int shows = 0;
  ports.on_show = [&](int slot) {
    // The first show is the title at start-up, before any tick.
    if (shows++ == 0) return;
    ++result.ticks;
    const std::string at = "tick " + std::to_string(result.ticks) + ": ";
    if (form.l < 0 || form.l >= cycle_frames) throw Broken{at + "frame index out of 0..17" + state()};
    if (slot < 0 || slot >= slot_count) throw Broken{at + "slot " + std::to_string(slot) + " out of 0..18" + state()};
    if (slot != (form.GH == 0 ? form.l : title_slot)) {
      throw Broken{at + "slot " + std::to_string(slot) + " is neither the frame nor the title as GH says" + state()};
    }
    if (form.n != 0 && form.n != 1) throw Broken{at + "command word not 0 or 1 after the command steps" + state()};
    if ((form.m != 0 && form.m != 1) || (form.mm != 0 && form.mm != 1) || form.m + form.mm > 1) {
      throw Broken{at + "spin flags not a single 0/1 flag" + state()};
    }
    // A tick moves the frame by at most two, either way.
    const int moved = (form.l - previous_l + cycle_frames) % cycle_frames;
    if (result.ticks > 1 && moved > 2 && moved < cycle_frames - 2) {
      throw Broken{at + "frame moved from " + std::to_string(previous_l) + " to " + std::to_string(form.l) + state()};
    }
    previous_l = form.l;
  };

  // One pass more than the input fills, so even an empty sequence sits through the pause and ticks once.
  const int pass_count = static_cast<int>(passes.size()) + 1;
  try {
    run_until(form, ports, pass_count);
  } catch (const QuitRequested&) {
    result.quit = true;
  } catch (const Broken& b) {
    result.violation = b.what;
    return result;
  } catch (const ErrorStop& e) {
    result.violation = std::string("error stop from input a window can deliver: ") + e.what() + state();
    return result;
  }

  // The run's shape: title, start-up pass, start-up pause, then show, wait, pump for each tick;
  // it ends only inside a pump pass. The wait that only repaints, at the pause's start, is left out.
  std::vector<Step> log;
  std::copy_if(ports.log.begin(), ports.log.end(), std::back_inserter(log),
               [](const Step& s) { return s.kind != Step::repaint_wait; });
  for (std::size_t i = 0; i < log.size(); ++i) {
    Step want{Step::pump, static_cast<std::int64_t>(i < 3 ? 0 : (i - 3) / 3 + 1)};
    if (i == 0 || (i >= 3 && (i - 3) % 3 == 0)) want.kind = Step::show;
    if (i == 2 || (i >= 3 && (i - 3) % 3 == 1)) want.kind = Step::wait;
    if (log[i].kind != want.kind || (want.kind == Step::pump && log[i].value != want.value)) {
      result.violation = "step " + std::to_string(i) + " breaks title, pass, pause, then show, wait, pump a tick";
      return result;
    }
  }
  if (log.empty() || log.back().kind != Step::pump) {
    result.violation = "the run did not end inside a pump pass";
    return result;
  }
  if (first_quit == nullptr) {
    if (result.quit) result.violation = "the run quit without Esc or a double click";
    else if (ports.pumps != pass_count) result.violation = "the run stopped early";
    return result;
  }
  if (!result.quit) {
    result.violation = "Esc or double click in pass " + std::to_string(quit_pass) + " did not end the run";
  } else if (last_delivered != first_quit) {
    result.violation = "events after the quit were handled";
  } else if (ports.log.empty() || !(ports.log.back() == Step{Step::pump, quit_pass})) {
    result.violation = "something followed the pump pass of the quit (pass " + std::to_string(quit_pass) + ")";
  }
  return result;
}

}  // namespace zintara::anim::testing
