// X11 only, private to window/x11/: SDL wakes its waiting loop by sending the window an event over
// a second connection. One sent as the program ends can reach the server after the window is
// gone, and the error it earns is read only as that connection closes, where Xlib's own handler
// would end the program with status 1 after the user's Esc. That one error is let pass.
// Owns: the program's Xlib error handler, put in once. Does not own: the handlers SDL and this
// folder put over it for a while, which hand on to it.
#pragma once

namespace zintara::window::x11 {

// Puts in the handler that lets BadWindow for a sent event pass and hands every other error to
// the handler there before. Only the first call does anything; make it as the first display
// opens, before SDL puts its own handler over this one.
void let_late_wakeups_pass();

}  // namespace zintara::window::x11
