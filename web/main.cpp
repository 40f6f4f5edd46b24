// The page's program: decode the pictures in the browser, show the surface, run the loop.
#include "anim/form.h"
#include "anim/units.h"
#include "pictures/pictures.h"
#include "web/web_clock.h"
#include "web/web_window.h"

int main() {
  // Both live for the page's whole life: the loop, once started, never returns (a quit leaves it
  // suspended for good), so nothing here is ever torn down.
  static zintara::web::WebWindow window;
  static zintara::web::WebClock clock;
  // A picture that does not decode is named by the page, which shows nothing else.
  if (!window.decode(zintara::pictures::stored_streams()).ok()) return zintara::anim::exit_status_error;
  static zintara::anim::Form form(window, clock);
  window.attach(form);
  window.show();
  clock.start_from_title();
  form.Form_Activate();
  return 0;
}
