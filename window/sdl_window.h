// The main window: one fixed-size SDL window whose client area is the picture surface, and its
// event pump and waits. Painting is sdl_paint.h's, the pictures' memory picture_block.h's and the
// start-up decoding startup_decode.h's; the window holds them together.
// Owns: SDL's video subsystem, the window, its icon, the 19 decoded pictures (the holders) and
// the event translation (sdl_events.h). Does not own: the animation state (anim::Form, attached by
// reference) or time (the platform's clock). This header shows none of SDL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "anim/form.h"
#include "anim/window_port.h"
#include "pictures/pictures.h"
#include "window/core/started.h"
#include "window/core/surface.h"

namespace zintara::window {

class MainWindow final : public anim::Window {
 public:
  // Decodes the title picture and creates the window, hidden; the frames decode on another thread
  // after the first pump pass that follows a paint (see on_picture_fault). On failure no window is
  // ever shown. `streams` defaults to the built-in ones (tests pass others).
  static Started<std::unique_ptr<MainWindow>> create(std::span<const pictures::Stream, pictures::count> streams =
                                                         pictures::stored_streams());
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Called, on the decoding thread, with the first damaged frame's message, should one be damaged;
  // at once, on this thread, if that is already known. Showing that frame is an ErrorStop anyway.
  void on_picture_fault(std::function<void(const std::string&)> handler);
  // Lets the frames decode now if they have not begun, waits for them; the first fault, or empty.
  std::string finish_pictures();

  // The form whose handlers receive the surface's events; it must outlive the window's use.
  void attach(anim::Form& form);
  // Shows the window and gives the surface the keyboard focus.
  void show();

  const anim::Picture& holder_picture(int holder) const override;
  void ShowPicture(const anim::Picture& picture) override;
  void Paint() override;
  void PumpEvents() override;
  bool input_pending() override;
  bool wait_for_input(std::int64_t timeout_counts) override;
  void wait_repainting(std::int64_t timeout_counts) override;
  std::int64_t refresh_counts() const override;

  // The pixel at client (x, y) as last painted, 0xRRGGBB; for checks of what the window shows.
  std::uint32_t painted_pixel(int x, int y) const;
  // Holder number (1..19) of the current picture, 0 before the first ShowPicture.
  int current_holder() const;
  // How many times the surface has been painted; lets tests see that nothing was redone.
  std::uint64_t paint_count() const;

 private:
  struct Impl;
  explicit MainWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Says what went wrong on stderr, and in a message box when a display is there.
void report_error(const std::string& message);
// The same from any thread, then ends the process at once with the error status: for a fault met
// where no unwinding reaches the loop (a damaged frame found by the decoding thread).
[[noreturn]] void end_with_error(const std::string& message);

}  // namespace zintara::window
