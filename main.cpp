// The program's wiring: the window and the platform's clock, the animation form between them.
#include <cstdlib>
#include <string>

#include "anim/form.h"
#include "window/platform.h"
#include "window/sdl_window.h"

int main() {
  using namespace zintara;
  window::StartError error = window::StartError::none;
  std::string message;
  std::unique_ptr<window::MainWindow> win = window::MainWindow::create(&error, &message);
  if (win == nullptr) {
    window::report_error(message);
    return window::error_exit_status;
  }
  // A damaged frame, met while the title is up, ends the program there and then.
  win->on_picture_fault([](const std::string& why) {
    window::report_error(why);
    std::_Exit(window::error_exit_status);
  });
  window::SteadyClock clock;
  anim::Form form(*win, clock);
  win->attach(form);
  try {
    win->show();
    form.Form_Activate();
  } catch (const anim::QuitRequested&) {
    return 0;
  } catch (const anim::ErrorStop& stop) {
    window::report_error(stop.what());
    return window::error_exit_status;
  }
  return 0;
}
