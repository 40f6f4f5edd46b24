#include "window/x11/display_loss.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "anim/units.h"
#include "window/platform.h"

namespace zintara::window::x11 {
namespace {

std::array<char, 128> lost_display_name{};  // filled in before the watch starts

[[noreturn]] void end_for_lost_display() {
  // No message box: there is no display left to show it on.
  end_process_now(anim::exit_status_error, [] {
    std::fprintf(stderr, "zintara: lost the display %s: the X server has gone away\n", lost_display_name.data());
  });
}

int on_x_io_error(Display*) { end_for_lost_display(); }

// Waits until the X connection `x_fd` hangs up (then ends the program) or `stop_fd` is readable.
void watch_for_hang_up(int x_fd, int stop_fd) {
  std::array<pollfd, 2> fds{{{x_fd, POLLRDHUP, 0}, {stop_fd, POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR: a signal for SDL's handlers
    if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) return;
    if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) end_for_lost_display();
  }
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(Display* display) {
  std::snprintf(lost_display_name.data(), lost_display_name.size(), "%s", DisplayString(display));
  if (xlib().set_io_error_handler != nullptr) xlib().set_io_error_handler(on_x_io_error);
  if (pipe2(stop_.data(), O_CLOEXEC) == 0) watch_ = std::thread(watch_for_hang_up, ConnectionNumber(display), stop_[0]);
}

DisplayLossWatch::~DisplayLossWatch() {
  if (!watch_.joinable()) return;
  close(stop_[1]);
  watch_.join();
  close(stop_[0]);
}

}  // namespace zintara::window::x11
