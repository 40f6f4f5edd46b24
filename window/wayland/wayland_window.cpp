#include "window/wayland/wayland_window.h"

#include <SDL_syswm.h>
#include <SDL_vulkan.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

// The program's Vulkan loader, reached by SDL through dlopen("") and dlsym, and exported for it:
// it lists the two extensions SDL looks for on Wayland and gives no other function.
namespace {

constexpr std::array<const char*, 2> listed_extensions{"VK_KHR_surface", "VK_KHR_wayland_surface"};
constexpr std::size_t vk_max_extension_name_size = 256;
constexpr std::int32_t vk_success = 0;
constexpr std::int32_t vk_incomplete = 5;
constexpr std::int32_t vk_error_layer_not_present = -6;

struct VkExtensionProperties {
  char extensionName[vk_max_extension_name_size];
  std::uint32_t specVersion;
};

std::int32_t enumerate_instance_extensions(const char* layer, std::uint32_t* count, VkExtensionProperties* out) {
  if (layer != nullptr) return vk_error_layer_not_present;
  if (out == nullptr) {
    *count = listed_extensions.size();
    return vk_success;
  }
  const std::uint32_t given = std::min<std::uint32_t>(*count, listed_extensions.size());
  for (std::uint32_t i = 0; i < given; ++i) {
    out[i] = {};
    std::snprintf(out[i].extensionName, sizeof out[i].extensionName, "%s", listed_extensions[i]);
    out[i].specVersion = 1;
  }
  *count = given;
  return given < listed_extensions.size() ? vk_incomplete : vk_success;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* vkGetInstanceProcAddr(void* instance, const char* name) {
  if (instance == nullptr && name != nullptr && std::string_view(name) == "vkEnumerateInstanceExtensionProperties") {
    return reinterpret_cast<void*>(&enumerate_instance_extensions);
  }
  return nullptr;
}

namespace zintara::window {
namespace {

constexpr int pixel_bytes = 4;
// Buffers the picture alternates between: one on screen, one to paint the next picture into.
constexpr std::size_t picture_buffer_count = 2;
// The interfaces' versions the buffers need: damage_buffer came with wl_compositor 4, the
// outputs' scale with wl_output 2.
constexpr std::uint32_t compositor_version = 4;
constexpr std::uint32_t output_version = 2;

struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;          // as last made final by `done`
  int pending_scale = 1;  // as told since
  bool entered = false;   // the picture's surface is on it
};

// One buffer in the pool: its place and whether the compositor still reads it.
struct PoolBuffer {
  void* owner = nullptr;  // the WaylandWindow::State it belongs to
  wl_buffer* buffer = nullptr;
  std::size_t offset = 0;
  int width_px = 0, height_px = 0;
  bool busy = false;
  const void* holds = nullptr;
};

// The memory the compositor maps: the window's surround and the picture's buffers, at one scale.
struct Pool {
  void* memory = MAP_FAILED;
  std::size_t bytes = 0;
  PoolBuffer surround;
  std::array<PoolBuffer, picture_buffer_count> pictures;
  int scale = 0;  // the scale it was made for; 0 before it is
  bool fresh = false;  // no picture buffer of it shown yet: the first is damaged whole
};

}  // namespace

struct WaylandWindow::State {
  wl_display* display = nullptr;
  wl_surface* parent = nullptr;  // SDL's
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  std::vector<Output> outputs;
  wl_surface* surface = nullptr;  // the picture's
  wl_subsurface* subsurface = nullptr;
  Pool pool;
  std::size_t handed_out = 0;        // the picture buffer next_buffer() last gave
  wl_callback* frame = nullptr;      // the compositor has not yet shown the last picture
  wl_callback* placed = nullptr;     // waits to commit SDL's surface once more (see paint_surround)
  bool held_back = false;            // a paint waits for the frame or a buffer
  int scale = 1;
  bool scale_changed = false;
  WaylandWindow* owner = nullptr;

  ~State();
  int wanted_scale() const;
  void follow_scale();
  void make_pool(int scale, Size surround_px, int picture_w, int picture_h);
  void drop_pool();
  PoolBuffer* free_picture();
  std::uint8_t* pixels(const PoolBuffer& b) const { return static_cast<std::uint8_t*>(pool.memory) + b.offset; }
  void ready();
};

// The listeners, called from within SDL's event pump.
struct WaylandListeners {
  using S = WaylandWindow::State;

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    S& s = *static_cast<S*>(data);
    const std::string_view i(interface);
    if (i == wl_compositor_interface.name && version >= compositor_version) {
      s.compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, compositor_version));
    } else if (i == wl_subcompositor_interface.name) {
      s.subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    } else if (i == wl_shm_interface.name) {
      s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == wl_output_interface.name && version >= output_version) {
      Output o;
      o.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, output_version));
      o.name = name;
      s.outputs.push_back(o);
      wl_output_add_listener(o.output, &output_listener, &s);
    }
  }
  static void global_remove(void* data, wl_registry*, std::uint32_t name) {
    S& s = *static_cast<S*>(data);
    auto gone = std::find_if(s.outputs.begin(), s.outputs.end(), [name](const Output& o) { return o.name == name; });
    if (gone == s.outputs.end()) return;
    wl_output_destroy(gone->output);
    s.outputs.erase(gone);
    s.follow_scale();
  }
  static constexpr wl_registry_listener registry_listener{global, global_remove};

  static Output* output_of(S& s, wl_output* o) {
    auto it = std::find_if(s.outputs.begin(), s.outputs.end(), [o](const Output& x) { return x.output == o; });
    return it == s.outputs.end() ? nullptr : &*it;
  }
  static void geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       const char*, const char*, std::int32_t) {}
  static void mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
  static void done(void* data, wl_output* o) {
    S& s = *static_cast<S*>(data);
    if (Output* out = output_of(s, o); out != nullptr) out->scale = out->pending_scale;
    s.follow_scale();
  }
  static void output_scale(void* data, wl_output* o, std::int32_t factor) {
    if (Output* out = output_of(*static_cast<S*>(data), o); out != nullptr) out->pending_scale = std::max(1, factor);
  }
  static void output_name(void*, wl_output*, const char*) {}
  static void output_description(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener output_listener{geometry, mode, done, output_scale, output_name,
                                                      output_description};

  static void enter(void* data, wl_surface*, wl_output* o) {
    S& s = *static_cast<S*>(data);
    if (Output* out = output_of(s, o); out != nullptr) out->entered = true;
    s.follow_scale();
  }
  static void leave(void* data, wl_surface*, wl_output* o) {
    S& s = *static_cast<S*>(data);
    if (Output* out = output_of(s, o); out != nullptr) out->entered = false;
    s.follow_scale();
  }
  static constexpr wl_surface_listener surface_listener{enter, leave};

  static void release(void* data, wl_buffer*) {
    auto* b = static_cast<PoolBuffer*>(data);
    b->busy = false;
    static_cast<S*>(b->owner)->ready();  // a paint held back for want of a buffer may go
  }
  static constexpr wl_buffer_listener buffer_listener{release};

  static void frame_done(void* data, wl_callback* callback, std::uint32_t) {
    S& s = *static_cast<S*>(data);
    wl_callback_destroy(callback);
    s.frame = nullptr;
    s.ready();
  }
  static constexpr wl_callback_listener frame_listener{frame_done};

  // The compositor places a new window once SDL's surface is committed after its first frame.
  static void placed(void* data, wl_callback* callback, std::uint32_t) {
    S& s = *static_cast<S*>(data);
    wl_callback_destroy(callback);
    s.placed = nullptr;
    wl_surface_commit(s.parent);
    wl_display_flush(s.display);
  }
  static constexpr wl_callback_listener placed_listener{placed};
};

void WaylandWindow::State::ready() {
  if (!held_back || owner == nullptr || !owner->can_paint() || !owner->ready_) return;
  held_back = false;
  // Called from within SDL's event pump, through C code no exception may cross: a paint that
  // fails here is not retried, and the next one tells.
  try {
    owner->ready_();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zintara: %s\n", e.what());
  }
}

int WaylandWindow::State::wanted_scale() const {
  int on = 0, any = 1;
  for (const Output& o : outputs) {
    any = std::max(any, o.scale);
    if (o.entered) on = std::max(on, o.scale);
  }
  return on > 0 ? on : any;
}

void WaylandWindow::State::follow_scale() {
  if (const int wanted = wanted_scale(); wanted != scale) {
    scale = wanted;
    scale_changed = true;
  }
}

void WaylandWindow::State::drop_pool() {
  auto drop = [](PoolBuffer& b) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    b = {};
  };
  drop(pool.surround);
  for (PoolBuffer& b : pool.pictures) drop(b);
  if (pool.memory != MAP_FAILED) munmap(pool.memory, pool.bytes);
  pool = {};
}

// The compositor keeps reading a destroyed buffer's memory as it was; none is written again.
void WaylandWindow::State::make_pool(int at_scale, Size surround_px, int picture_w, int picture_h) {
  drop_pool();
  const std::size_t surround_bytes = std::size_t{static_cast<unsigned>(surround_px.w * surround_px.h)} * pixel_bytes;
  const std::size_t picture_bytes = std::size_t{static_cast<unsigned>(picture_w * picture_h)} * pixel_bytes;
  const std::size_t bytes = surround_bytes + picture_buffer_count * picture_bytes;
  const int fd = memfd_create("zintara-window", MFD_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return;
  }
  wl_shm_pool* shm_pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  close(fd);  // the compositor holds its own copy of the descriptor
  pool.memory = memory;
  pool.bytes = bytes;
  pool.scale = at_scale;
  pool.fresh = true;
  auto make = [&](PoolBuffer& b, std::size_t offset, int w, int h) {
    b.owner = this;
    b.offset = offset;
    b.width_px = w;
    b.height_px = h;
    b.buffer = wl_shm_pool_create_buffer(shm_pool, static_cast<std::int32_t>(offset), w, h, w * pixel_bytes,
                                         WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(b.buffer, &WaylandListeners::buffer_listener, &b);
  };
  make(pool.surround, 0, surround_px.w, surround_px.h);
  for (std::size_t i = 0; i < picture_buffer_count; ++i) {
    make(pool.pictures[i], surround_bytes + i * picture_bytes, picture_w, picture_h);
  }
  wl_shm_pool_destroy(shm_pool);  // the buffers keep what they need of it
}

PoolBuffer* WaylandWindow::State::free_picture() {
  for (PoolBuffer& b : pool.pictures) {
    if (b.buffer != nullptr && !b.busy) return &b;
  }
  return nullptr;
}

WaylandWindow::State::~State() {
  if (frame != nullptr) wl_callback_destroy(frame);
  if (placed != nullptr) wl_callback_destroy(placed);
  drop_pool();
  if (subsurface != nullptr) wl_subsurface_destroy(subsurface);
  if (surface != nullptr) wl_surface_destroy(surface);
  for (const Output& o : outputs) wl_output_destroy(o.output);
  if (shm != nullptr) wl_shm_destroy(shm);
  if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
  if (compositor != nullptr) wl_compositor_destroy(compositor);
  if (registry != nullptr) wl_registry_destroy(registry);
  if (display != nullptr) wl_display_flush(display);
}

std::uint32_t WaylandWindow::spare_gl_flags() {
  // "" opens the program itself.
  if (SDL_Vulkan_LoadLibrary("") != 0) {
    SDL_ClearError();
    return 0;
  }
  return SDL_WINDOW_VULKAN;
}

std::unique_ptr<WaylandWindow> WaylandWindow::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    SDL_ClearError();
    return nullptr;
  }
  auto s = std::make_unique<State>();
  s->display = info.info.wl.display;
  s->parent = info.info.wl.surface;

  // The globals are bound on a queue of our own, so that the round trips below hand SDL's
  // events to nobody; then everything moves to SDL's queue, whose pump calls the listeners.
  wl_event_queue* queue = wl_display_create_queue(s->display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(s->display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  s->registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(s->registry, &WaylandListeners::registry_listener, s.get());
  // The first round trip lists the globals, the second brings the outputs' scales.
  const bool answered = wl_display_roundtrip_queue(s->display, queue) >= 0 &&
                        wl_display_roundtrip_queue(s->display, queue) >= 0;
  auto to_sdl_queue = [](void* proxy) {
    if (proxy != nullptr) wl_proxy_set_queue(static_cast<wl_proxy*>(proxy), nullptr);
  };
  to_sdl_queue(s->registry);
  to_sdl_queue(s->compositor);
  to_sdl_queue(s->subcompositor);
  to_sdl_queue(s->shm);
  for (const Output& o : s->outputs) to_sdl_queue(o.output);
  wl_event_queue_destroy(queue);
  if (!answered || s->compositor == nullptr || s->subcompositor == nullptr || s->shm == nullptr) return nullptr;

  s->surface = wl_compositor_create_surface(s->compositor);
  wl_surface_add_listener(s->surface, &WaylandListeners::surface_listener, s.get());
  s->subsurface = wl_subcompositor_get_subsurface(s->subcompositor, s->surface, s->parent);
  // Painted at its own pace, not at SDL's surface's.
  wl_subsurface_set_desync(s->subsurface);
  // The pointer passes through the picture to SDL's surface, whose events SDL reads.
  wl_region* nothing = wl_compositor_create_region(s->compositor);
  wl_surface_set_input_region(s->surface, nothing);
  wl_region_destroy(nothing);
  s->scale = s->wanted_scale();
  return std::unique_ptr<WaylandWindow>(new WaylandWindow(std::move(s)));
}

WaylandWindow::WaylandWindow(std::unique_ptr<State> state) : s_(std::move(state)) { s_->owner = this; }
WaylandWindow::~WaylandWindow() = default;

int WaylandWindow::scale() const { return s_->scale; }

bool WaylandWindow::scale_changed() { return std::exchange(s_->scale_changed, false); }

void WaylandWindow::paint_surround(const std::vector<Fill>& fills, Size size_px, const PixelRect& surface_px) {
  State& s = *s_;
  const int k = s.scale;
  if (s.pool.scale != k || s.pool.surround.width_px != size_px.w || s.pool.surround.height_px != size_px.h ||
      s.pool.pictures[0].width_px != surface_px.w || s.pool.pictures[0].height_px != surface_px.h) {
    s.make_pool(k, size_px, surface_px.w, surface_px.h);
    if (s.pool.memory == MAP_FAILED) return;
  }
  PoolBuffer& b = s.pool.surround;
  const PixelTarget to{s.pixels(b), b.width_px, b.height_px, b.width_px * pixel_bytes};
  for (const Fill& f : fills) fill_pixels(to, f.r, f.rgb);
  // SDL sets its surface's buffer scale at 1 when it makes or resizes the window.
  wl_surface_set_buffer_scale(s.parent, k);
  wl_surface_attach(s.parent, b.buffer, 0, 0);
  wl_surface_damage_buffer(s.parent, 0, 0, b.width_px, b.height_px);
  wl_subsurface_set_position(s.subsurface, surface_px.x / k, surface_px.y / k);
  // Nothing shows through the picture surface, nor through the window: the compositor need not
  // paint what lies beneath them.
  auto opaque = [&](wl_surface* surface, int w, int h) {
    wl_region* whole = wl_compositor_create_region(s.compositor);
    wl_region_add(whole, 0, 0, w / k, h / k);
    wl_surface_set_opaque_region(surface, whole);
    wl_region_destroy(whole);
  };
  opaque(s.surface, surface_px.w, surface_px.h);
  opaque(s.parent, size_px.w, size_px.h);
  if (s.placed == nullptr) {
    s.placed = wl_surface_frame(s.parent);
    wl_callback_add_listener(s.placed, &WaylandListeners::placed_listener, &s);
  }
  wl_surface_commit(s.parent);
  wl_display_flush(s.display);
}

bool WaylandWindow::can_paint() {
  const bool can = s_->frame == nullptr && s_->free_picture() != nullptr;
  if (!can) s_->held_back = true;
  return can;
}

WaylandWindow::Buffer WaylandWindow::next_buffer() {
  State& s = *s_;
  PoolBuffer* b = s.free_picture();
  if (b == nullptr) return {};
  s.handed_out = static_cast<std::size_t>(b - s.pool.pictures.data());
  return {{s.pixels(*b), b->width_px, b->height_px, b->width_px * pixel_bytes}, b->holds};
}

void WaylandWindow::commit(const void* holds, std::span<const PixelRect> damage_px) {
  State& s = *s_;
  PoolBuffer& b = s.pool.pictures[s.handed_out];
  b.holds = holds;
  b.busy = true;
  wl_surface_set_buffer_scale(s.surface, s.pool.scale);
  wl_surface_attach(s.surface, b.buffer, 0, 0);
  const bool fresh = std::exchange(s.pool.fresh, false);
  if (damage_px.empty() || fresh) {
    wl_surface_damage_buffer(s.surface, 0, 0, b.width_px, b.height_px);
  } else {
    for (const PixelRect& r : damage_px) wl_surface_damage_buffer(s.surface, r.x, r.y, r.w, r.h);
  }
  s.frame = wl_surface_frame(s.surface);
  wl_callback_add_listener(s.frame, &WaylandListeners::frame_listener, &s);
  wl_surface_commit(s.surface);
  wl_display_flush(s.display);
}

bool WaylandWindow::lost() const { return wl_display_get_error(s_->display) != 0; }

const char* WaylandWindow::display_name() const {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != 0 ? name : "wayland-0";
}

}  // namespace zintara::window
