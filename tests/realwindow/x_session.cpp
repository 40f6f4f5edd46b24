#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "pictures/pictures.h"
#include "x_session.h"

namespace zintara::realwindow {
namespace {

constexpr int edge_px = 2;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

[[noreturn]] void exec_or_die(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void silence_output() {
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
}

}  // namespace

Xvfb::Xvfb() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    silence_output();
    exec_or_die({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-noreset",
                 "-nolisten", "tcp"});
  }
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
  XSetErrorHandler(ignore_x_errors);
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open " + name_);
}

Xvfb::~Xvfb() {
  if (display_ != nullptr) XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Program::Program(const Xvfb& x) {
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", x.display_name().c_str(), 1);
    exec_or_die({ZINTARA_EXE});
  }
}

Program::~Program() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Program::running() {
  if (status_) return false;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

std::optional<int> Program::wait_exit(milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (running() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
  running();
  return status_;
}

std::string window_caption(Display* d, Window w) {
  const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return text;
}

Window find_window(Display* d, const std::string& caption, milliseconds limit) {
  const auto until = Clock::now() + limit;
  do {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      Window found = 0;
      for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (window_caption(d, children[i]) == caption) found = children[i];
      }
      if (children != nullptr) XFree(children);
      if (found != 0) return found;
    }
    std::this_thread::sleep_for(milliseconds(2));
  } while (Clock::now() < until);
  return 0;
}

std::optional<Geometry> geometry(Display* d, Window w) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, w, &attr) == 0) return std::nullopt;
  Geometry g;
  g.width = attr.width;
  g.height = attr.height;
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(d, w, &hints, &supplied) != 0) {
    g.fixed_size = (hints.flags & PMinSize) && (hints.flags & PMaxSize);
    g.min_width = hints.min_width, g.min_height = hints.min_height;
    g.max_width = hints.max_width, g.max_height = hints.max_height;
  }
  return g;
}

void send_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

std::optional<Grab> grab(Display* d, Window w) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, w, &attr) == 0 || attr.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attr.width), static_cast<unsigned>(attr.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Grab g;
  g.width = attr.width;
  g.height = attr.height;
  g.rgb.resize(static_cast<std::size_t>(g.width * g.height));
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      g.rgb[static_cast<std::size_t>(y * g.width + x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return g;
}

const std::vector<std::vector<std::uint32_t>>& reference_pictures() {
  static const auto pictures = [] {
    std::vector<std::vector<std::uint32_t>> out;
    for (const auto& stream : pictures::stored_streams()) {
      std::vector<std::uint32_t> px(pictures::width_px * pictures::height_px);
      // xrgb in memory is B, G, R, X on a little-endian machine: 0x00RRGGBB as a word.
      if (pictures::decode(stream, pictures::PixelLayout::bgrx, reinterpret_cast<std::uint8_t*>(px.data()),
                           pictures::width_px * 4) != pictures::DecodeError::none) {
        throw std::runtime_error("cannot decode " + std::string(stream.name));
      }
      for (auto& p : px) p &= 0xFFFFFF;
      out.push_back(std::move(px));
    }
    return out;
  }();
  return pictures;
}

int shown_slot(const Grab& g) {
  if (g.width < edge_px + pictures::width_px || g.height < edge_px + pictures::height_px) return -1;
  const auto& refs = reference_pictures();
  for (int slot = 0; slot < pictures::count; ++slot) {
    bool same = true;
    for (int y = 0; y < pictures::height_px && same; ++y) {
      for (int x = 0; x < pictures::width_px; ++x) {
        if (g.at(x + edge_px, y + edge_px) != refs[slot][static_cast<std::size_t>(y * pictures::width_px + x)]) {
          same = false;
          break;
        }
      }
    }
    if (same) return slot;
  }
  return -1;
}

bool xdotool(const Xvfb& x, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", x.display_name().c_str(), 1);
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    exec_or_die(argv);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

std::vector<int> watch_slots(Display* d, Window w, milliseconds limit, int poll_ms) {
  std::vector<int> seen;
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (auto g = grab(d, w)) {
      const int slot = shown_slot(*g);
      if (slot >= 0 && (seen.empty() || seen.back() != slot)) seen.push_back(slot);
    }
    std::this_thread::sleep_for(milliseconds(poll_ms));
  }
  return seen;
}

}  // namespace zintara::realwindow
