// The main window: one fixed-size SDL window whose client area is the picture surface.
// Owns: SDL's video subsystem, the window, its icon and the 19 decoded pictures (the holders).
// Does not own: the animation state (anim::Form, attached by reference) or time.
// SDL itself is reached only from main_window.cpp; this header shows none of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "anim/form.h"
#include "anim/window_port.h"
#include "pictures/pictures.h"

namespace zintara::window {

inline constexpr int client_width_px = 904;
inline constexpr int client_height_px = 602;
inline constexpr std::string_view caption =
    "       Morvalin Vindrel                       Use: SpaceBar + - / * mouse , .      ESC to Quit";

enum class StartError {
  none,
  video,    // SDL's video subsystem would not start (no display, say)
  window,   // the window or its framebuffer could not be made
  picture,  // a built-in picture failed to decode
};

class MainWindow final : public anim::Window {
 public:
  struct Started;
  // Decodes the pictures and creates the window, hidden. On failure returns null and names why;
  // no window is ever shown then. `streams` defaults to the built-in ones (tests pass others).
  static std::unique_ptr<MainWindow> create(StartError* error, std::string* message,
                                            std::span<const pictures::Stream, pictures::count> streams =
                                                pictures::stored_streams());
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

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

// The whole program: create the window, run the animation until a quit; returns the exit status.
int run_program();

}  // namespace zintara::window
