#include "web/web_window.h"

#include <emscripten.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/units.h"
#include "window/core/holders.h"
#include "window/core/pointer.h"
#include "window/core/surface.h"
#include "window/core/surround.h"

// The page's half of the window, in page.js; these only pass numbers across.
EM_ASYNC_JS(int, zintara_decode_pictures, (const std::uint32_t* table, int count),
            { return await zintaraPage.decodePictures(table, count); });
// The surround comes as five words a fill: x, y, width, height and 0xRRGGBB.
EM_JS(void, zintara_show, (const char* caption, const std::int32_t* fills, int count),
      { zintaraPage.show(UTF8ToString(caption), HEAP32.slice(fills >> 2, (fills >> 2) + 5 * count)); });
EM_JS(void, zintara_paint, (int index), { zintaraPage.paint(index); });
EM_JS(int, zintara_input_pending, (), { return zintaraPage.inputPending() ? 1 : 0; });
EM_JS(int, zintara_take_event, (std::int32_t* out), { return zintaraPage.takeEvent(out) ? 1 : 0; });
EM_ASYNC_JS(int, zintara_wait_for_input, (double timeout_ms),
            { return (await zintaraPage.waitForInput(timeout_ms)) ? 1 : 0; });
EM_JS(void, zintara_error_stop, (const char* message), { zintaraPage.errorStop(UTF8ToString(message)); });
EM_JS(void, zintara_ended, (), { zintaraPage.ended(); });
// Never resolves: the loop stays where it is, for good, and the browser goes on without it.
EM_ASYNC_JS(void, zintara_stop_for_good, (), { await new Promise(() => {}); });

namespace zintara::web {
namespace {

// Kinds of PageEvent::type, as page.js writes them.
constexpr std::int32_t event_key = 1;      // a: the character's code
constexpr std::int32_t event_move = 2;     // a, b: canvas pixel; c: buttons | modifiers << 8
constexpr std::int32_t event_press = 3;    // a: the browser's click count for this press; b, c: where
constexpr std::int32_t event_release = 4;  // a: 1 if over the canvas

constexpr int refresh_hz = 60;  // a page cannot ask the display; nearly every one runs at 60 Hz

}  // namespace

// The one place that catches: a handler's quit or error stop ends the program here, inside the
// pump pass, and the loop is never resumed. Catching is switched on for this function alone
// (see CMakeLists.txt), as a try block around a pause could not be suspended.
extern "C" int zintara_deliver_event(WebWindow* window, const PageEvent* e) {
  try {
    return window->deliver(*e) ? 1 : 0;
  } catch (const anim::QuitRequested&) {
    zintara_ended();
  } catch (const anim::ErrorStop& stop) {
    zintara_error_stop(stop.what());
  }
  return 0;
}

window::Started<> WebWindow::decode(std::span<const pictures::Stream, pictures::count> streams) {
  // Four words a stream for the page: where its bytes are, how many, and its file name.
  std::array<std::uint32_t, 4 * pictures::count> table{};
  for (int i = 0; i < pictures::count; ++i) {
    const pictures::Stream& s = streams[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(4 * i);
    table[at] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s.data));
    table[at + 1] = static_cast<std::uint32_t>(s.size);
    table[at + 2] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s.name.data()));
    table[at + 3] = static_cast<std::uint32_t>(s.name.size());
    holders_[static_cast<std::size_t>(i)].index = i;
  }
  if (zintara_decode_pictures(table.data(), pictures::count) == pictures::count) return {};
  return window::StartFailure{window::StartError::picture, "a built-in picture could not be decoded"};
}

void WebWindow::show() {
  // The canvas is the client area at scale 1; the browser scales it, and page.js maps the
  // pointer back to the canvas's own pixels.
  std::vector<std::int32_t> words;
  for (const window::Fill& f : window::surround_fills(layout_, false)) {
    words.insert(words.end(), {f.r.x, f.r.y, f.r.w, f.r.h, static_cast<std::int32_t>(f.rgb)});
  }
  zintara_show(window::caption.data(), words.data(), static_cast<int>(words.size() / 5));
}

const anim::Picture& WebWindow::holder_picture(int holder) const { return holders_[window::holder_index(holder)]; }

void WebWindow::ShowPicture(const anim::Picture& picture) {
  if (picture.index < 0) throw anim::ErrorStop("the surface refused an empty picture");
  current_ = &picture;
}

void WebWindow::Paint() {
  if (current_ == on_screen_ || current_ == nullptr) return;
  zintara_paint(current_->index);
  on_screen_ = current_;
}

void WebWindow::PumpEvents() {
  // The page adds nothing while wasm runs, so this drains exactly what was queued before the pass.
  PageEvent e;
  while (zintara_take_event(&e.type) != 0) {
    if (zintara_deliver_event(this, &e) == 0) zintara_stop_for_good();
  }
}

bool WebWindow::input_pending() { return zintara_input_pending() != 0; }

bool WebWindow::wait_for_input(std::int64_t timeout_counts) {
  if (input_pending()) return true;
  if (timeout_counts == anim::never_counts) return zintara_wait_for_input(-1) != 0;
  // Whole milliseconds, rounded up: a browser's timer never fires early, so the wait ends at or
  // past the deadline and the loop's clock has nothing left to sleep: one wake-up, not two.
  if (timeout_counts <= 0) return false;
  const double wait_ms = std::ceil(static_cast<double>(timeout_counts) / static_cast<double>(anim::counts_per_ms));
  return zintara_wait_for_input(wait_ms) != 0;
}

std::int64_t WebWindow::refresh_counts() const { return anim::counts_per_s / refresh_hz; }

bool WebWindow::deliver(const PageEvent& e) {
  if (form_ == nullptr) return true;
  switch (e.type) {
    case event_key:
      form_->Picture1_KeyPress(static_cast<std::int16_t>(e.a));
      break;
    case event_move: {
      const int buttons = e.c & 0xFF;
      if (const auto at = window::reported_move(layout_, e.a, e.b, buttons != 0)) {
        form_->Picture1_MouseMove(static_cast<std::int16_t>(buttons), static_cast<std::int16_t>(e.c >> 8), at->x,
                                  at->y);
      }
      break;
    }
    case event_press:
      if (clicks_.press_counted(e.a, e.b, e.c) == window::ClickAction::double_click) form_->Picture1_DblClick();
      break;
    case event_release:
      if (clicks_.release(e.a != 0) == window::ClickAction::click) form_->Picture1_Click();
      break;
    default:
      break;
  }
  return true;
}

}  // namespace zintara::web
