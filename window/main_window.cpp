// The one file that speaks to SDL.
#include "window/main_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "anim/steady_clock.h"
#include "pictures/pictures.h"
#include "window/clicks.h"
#include "window/icon_pixels.h"
#include "window/pointer_units.h"

// A decoded picture, ready to be copied to the screen as it is.
class zintara::anim::Picture {
 public:
  SDL_Surface* surface = nullptr;
  int holder = 0;
};

namespace zintara::window {
namespace {

// Pictures are decoded in this layout; it is the X server's usual 24-bit visual, so painting
// is a plain copy. Any other window format gets the pictures converted once at start-up.
constexpr Uint32 picture_format = SDL_PIXELFORMAT_RGB888;
constexpr pictures::PixelLayout picture_layout = pictures::PixelLayout::bgrx;

// The sunken edge and the face colour of a classic control.
constexpr Uint32 edge_outer_dark_rgb = 0xA0A0A0;
constexpr Uint32 edge_inner_dark_rgb = 0x696969;
constexpr Uint32 edge_outer_light_rgb = 0xFFFFFF;
constexpr Uint32 edge_inner_light_rgb = 0xE3E3E3;
constexpr Uint32 face_rgb = 0xF0F0F0;

constexpr int surface_width_px = 904;   // the surface's outer rectangle; its bottom lies below
constexpr int surface_height_px = 768;  // the client area and is never seen

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Decodes the streams of slots [first, last) into fresh surfaces; on failure says which and why.
std::string decode_range(std::array<anim::Picture, anim::holder_count>& holders,
                         std::span<const pictures::Stream, pictures::count> streams, int first, int last) {
  for (int slot = first; slot < last; ++slot) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pictures::width_px, pictures::height_px, 32,
                                                    picture_format);
    if (s == nullptr) return sdl_error("SDL_CreateRGBSurfaceWithFormat");
    holders[slot].surface = s;
    holders[slot].holder = slot + 1;
    std::string why;
    const auto err = pictures::decode(streams[slot], picture_layout, static_cast<std::uint8_t*>(s->pixels),
                                      s->pitch, &why);
    if (err != pictures::DecodeError::none) return pictures::describe(streams[slot], err, why);
  }
  return {};
}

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

// Decodes UTF-8 text into code points; a malformed sequence ends the text.
std::vector<char32_t> code_points(const char* text) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    char32_t c = *p;
    int more = 0;
    if (c >= 0xF0) { c &= 0x07; more = 3; }
    else if (c >= 0xE0) { c &= 0x0F; more = 2; }
    else if (c >= 0xC0) { c &= 0x1F; more = 1; }
    else if (c >= 0x80) break;
    ++p;
    for (; more > 0; --more, ++p) {
      if ((*p & 0xC0) != 0x80) return out;
      c = (c << 6) | (*p & 0x3F);
    }
    out.push_back(c);
  }
  return out;
}

std::uint32_t double_click_time_ms() {
  const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
  if (hint != nullptr && *hint != 0) {
    const long ms = std::strtol(hint, nullptr, 10);
    if (ms > 0) return static_cast<std::uint32_t>(ms);
  }
  return default_double_click_ms;
}

}  // namespace

struct MainWindow::Impl {
  std::array<anim::Picture, anim::holder_count> holders{};
  bool video_started = false;
  SDL_Window* window = nullptr;
  anim::Form* form = nullptr;
  const anim::Picture* current = nullptr;
  bool picture_dirty = false;  // the current picture changed since the last paint
  bool all_dirty = true;       // the whole client area needs painting (first paint, exposure)
  std::uint64_t paints = 0;
  ClickTracker clicks;
  bool x11 = false;
  bool have_press_time = false;  // the X server's time of the press SDL is about to report
  std::uint32_t press_time_ms = 0;

  ~Impl() {
    for (auto& h : holders) SDL_FreeSurface(h.surface);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video_started) SDL_Quit();
  }

  std::string open_window();
  void paint();
  void dispatch(const SDL_Event& e);
  void mouse_moved(const SDL_MouseMotionEvent& e);
  void button_pressed(const SDL_MouseButtonEvent& e);
};

std::string MainWindow::Impl::open_window() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdl_error("SDL_Init");
  video_started = true;
  window = SDL_CreateWindow(caption.data(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, client_width_px,
                            client_height_px, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return sdl_error("SDL_CreateWindow");

  const IconImage icon = window_icon();
  SDL_Surface* icon_surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon_surface == nullptr) return sdl_error("SDL_CreateRGBSurfaceWithFormatFrom");
  SDL_SetWindowIcon(window, icon_surface);
  SDL_FreeSurface(icon_surface);

  if (SDL_GetWindowSurface(window) == nullptr) return sdl_error("SDL_GetWindowSurface");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  x11 = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
  if (x11) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  clicks = ClickTracker(double_click_time_ms());
  return {};
}

std::unique_ptr<MainWindow> MainWindow::create(StartError* error, std::string* message,
                                               std::span<const pictures::Stream, pictures::count> streams) {
  auto impl = std::make_unique<Impl>();
  auto fail = [&](StartError e, std::string text) -> std::unique_ptr<MainWindow> {
    if (error != nullptr) *error = e;
    if (message != nullptr) *message = std::move(text);
    return nullptr;
  };
  // Half the pictures decode on another core while this one brings up the window.
  auto first_half =
      std::async(std::launch::async, decode_range, std::ref(impl->holders), streams, 0, anim::holder_count / 2);
  std::string window_fault = impl->open_window();
  std::string picture_fault = decode_range(impl->holders, streams, anim::holder_count / 2, anim::holder_count);
  std::string first_fault = first_half.get();
  if (!first_fault.empty()) picture_fault = first_fault;
  if (!picture_fault.empty()) return fail(StartError::picture, picture_fault);
  if (!window_fault.empty()) return fail(impl->video_started ? StartError::window : StartError::video, window_fault);

  const Uint32 window_format = SDL_GetWindowSurface(impl->window)->format->format;
  if (window_format != picture_format) {
    for (auto& h : impl->holders) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(h.surface, window_format, 0);
      if (converted == nullptr) return fail(StartError::window, sdl_error("SDL_ConvertSurfaceFormat"));
      SDL_FreeSurface(h.surface);
      h.surface = converted;
    }
  }
  for (auto& h : impl->holders) {
    if (SDL_SetSurfaceBlendMode(h.surface, SDL_BLENDMODE_NONE) != 0) {
      return fail(StartError::window, sdl_error("SDL_SetSurfaceBlendMode"));
    }
  }
  if (error != nullptr) *error = StartError::none;
  return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MainWindow::~MainWindow() = default;

void MainWindow::attach(anim::Form& form) { impl_->form = &form; }

void MainWindow::show() {
  SDL_ShowWindow(impl_->window);
  // Without a window manager nobody else hands out the focus; failing that is harmless.
  if (SDL_SetWindowInputFocus(impl_->window) != 0) SDL_ClearError();
  SDL_EnableScreenSaver();
}

const anim::Picture& MainWindow::holder_picture(int holder) const {
  if (holder < 1 || holder > anim::holder_count) {
    throw anim::ErrorStop("no picture holder Image" + std::to_string(holder));
  }
  return impl_->holders[holder - 1];
}

void MainWindow::ShowPicture(const anim::Picture& picture) {
  if (picture.surface == nullptr) throw anim::ErrorStop("the surface refused an empty picture");
  if (&picture == impl_->current) return;
  impl_->current = &picture;
  impl_->picture_dirty = true;
}

void MainWindow::Impl::paint() {
  if (!picture_dirty && !all_dirty) return;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (screen == nullptr) throw anim::ErrorStop(sdl_error("SDL_GetWindowSurface"));
  const SDL_Rect picture_rect{edge_px, edge_px, pictures::width_px, pictures::height_px};
  if (all_dirty) {
    auto fill = [&](int x, int y, int w, int h, Uint32 rgb) {
      const SDL_Rect r{x, y, w, h};
      const Uint32 c = SDL_MapRGB(screen->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                  static_cast<Uint8>(rgb));
      if (SDL_FillRect(screen, &r, c) != 0) throw anim::ErrorStop(sdl_error("SDL_FillRect"));
    };
    // Outer and inner rings of a sunken edge: dark above and left, light below and right.
    fill(0, 0, surface_width_px, surface_height_px, edge_outer_light_rgb);
    fill(0, 0, surface_width_px - 1, surface_height_px - 1, edge_outer_dark_rgb);
    fill(1, 1, surface_width_px - 2, surface_height_px - 2, edge_inner_light_rgb);
    fill(1, 1, surface_width_px - 3, surface_height_px - 3, edge_inner_dark_rgb);
    fill(edge_px, edge_px, interior_width_px, interior_height_px, face_rgb);
  }
  if (current != nullptr) {
    SDL_Rect to = picture_rect;
    if (SDL_BlitSurface(current->surface, nullptr, screen, &to) != 0) {
      throw anim::ErrorStop(sdl_error("the surface refused the picture"));
    }
  }
  const int status = all_dirty ? SDL_UpdateWindowSurface(window) : SDL_UpdateWindowSurfaceRects(window, &picture_rect, 1);
  if (status != 0) throw anim::ErrorStop(sdl_error("SDL_UpdateWindowSurface"));
  all_dirty = false;
  picture_dirty = false;
  ++paints;
}

void MainWindow::PumpEvents() {
  impl_->paint();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) impl_->dispatch(e);
  impl_->paint();
}

void MainWindow::Impl::dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw anim::QuitRequested{};
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw anim::QuitRequested{};
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) all_dirty = true;
      return;
    case SDL_SYSWMEVENT:
      // SDL reports the window system's event just before its own, so this press time
      // belongs to the button press that follows.
      if (e.syswm.msg != nullptr && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
          e.syswm.msg->msg.x11.event.type == ButtonPress) {
        have_press_time = true;
        press_time_ms = static_cast<std::uint32_t>(e.syswm.msg->msg.x11.event.xbutton.time);
      }
      return;
    case SDL_KEYDOWN:
      if (form != nullptr && e.key.keysym.sym == SDLK_ESCAPE) form->Picture1_KeyPress(anim::key_escape);
      return;
    case SDL_TEXTINPUT:
      if (form == nullptr) return;
      for (char32_t c : code_points(e.text.text)) {
        if (c <= 0xFF) form->Picture1_KeyPress(static_cast<std::int16_t>(c));
      }
      return;
    case SDL_MOUSEMOTION:
      mouse_moved(e.motion);
      return;
    case SDL_MOUSEBUTTONDOWN:
      button_pressed(e.button);
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && form != nullptr) {
        const bool over = e.button.x >= 0 && e.button.y >= 0 && e.button.x < client_width_px &&
                          e.button.y < client_height_px;
        if (clicks.release(over) == ClickAction::click) form->Picture1_Click();
      }
      return;
    default:
      return;
  }
}

void MainWindow::Impl::mouse_moved(const SDL_MouseMotionEvent& e) {
  if (form == nullptr || e.which == SDL_TOUCH_MOUSEID) return;
  const int px = e.x - edge_px;
  const int py = e.y - edge_px;
  // With a button held the drag is reported wherever it goes; otherwise only over the interior.
  if (e.state == 0 && !over_interior(px, py)) return;
  const SurfacePoint at = to_surface_units(px, py);
  form->Picture1_MouseMove(button_flags(e.state), shift_flags(), at.x, at.y);
}

void MainWindow::Impl::button_pressed(const SDL_MouseButtonEvent& e) {
  if (e.button != SDL_BUTTON_LEFT || form == nullptr || e.which == SDL_TOUCH_MOUSEID) {
    have_press_time = false;
    return;
  }
  // SDL times a press when a pump pass reads it, which may be long after the user pressed;
  // the X server's own time says when the press really happened.
  const ClickAction action = have_press_time ? clicks.press(press_time_ms) : clicks.press_counted(e.clicks);
  have_press_time = false;
  if (action == ClickAction::double_click) form->Picture1_DblClick();
}

std::uint32_t MainWindow::painted_pixel(int x, int y) const {
  SDL_Surface* screen = SDL_GetWindowSurface(impl_->window);
  if (screen == nullptr || x < 0 || y < 0 || x >= screen->w || y >= screen->h) return 0;
  const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
  Uint32 value = 0;
  std::memcpy(&value, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(value, screen->format, &r, &g, &b);
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

int MainWindow::current_holder() const { return impl_->current == nullptr ? 0 : impl_->current->holder; }
std::uint64_t MainWindow::paint_count() const { return impl_->paints; }

void report_error(const std::string& message) {
  std::fprintf(stderr, "zintara: %s\n", message.c_str());
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zintara", message.c_str(), nullptr) != 0) {
    SDL_ClearError();  // no display to show it on; stderr has it
  }
}

int run_program() {
  StartError error = StartError::none;
  std::string message;
  std::unique_ptr<MainWindow> window = MainWindow::create(&error, &message);
  if (window == nullptr) {
    report_error(message);
    return 1;
  }
  anim::SteadyClock clock;
  anim::Form form(*window, clock);
  window->attach(form);
  try {
    window->show();
    form.Form_Activate();
  } catch (const anim::QuitRequested&) {
    return 0;
  } catch (const anim::ErrorStop& stop) {
    report_error(stop.what());
    return 1;
  }
  return 0;
}

}  // namespace zintara::window
