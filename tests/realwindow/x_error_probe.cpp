// Opens $DISPLAY through the program's own XOpenDisplay, as SDL does, makes one request to a
// window it has just destroyed, and closes the display, which reads the server's answer, as SDL's
// closing does. argv[1]: "send" (an event, as SDL's wake-up) or "map". Ends with 0 unless Xlib's
// error handler ends it first; 2 if it cannot try.
#include <X11/Xlib.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 2;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, w);
  if (std::strcmp(argv[1], "send") == 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.format = 8;
    XSendEvent(d, w, False, NoEventMask, &e);
  } else {
    XMapWindow(d, w);
  }
  XCloseDisplay(d);
  return 0;
}
