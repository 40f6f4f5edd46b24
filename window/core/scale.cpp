#include "window/core/scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

#include "pictures/pictures.h"

namespace zintara::window {
namespace {

constexpr std::string_view dpi_resource = "Xft.dpi";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// floor(a / b) for b > 0, which C++'s division rounds toward zero instead.
int floor_div(long long a, long long b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

}  // namespace

std::optional<double> xft_dpi(std::string_view resources) {
  std::optional<double> found;
  while (!resources.empty()) {
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = trim(resources.substr(0, end));
    resources.remove_prefix(std::min(end + 1, resources.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != dpi_resource) continue;
    const std::string_view value = trim(line.substr(colon + 1));
    // Read in the classic locale, whatever the user's; not with from_chars, which some standard
    // libraries (the page's) have only for integers.
    std::istringstream in{std::string(value)};
    in.imbue(std::locale::classic());
    double dpi = 0;
    const bool whole = static_cast<bool>(in >> dpi) && in.peek() == std::char_traits<char>::eof();
    // The last line wins, as in the resource database; a broken one counts as no setting.
    if (whole && std::isfinite(dpi) && dpi > 0) {
      found = dpi;
    } else {
      found.reset();
    }
  }
  return found;
}

std::optional<int> gdk_scale(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text = trim(value);
  int factor = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
  if (error != std::errc{} || rest != text.data() + text.size() || factor < 1) return std::nullopt;
  return factor;
}

double desktop_scale(double setting) {
  if (!std::isfinite(setting)) return 1.0;
  return std::clamp(std::round(setting * 4.0) / 4.0, 1.0, largest_scale);
}

int scaled_px(double length, double scale) { return static_cast<int>(std::floor(length * scale + 0.5)); }

Size client_size(double scale) {
  return {scaled_px(client_width_px, scale), scaled_px(client_height_px, scale)};
}

double fitting_scale(double wanted, Size area, Frame frame) {
  if (area.w <= 0 || area.h <= 0) return wanted;
  auto fits = [&](double scale) {
    const Size c = client_size(scale);
    return c.w + frame.left + frame.right <= area.w && c.h + frame.top + frame.bottom <= area.h;
  };
  if (fits(wanted)) return wanted;
  const int least = static_cast<int>(smallest_scale * 100);
  int hundredths = static_cast<int>(std::floor(wanted * 100));
  while (hundredths > least && !fits(hundredths / 100.0)) --hundredths;
  return std::max(hundredths, least) / 100.0;
}

Layout::Layout(double scale, Size window) : scale_(scale), window_(window) {
  const Size client = client_size(scale);
  // A window smaller than the client area (a window manager that would not grow it) keeps the
  // surface at its top-left, cut off at the right and bottom.
  surface_ = {std::max(0, (window.w - client.w) / 2), std::max(0, (window.h - client.h) / 2), client.w, client.h};
  picture_ = from_surface({edge_px, edge_px, pictures::width_px, pictures::height_px});
}

PixelRect Layout::from_surface(const PixelRect& r) const {
  const int left = scaled_px(r.x, scale_), top = scaled_px(r.y, scale_);
  return {surface_.x + left, surface_.y + top, scaled_px(r.x + r.w, scale_) - left,
          scaled_px(r.y + r.h, scale_) - top};
}

bool Layout::unscaled() const { return picture_.w == pictures::width_px && picture_.h == pictures::height_px; }

int Layout::whole_factor() const {
  const int factor = picture_.w / pictures::width_px;
  const bool whole = factor >= 1 && picture_.w == factor * pictures::width_px && picture_.h == factor * pictures::height_px;
  return whole ? factor : 0;
}

Layout::Point Layout::to_interior(int x, int y) const {
  // (x - left + 1/2) * 900 / width, in integers: the pixel whose area holds the centre.
  const long long dx = 2LL * (x - picture_.x) + 1, dy = 2LL * (y - picture_.y) + 1;
  return {floor_div(dx * pictures::width_px, 2LL * picture_.w), floor_div(dy * pictures::height_px, 2LL * picture_.h)};
}

bool Layout::over_surface(int x, int y) const {
  return x >= surface_.x && y >= surface_.y && x < surface_.x + surface_.w && y < surface_.y + surface_.h &&
         x < window_.w && y < window_.h;
}

}  // namespace zintara::window
