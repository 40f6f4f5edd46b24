// The program's wiring: the window and the platform's clock, the animation form between them.
#include <string>

#include "anim/form.h"
#include "anim/units.h"
#include "window/platform.h"
#include "window/sdl_window.h"

int main() {
  using namespace zintara;
  auto started = window::MainWindow::create();
  if (!started.ok()) {
    window::report_error(started.failure().message);
    return anim::exit_status_error;
  }
  window::MainWindow& win = *started.value();
  // A damaged frame, met while the title is up, ends the program there and then.
  win.on_picture_fault(window::end_with_error);
  window::SteadyClock clock;
  anim::Form form(win, clock);
  win.attach(form);
  try {
    win.show();
    form.Form_Activate();
  } catch (const anim::QuitRequested&) {
    return anim::exit_status_quit;
  } catch (const anim::ErrorStop& stop) {
    window::report_error(stop.what());
    return anim::exit_status_error;
  }
  return anim::exit_status_quit;
}
