/*
 * Runs Wine and X11 programs for the tests and looks at their windows. A forked child gets the
 * chosen DISPLAY, or none, and the chosen output. WineDesktop sets Wine's environment and makes
 * the prefix if it is absent. It then starts a persistent wineserver, and only then openbox on the
 * Xvfb, which is already built as a member; its destructor ends the wineserver before openbox and
 * the X server. find_client and wait_until_managed poll the X tree every 5 ms until a deadline,
 * making at least one pass even with a zero limit.
 */
#include "wine_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zintara::windows_test {
namespace {

// Starts `argv` with this process's environment less DISPLAY, or with DISPLAY set to `display`;
// its output goes to `output_fd`, or nowhere.
pid_t start(const std::vector<std::string>& argv, const std::string& display, int output_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Gone with the test, even one ended by a time-out: a wineserver left behind would keep Wine's
    // service processes running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    // With no output_fd given, stdout and stderr go to /dev/null; if that open fails, the child
    // keeps the test's own streams.
    const int null_fd = open("/dev/null", O_RDWR);
    if (output_fd < 0) output_fd = null_fd;
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    if (output_fd >= 0) {
      dup2(output_fd, STDOUT_FILENO);
      dup2(output_fd, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH; if it fails, 127 is the status a shell gives for a command not found,
    // and _exit skips the parent's atexit handlers and stdio buffers copied into the child.
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork");
  return pid;
}

// Only the status is kept; the captured output is read and dropped.
int run(const std::vector<std::string>& argv, const std::string& display = {}) {
  return run_to_end(argv, display).status;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

WineDesktop::WineDesktop() {
  setenv("WINEPREFIX", ZINTARA_WINE_PREFIX, 1);
  setenv("WINEDEBUG", "-all", 1);
  // No offer to install Wine's .NET and HTML engines: the program needs neither. No menu entries
  // on this machine's own desktop for the shortcuts an installer makes.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
  // The prefix is made once and kept; wineboot takes about 10 s.
  if (!exists(std::string(ZINTARA_WINE_PREFIX) + "/system.reg")) {
    if (run({"wineboot", "--init"}) != 0) throw std::runtime_error("wineboot failed for " ZINTARA_WINE_PREFIX);
    // Waits for the wineserver wineboot started to go, so the one started next is this desktop's
    // only server.
    run({"wineserver", "--wait"});
  }
  // The empty display leaves the wineserver without DISPLAY; --persistent keeps it running while
  // no Wine program is.
  wineserver_ = start({"wineserver", "--foreground", "--persistent"}, {});
  window_manager_.emplace(x_);
}

WineDesktop::~WineDesktop() {
  run({"wineserver", "--kill"});
  // Reaps the forked server so it does not stay a zombie.
  if (wineserver_ > 0) waitpid(wineserver_, nullptr, 0);
  run({"wineserver", "--wait"});  // and any other this prefix had
  // The X server, a member, is destroyed after this body, so it outlives its window manager.
  window_manager_.reset();
}

realwindow::Launch under_wine() {
  realwindow::Launch how;
  how.wrapper = {"wine"};
  return how;
}

Ran run_to_end(const std::vector<std::string>& argv, const std::string& display) {
  std::FILE* log = std::tmpfile();
  if (log == nullptr) throw std::runtime_error("no temporary file for a program's output");
  int status = 0;
  // The child writes straight into the temporary file; for example, a child killed by SIGKILL (9)
  // gives status 137.
  waitpid(start(argv, display, fileno(log)), &status, 0);
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The child shared this file's offset and left it at the end.
  std::rewind(log);
  for (int c; (c = std::fgetc(log)) != EOF;) ran.output.push_back(static_cast<char>(c));
  std::fclose(log);
  return ran;
}

realwindow::Window find_client(Display* d, const std::string& caption, milliseconds limit) {
  const auto until = Clock::now() + limit;
  do {
    std::vector<::Window> todo{DefaultRootWindow(d)};
    while (!todo.empty()) {
      const ::Window w = todo.back();
      todo.pop_back();
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      // A window that is already gone fails the query and is skipped.
      if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) continue;
      for (unsigned int i = 0; i < count; ++i) {
        if (realwindow::window_caption(d, children[i]) == caption) {
          const ::Window found = children[i];
          XFree(children);
          return found;
        }
        todo.push_back(children[i]);
      }
      if (children != nullptr) XFree(children);
    }
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < until);
  return 0;
}

bool wait_until_managed(Display* d, realwindow::Window w, milliseconds limit) {
  const auto until = Clock::now() + limit;
  do {
    XWindowAttributes attributes{};
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const bool viewable = XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable;
    // A parent other than the root means the window manager has reparented the window into its
    // frame.
    const bool framed = XQueryTree(d, w, &root, &parent, &children, &count) != 0 && parent != root;
    if (children != nullptr) XFree(children);
    if (viewable && framed) return true;
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < until);
  return false;
}

std::vector<ArgbImage> window_icons(Display* d, realwindow::Window w) {
  const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<ArgbImage> images;
  // A length of 1 << 20 32-bit units asks for up to 4 MiB; a missing property leaves data null and
  // gives no images.
  if (XGetWindowProperty(d, w, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
          Success ||
      data == nullptr) {
    return images;
  }
  // Format 32 arrives as longs: width, height, then width x height pixels, image after image.
  const auto* v = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long at = 0; at + 2 <= items;) {
    ArgbImage image;
    image.width = static_cast<int>(v[at]);
    image.height = static_cast<int>(v[at + 1]);
    // For example, a 32 x 32 image is 1024 pixels, so with its two size values it takes 1026
    // longs.
    const unsigned long pixels = static_cast<unsigned long>(image.width) * static_cast<unsigned long>(image.height);
    at += 2;
    // A truncated image ends the parse; the images before it are kept.
    if (pixels > items - at) break;
    for (unsigned long i = 0; i < pixels; ++i) image.argb.push_back(static_cast<std::uint32_t>(v[at + i]));
    at += pixels;
    images.push_back(std::move(image));
  }
  XFree(data);
  return images;
}

}  // namespace zintara::windows_test
