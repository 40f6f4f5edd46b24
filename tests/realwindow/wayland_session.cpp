/*
 * Starts a headless sway in a private runtime directory and drives the real program inside it.
 * Client tools (swaymsg, grim, wtype, wayvnc) are forked with the compositor's environment, and
 * their stdout is read back through a pipe. The Sway object must come up first: Pointer,
 * window_placement, capture and WaylandSession all reach the compositor through its run or
 * start_client. window_placement finds the program's window by pid in sway's JSON tree by plain
 * text search, capture turns grim's PPM into a Grab, and WaylandSession polls both to tell which
 * slot is on screen. Pointer speaks just enough of the VNC protocol to wayvnc to send pointer
 * events.
 */
#include "wayland_session.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pictures/pictures.h"
#include "window/core/surface.h"
#include "window/core/surround.h"

namespace zintara::realwindow {
namespace {

namespace fs = std::filesystem;

// Sway refuses to run as root; then it runs as nobody, whose ids these are on Debian.
constexpr uid_t nobody_uid = 65534;
constexpr gid_t nobody_gid = 65534;
// The long-lived virtual keyboard's sleep: longer than any test. SDL 2.26 crashes on a keyboard
// focus that comes with no keymap, which sway sends once the last virtual keyboard has gone.
constexpr const char* keyboard_sleep_ms = "600000";  // ten minutes; its microseconds fit 32 bits
// One deadline is shared within each start-up phase: sway's sockets and keyboard, then wayvnc's
// socket, handshake and seat pointer.
constexpr milliseconds start_limit{10000};

bool running_as_root() { return geteuid() == 0; }

// Runs only in a freshly forked child, so overwriting variables here leaves the parent's
// environment untouched; the exec replaces the process and never returns.
[[noreturn]] void exec_in(const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::vector<std::string>& argv) {
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  exec_or_die(argv);
}

// If /dev/null cannot be opened, stderr stays as it was.
void quiet_stderr() {
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
}

// The first socket in `dir` named `prefix`...`suffix`; empty if none.
std::string socket_named(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  // Errors land in ec rather than throwing, so a missing or unreadable directory just yields an
  // empty name.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    // The length test keeps prefix and suffix from overlapping. With an empty suffix, "wayland-1"
    // matches "wayland-", while a lock file of a similar name is passed over because it is not a
    // socket.
    if (e.is_socket(ec) && name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return name;
    }
  }
  return {};
}

// The integer after `"key": ` in `json` from `from` on; nothing if not there.
std::optional<int> number_after(const std::string& json, std::size_t from, const std::string& key) {
  // Matches sway's own spacing: the quoted key, a colon and one space. atoi reads an optional
  // minus and leading digits, so `"x": -3,` gives -3.
  const std::string quoted = "\"" + key + "\": ";
  const auto at = json.find(quoted, from);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(json.c_str() + at + quoted.size());
}

// The last `"name": {x, y, width, height}` object in `json` before `before`.
std::optional<Placement> box_before(const std::string& json, std::size_t before, const std::string& name) {
  // Searching backward from `before` takes the closest such object written above that point; its
  // four numbers are then found forward from its opening brace.
  const auto at = json.rfind("\"" + name + "\": {", before);
  if (at == std::string::npos) return std::nullopt;
  const auto x = number_after(json, at, "x"), y = number_after(json, at, "y");
  const auto w = number_after(json, at, "width"), h = number_after(json, at, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  return Placement{*x, *y, *w, *h};
}

// The colour of the window's sunken edge at surface pixel (x, y) of the client area; nothing
// inside it, where the picture lies. Dark above and left, light on the right; the bottom edge
// lies below the client area.
std::optional<std::uint32_t> edge_rgb(int x, int y) {
  // The outer ring is tested before the inner one, so corners take outer colours. Traced: (right,
  // 0) is outer light, (right-1, 0) outer dark, and (right-1, 1) inner light.
  const int right = window::client_width_px - 1;
  if (y == 0) return x < right ? window::edge_outer_dark_rgb : window::edge_outer_light_rgb;
  if (x == 0) return window::edge_outer_dark_rgb;
  if (x == right) return window::edge_outer_light_rgb;
  if (y == 1) return x < right - 1 ? window::edge_inner_dark_rgb : window::edge_inner_light_rgb;
  if (x == 1) return window::edge_inner_dark_rgb;
  if (x == right - 1) return window::edge_inner_light_rgb;
  return std::nullopt;
}

std::string rgb_text(std::uint32_t rgb) {
  char text[16];
  // %06X prints six hex digits; the 16 bytes hold '#', up to eight digits and the terminator.
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb));
  return text;
}

}  // namespace

// Zero only when the shell's `command -v` found sway on PATH.
bool sway_installed() { return std::system("command -v sway >/dev/null 2>&1") == 0; }

Sway::Sway(int width_px, int height_px, int scale) {
  // mkdtemp rewrites the XXXXXX in place, so the string then holds the created directory's path.
  std::string pattern = (fs::temp_directory_path() / "zintara-sway-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no runtime directory for sway");
  dir_ = pattern;
  const std::string config = dir_ + "/config";
  // Xwayland is turned off so no X client can appear, and borders are removed.
  std::ofstream(config) << "output HEADLESS-1 resolution " << width_px << "x" << height_px << " scale " << scale
                        << "\nxwayland disable\ndefault_border none\n";
  // Under root, sway runs as nobody, so nobody must own the directory and config before the fork.
  if (running_as_root() && (chown(dir_.c_str(), nobody_uid, nobody_gid) != 0 ||
                            chown(config.c_str(), nobody_uid, nobody_gid) != 0)) {
    fail("cannot hand the runtime directory to nobody");
  }
  // Read before the fork because the child clears its environment and must still find sway.
  const char* path = std::getenv("PATH");
  const std::string search_path = path != nullptr ? path : "/usr/bin:/bin";
  pid_ = fork();
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
    quiet_stderr();
    // Drops every inherited variable, DISPLAY and WAYLAND_DISPLAY among them, so sway cannot
    // attach to the host's own session; only the six set below remain.
    clearenv();
    // Groups, then gid, then uid: once uid is nobody, the process can no longer change its groups.
    // Exit status 126 shows up in the parent as an early exit.
    if (running_as_root() &&
        (setgroups(0, nullptr) != 0 || setgid(nobody_gid) != 0 || setuid(nobody_uid) != 0)) {
      _exit(126);
    }
    // headless gives an output with no screen, pixman renders in software, and
    // WLR_LIBINPUT_NO_DEVICES lets sway start with no input devices.
    exec_in({{"PATH", search_path},
             {"HOME", dir_},
             {"XDG_RUNTIME_DIR", dir_},
             {"WLR_BACKENDS", "headless"},
             {"WLR_RENDERER", "pixman"},
             {"WLR_LIBINPUT_NO_DEVICES", "1"}},
            {"sway", "-c", config});
  }
  const auto until = Clock::now() + start_limit;
  // Polls every 10 ms until both sockets exist. Reaping a child that died at start ends the wait,
  // and resetting pid_ keeps stop from signalling a pid that is gone.
  while ((socket_name_.empty() || ipc_socket_.empty()) && Clock::now() < until) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
    socket_name_ = socket_named(dir_, "wayland-", "");
    const std::string ipc = socket_named(dir_, "sway-ipc.", ".sock");
    if (!ipc.empty()) ipc_socket_ = dir_ + "/" + ipc;
  }
  if (socket_name_.empty() || ipc_socket_.empty()) fail("sway did not start");
  // Reuses `until`, so the wait for the keyboard gets only what is left of start_limit.
  keyboard_pid_ = start_client({"wtype", "-s", keyboard_sleep_ms});
  if (!seat_has("keyboard", until)) fail("sway's seat has no keyboard");
}

// Does not wait; the caller owns the returned pid and must end it. DISPLAY is removed so a tool
// cannot pick X, and the client environment is layered over the test's own.
pid_t Sway::start_client(const std::vector<std::string>& argv) const {
  const pid_t pid = fork();
  if (pid == 0) {
    quiet_stderr();
    unsetenv("DISPLAY");
    exec_in(client_environment(), argv);
  }
  return pid;
}

// Runs get_seats at least once even if `until` has passed, then every 20 ms; any `"type":
// "<device_type>"` in the output counts.
bool Sway::seat_has(const std::string& device_type, Clock::time_point until) const {
  do {
    const auto seats = run({"swaymsg", "-t", "get_seats"});
    if (seats && seats->find("\"type\": \"" + device_type + "\"") != std::string::npos) return true;
    std::this_thread::sleep_for(milliseconds(20));
  } while (Clock::now() < until);
  return false;
}

// Called from the constructor, where a throw means the destructor never runs, so it does the
// destructor's cleanup itself before throwing.
void Sway::fail(const std::string& why) {
  stop(SIGKILL);
  std::error_code ec;
  fs::remove_all(dir_, ec);
  throw std::runtime_error(why);
}

Sway::~Sway() {
  stop(SIGTERM);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::vector<std::pair<std::string, std::string>> Sway::client_environment() const {
  return {{"XDG_RUNTIME_DIR", dir_}, {"WAYLAND_DISPLAY", socket_name_}, {"SWAYSOCK", ipc_socket_}};
}

void Sway::stop(int signal) {
  // Sway is ended before the keyboard, and both pids become -1 either way, so a later call from
  // fail or the destructor signals nothing.
  for (pid_t* pid : {&pid_, &keyboard_pid_}) {
    if (*pid > 0) end_child(*pid, signal);
    *pid = -1;
  }
}

std::optional<std::string> Sway::run(const std::vector<std::string>& argv) const {
  int fds[2];
  // The child's dup2 onto stdout makes a copy without the close-on-exec flag, so the tool still
  // writes into the pipe.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;  // kept from the other threads' children
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    quiet_stderr();
    unsetenv("DISPLAY");
    exec_in(client_environment(), argv);
  }
  // The parent closes its write end so read sees end of file once the child exits. Reading before
  // waitpid keeps a tool with large output, such as get_tree, from stalling on a full pipe.
  close(fds[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A nonzero exit or a death by signal discards whatever output was read.
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::nullopt;
  return out;
}

// Each key is a separate short-lived wtype; true means only that it exited 0.
bool Sway::key(const std::string& keysym) const { return run({"wtype", "-k", keysym}).has_value(); }

namespace {

constexpr milliseconds click_hold{60};
constexpr std::uint8_t rfb_security_none = 1;
constexpr std::uint8_t rfb_pointer_event = 5;
// RFB ServerInit: width 2, height 2, pixel format 16 and name length 4 bytes.
constexpr std::size_t rfb_server_init_bytes = 24;  // the name's length is its last 4 bytes

// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
// process; partial sends are looped over.
bool send_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(fd, p, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// End of file and errors both give false, and any partial data is lost with them.
bool read_exactly(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, p, size);
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t big_endian_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A connection to the Unix socket at `path`; -1 if it cannot be made by `until`.
int connect_by(const std::string& path, Clock::time_point until) {
  // The zeroed address leaves a terminator after the copied path; a path too long for sun_path
  // fails at once. Retries cover wayvnc not having made its socket yet.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  path.copy(address.sun_path, path.size());
  do {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(milliseconds(20));
  } while (Clock::now() < until);
  return -1;
}

// The VNC handshake as a client with no password, up to the server's greeting.
bool vnc_handshake(int fd) {
  // The RFB 3.8 steps: read the server's 12-byte version and answer 3.8; read the security types
  // and pick None, where a count of 0 is a refusal; the 4-byte result must be 0; send ClientInit
  // with shared set; read ServerInit and its name, so later bytes start at a fresh message.
  char version[12];
  if (!read_exactly(fd, version, sizeof version) || !send_all(fd, "RFB 003.008\n", 12)) return false;
  std::uint8_t count = 0;
  std::vector<std::uint8_t> types;
  if (!read_exactly(fd, &count, 1) || count == 0) return false;
  types.resize(count);
  if (!read_exactly(fd, types.data(), count) ||
      std::find(types.begin(), types.end(), rfb_security_none) == types.end() ||
      !send_all(fd, &rfb_security_none, 1)) {
    return false;
  }
  unsigned char result[4];
  const std::uint8_t shared = 1;
  unsigned char init[rfb_server_init_bytes];
  if (!read_exactly(fd, result, sizeof result) || big_endian_u32(result) != 0 || !send_all(fd, &shared, 1) ||
      !read_exactly(fd, init, sizeof init)) {
    return false;
  }
  std::string name(big_endian_u32(init + rfb_server_init_bytes - 4), '\0');
  return read_exactly(fd, name.data(), name.size());
}

}  // namespace

// The config is left empty, and one deadline covers the socket, the handshake and the seat's
// pointer. On failure, end() runs here because a throwing constructor gets no destructor.
Pointer::Pointer(const Sway& sway) {
  const std::string socket_path = sway.runtime_dir() + "/vnc.sock";
  const std::string config = sway.runtime_dir() + "/wayvnc.conf";
  std::ofstream{config};  // empty: no password, whatever the user's own file says
  pid_ = sway.start_client({"wayvnc", "--config", config, "--unix-socket", socket_path});
  const auto until = Clock::now() + start_limit;
  fd_ = connect_by(socket_path, until);
  if (fd_ < 0 || !vnc_handshake(fd_) || !sway.seat_has("pointer", until)) {
    end();
    throw std::runtime_error("no pointer from wayvnc");
  }
}

Pointer::~Pointer() { end(); }

// Each handle is reset to -1 once released, so repeated calls do nothing more.
void Pointer::end() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) end_child(pid_, SIGTERM);
  pid_ = -1;
}

bool Pointer::move(int x, int y, bool left_held) {
  // RFB PointerEvent: type 5, a button mask with bit 0 for the left button, then x and y as
  // big-endian 16-bit values; x = 300 sends 0x01, 0x2C.
  const std::uint8_t event[6] = {rfb_pointer_event,
                                 static_cast<std::uint8_t>(left_held ? 1 : 0),
                                 static_cast<std::uint8_t>(x >> 8),
                                 static_cast<std::uint8_t>(x),
                                 static_cast<std::uint8_t>(y >> 8),
                                 static_cast<std::uint8_t>(y)};
  if (!send_all(fd_, event, sizeof event)) return false;
  // Updated only after the send succeeds.
  at_ = Point{x, y};
  return true;
}

bool Pointer::click(int x, int y) {
  // The press also moves the pointer there; the release follows click_hold later at the same
  // point.
  if (!move(x, y, true)) return false;
  std::this_thread::sleep_for(click_hold);
  return move(x, y, false);
}

std::optional<Placement> window_placement(const Sway& sway, pid_t pid) {
  const auto tree = sway.run({"swaymsg", "-t", "get_tree"});
  if (!tree) return std::nullopt;
  // The trailing comma keeps pid 12 from matching 123. The three boxes are the last ones written
  // before that pid in the tree.
  const auto at = tree->find("\"pid\": " + std::to_string(pid) + ",");
  if (at == std::string::npos) return std::nullopt;
  const auto rect = box_before(*tree, at, "rect");
  const auto content = box_before(*tree, at, "window_rect");
  const auto view = box_before(*tree, at, "geometry");
  // Example: rect at (0, 0) with window_rect 1280x800 at (0, 0) and geometry 904x604 gives x =
  // (1280-904)/2 = 188 and y = (800-604)/2 = 98.
  if (!rect || !content || !view || view->width <= 0 || view->height <= 0) return std::nullopt;
  // Sway centres a view smaller than its place (a fixed-size one, tiled) in that place.
  return Placement{rect->x + content->x + std::max(0, (content->width - view->width) / 2),
                   rect->y + content->y + std::max(0, (content->height - view->height) / 2), view->width,
                   view->height};
}

std::optional<Grab> capture(const Sway& sway, const Placement& area, int scale) {
  const std::string region = std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                             std::to_string(area.width) + "x" + std::to_string(area.height);
  // grim renders the logical region at `scale`, so a 10x10 area at scale 2 gives a 20x20 binary
  // PPM on stdout.
  const auto ppm = sway.run({"grim", "-s", std::to_string(scale), "-t", "ppm", "-g", region, "-"});
  if (!ppm) return std::nullopt;
  std::istringstream in(*ppm);
  std::string magic;
  int width = 0, height = 0, max = 0;
  if (!(in >> magic >> width >> height >> max) || magic != "P6" || max != 255) return std::nullopt;
  // tellg sits just after the maximum value's digits; +1 skips the single separator byte.
  const auto start = static_cast<std::size_t>(in.tellg()) + 1;  // one whitespace byte after the header
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // A short output gives nothing, so pixel reads never pass its end.
  if (ppm->size() < start + 3 * pixels) return std::nullopt;
  Grab g;
  g.width = width;
  g.height = height;
  g.rgb.resize(pixels);
  const auto* p = reinterpret_cast<const unsigned char*>(ppm->data() + start);
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    g.rgb[i] = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
  return g;
}

::testing::AssertionResult shows_client_area(const Grab& g, int slot, int factor) {
  // Checked first, so every grab pixel maps to a surface pixel below.
  if (g.width != window::client_width_px * factor || g.height != window::client_height_px * factor) {
    return ::testing::AssertionFailure() << "client area " << g.width << "x" << g.height << ", expected "
                                         << window::client_width_px * factor << "x"
                                         << window::client_height_px * factor;
  }
  const auto& picture = reference_pictures()[static_cast<std::size_t>(slot)];
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      // Integer division maps each block back to one surface pixel; at factor 2, grab pixels (4,
      // 5) and (5, 5) both read surface pixel (2, 2).
      const int sx = x / factor, sy = y / factor;
      // The edge colour is used wherever edge_rgb gives one; elsewhere the picture is offset by
      // edge_px on both axes.
      const std::uint32_t want = edge_rgb(sx, sy).value_or(
          picture[static_cast<std::size_t>((sy - window::edge_px) * pictures::width_px + sx - window::edge_px)]);
      if (g.at(x, y) != want) {
        return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << rgb_text(want)
                                             << ", saw " << rgb_text(g.at(x, y)) << " (slot " << slot
                                             << " at factor " << factor << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Members start in header order: scale, then sway, then pointer, then program. So the seat has
// wayvnc's pointer before the program starts.
WaylandSession::WaylandSession(const WaylandScreen& s) : scale(s.scale), sway(s.width_px, s.height_px, s.scale) {
  reference_pictures();  // decoded before the clock starts
  Launch how;
  how.display = "";  // no X server: SDL takes Wayland
  how.environment = sway.client_environment();
  how.keep_stderr = s.keep_stderr;
  if (s.pointer) pointer.emplace(sway);
  program.emplace(how);
  const auto until = Clock::now() + milliseconds(10000);
  // Stops early if the program exits; on timeout, window stays empty and every read gives nothing.
  while (!window && Clock::now() < until && program->running()) {
    window = window_placement(sway, program->pid());
    if (!window) std::this_thread::sleep_for(milliseconds(10));
  }
}

std::optional<Grab> WaylandSession::grab_now() const {
  if (!window) return std::nullopt;
  return capture(sway, *window, scale);
}

int WaylandSession::shown_now() const {
  // The stored place is tried first; sway is asked again only when that read finds no slot.
  if (const int slot = shown_here(); slot >= 0 || !program) return slot;
  const std::optional<Placement> now = window_placement(sway, program->pid());
  // An unchanged place means a real miss; a new one is stored, which is why window is mutable, and
  // read once more.
  if (!now || now == window) return -1;
  window = now;
  return shown_here();
}

int WaylandSession::shown_here() const {
  const auto g = grab_now();
  if (!g) return -1;
  // The picture's top-left inside the grab, in physical pixels, on both axes.
  const int x0 = window::edge_px * scale;
  const std::optional<Point> cursor = pointer ? pointer->position() : std::nullopt;
  if (!cursor) return shown_slot(*g, x0, x0, scale);
  // The cursor's image lies round its hot spot, within this many pixels each way.
  constexpr int cursor_reach_px = 48;
  // Translates the last pointer point into grab pixels. At scale 1, with the cursor at (500, 300)
  // and the window at (188, 98), the box starts at (264, 154) and spans 96x96.
  const Box under_cursor{(cursor->x - window->x - cursor_reach_px) * scale,
                         (cursor->y - window->y - cursor_reach_px) * scale, 2 * cursor_reach_px * scale,
                         2 * cursor_reach_px * scale};
  return shown_slot(*g, x0, x0, scale, under_cursor);
}

WaylandSession::Seen WaylandSession::watch(milliseconds limit) const {
  Seen seen;
  auto read_at = Clock::now();
  const auto until = read_at + limit;
  // Reads back to back with no sleep. Misses and repeats of the same slot are not recorded, but
  // every read, misses included, counts toward longest_gap.
  while (read_at < until) {
    const int slot = shown_now();
    const auto now = Clock::now();
    const auto gap = std::chrono::duration_cast<milliseconds>(now - read_at);
    seen.longest_gap = std::max(seen.longest_gap, gap);
    read_at = now;
    if (slot >= 0 && (seen.slots.empty() || seen.slots.back() != slot)) {
      seen.slots.push_back(slot);
      seen.after.push_back(gap);
    }
  }
  return seen;
}

int WaylandSession::wait_for(int slot, milliseconds limit, int not_slot) const {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    const int now = shown_now();
    // With slot -1 and not_slot left at -1, any slot found is accepted.
    if (now >= 0 && (slot < 0 ? now != not_slot : now == slot)) return now;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return -1;
}

}  // namespace zintara::realwindow
