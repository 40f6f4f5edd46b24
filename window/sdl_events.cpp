#include "window/sdl_events.h"

#include <algorithm>
#include <cstdlib>

#include "window/core/pointer.h"
#include "window/x11/x11_window.h"

namespace zintara::window {
namespace {

std::int16_t button_flags(Uint32 state) {
  int flags = 0;
  if (state & SDL_BUTTON_LMASK) flags |= 1;
  if (state & SDL_BUTTON_RMASK) flags |= 2;
  if (state & SDL_BUTTON_MMASK) flags |= 4;
  return static_cast<std::int16_t>(flags);
}

std::int16_t shift_flags() {
  const SDL_Keymod mod = SDL_GetModState();
  int flags = 0;
  if (mod & KMOD_SHIFT) flags |= 1;
  if (mod & KMOD_CTRL) flags |= 2;
  if (mod & KMOD_ALT) flags |= 4;
  return static_cast<std::int16_t>(flags);
}

// Every command key types ASCII; the bytes of any other character (UTF-8, 0x80 and up) command nothing.
constexpr unsigned char first_non_ascii = 0x80;

}  // namespace

std::uint32_t double_click_time_ms() {
  const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
  if (hint != nullptr && *hint != 0) {
    const long ms = std::strtol(hint, nullptr, 10);
    if (ms > 0) return static_cast<std::uint32_t>(ms);
  }
  return default_double_click_ms;
}

double double_click_distance_px() {
  const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS);
  if (hint != nullptr && *hint != 0) {
    const long px = std::strtol(hint, nullptr, 10);
    if (px >= 0) return static_cast<double>(px);
  }
  return default_double_click_px;
}

void EventTranslator::set_layout(const Layout& layout) {
  layout_ = layout;
  // A hand is as unsteady at any scale: the distance is the desktop's, in the window's pixels.
  clicks_.set_distance(double_click_px_ * std::max(layout.scale(), 1.0));
}

bool EventTranslator::keep(const SDL_Event& e) {
  switch (e.type) {
    case SDL_SYSWMEVENT:
      // SDL reports the window system's event just before its own, so this press time
      // belongs to the button press that follows.
      if (auto at = X11Window::press_time(e.syswm.msg)) next_press_ = at;
      return false;
    case SDL_MOUSEBUTTONDOWN:
      press_times_.push_back(next_press_);
      next_press_.reset();
      return true;
    case SDL_WINDOWEVENT:
      return e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_CLOSE ||
             e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    case SDL_QUIT:
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
      return true;
    default:
      return false;
  }
}

void EventTranslator::dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw anim::QuitRequested{};
    case SDL_KEYDOWN:
      if (form_ != nullptr && e.key.keysym.sym == SDLK_ESCAPE) form_->Picture1_KeyPress(anim::key_escape);
      return;
    case SDL_TEXTINPUT:
      if (form_ == nullptr) return;
      for (const char* c = e.text.text; *c != 0; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < first_non_ascii) form_->Picture1_KeyPress(static_cast<std::int16_t>(byte));
      }
      return;
    case SDL_MOUSEMOTION:
      mouse_moved(e.motion);
      return;
    case SDL_MOUSEBUTTONDOWN:
      button_pressed(e.button);
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && form_ != nullptr) {
        if (clicks_.release(layout_.over_surface(e.button.x, e.button.y)) == ClickAction::click) {
          form_->Picture1_Click();
        }
      }
      return;
    default:
      return;
  }
}

void EventTranslator::mouse_moved(const SDL_MouseMotionEvent& e) {
  if (form_ == nullptr || e.which == SDL_TOUCH_MOUSEID) return;
  if (const auto at = reported_move(layout_, e.x, e.y, e.state != 0)) {
    form_->Picture1_MouseMove(button_flags(e.state), shift_flags(), at->x, at->y);
  }
}

void EventTranslator::button_pressed(const SDL_MouseButtonEvent& e) {
  std::optional<std::uint32_t> at;
  if (!press_times_.empty()) {
    at = press_times_.front();
    press_times_.pop_front();
  }
  if (e.button != SDL_BUTTON_LEFT || form_ == nullptr || e.which == SDL_TOUCH_MOUSEID) return;
  // Round a surface centred in a larger window, the face colour takes no clicks.
  if (!layout_.over_surface(e.x, e.y)) return;
  // SDL times a press when a pump pass reads it, which may be long after the user pressed;
  // the X server's own time says when the press really happened.
  const ClickAction action = at ? clicks_.press(*at, e.x, e.y) : clicks_.press_counted(e.clicks, e.x, e.y);
  if (action == ClickAction::double_click) form_->Picture1_DblClick();
}

}  // namespace zintara::window
