// zintara-provisional OUTDIR: writes the nineteen stand-in pictures (frame00.jpg .. frame17.jpg,
// title.jpg) in the stored form, until the rendered artwork replaces them.
// Frames: the sky gradient with one shaded disc that goes once round a loop over the cycle.
// Title: a few simple shapes on the flat title ground. No lettering anywhere.
#include "pictures/art/stored_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int width_px = 900;
constexpr int height_px = 600;
constexpr int frame_count = 18;

// The disc's loop: an ellipse round the picture centre, run counter-clockwise from the bottom.
constexpr double loop_centre_x_px = 450.0;
constexpr double loop_centre_y_px = 300.0;
constexpr double loop_radius_x_px = 270.0;
constexpr double loop_radius_y_px = 160.0;
constexpr double disc_radius_px = 46.0;  // below the 55 px between neighbouring centres

struct Colour {
  double r, g, b;
};

constexpr Colour hex(unsigned rgb) {
  return {static_cast<double>((rgb >> 16) & 0xFFu), static_cast<double>((rgb >> 8) & 0xFFu),
          static_cast<double>(rgb & 0xFFu)};
}

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

class Canvas {
 public:
  Canvas() : pixels_(static_cast<std::size_t>(width_px) * height_px) {}
  Colour& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_px + static_cast<std::size_t>(x)]; }

  // Paints an anti-aliased ellipse; `shade` gives the colour at a point from its normalised offset.
  template <typename Shade>
  void ellipse(double cx, double cy, double rx, double ry, double opacity, Shade shade) {
    const int x0 = std::max(0, static_cast<int>(cx - rx) - 2), x1 = std::min(width_px - 1, static_cast<int>(cx + rx) + 2);
    const int y0 = std::max(0, static_cast<int>(cy - ry) - 2), y1 = std::min(height_px - 1, static_cast<int>(cy + ry) + 2);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        const double d = std::sqrt(u * u + v * v);
        // Coverage over a one-pixel edge, measured along the smaller radius.
        const double coverage = std::clamp((1.0 - d) * std::min(rx, ry) + 0.5, 0.0, 1.0);
        if (coverage > 0.0) at(x, y) = mix(at(x, y), shade(u, v), coverage * opacity);
      }
    }
  }

  std::vector<std::uint8_t> rgb() const {
    std::vector<std::uint8_t> out;
    out.reserve(pixels_.size() * 3);
    for (const Colour& c : pixels_) {
      for (const double v : {c.r, c.g, c.b}) out.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))));
    }
    return out;
  }

 private:
  std::vector<Colour> pixels_;
};

// Deep blue sky, darkest at the top-left, lighter to the middle and right, greyer at the bottom.
void paint_sky(Canvas& canvas) {
  const Colour grid[3][3] = {
      {hex(0x01075C), hex(0x0D3174), hex(0x1F3D7B)},
      {hex(0x223C7A), hex(0x465C8A), hex(0x485E8D)},
      {hex(0x2D415F), hex(0x4F5E7E), hex(0x5B6781)},
  };
  for (int y = 0; y < height_px; ++y) {
    const double fy = 2.0 * y / (height_px - 1);
    const int row = std::min(1, static_cast<int>(fy));
    for (int x = 0; x < width_px; ++x) {
      const double fx = 2.0 * x / (width_px - 1);
      const int col = std::min(1, static_cast<int>(fx));
      const Colour top = mix(grid[row][col], grid[row][col + 1], fx - col);
      const Colour bottom = mix(grid[row + 1][col], grid[row + 1][col + 1], fx - col);
      canvas.at(x, y) = mix(top, bottom, fy - row);
    }
  }
}

// A lit ball: lighter towards the upper left.
auto ball(Colour base) {
  return [base](double u, double v) {
    const double light = std::clamp(1.0 - 0.5 * std::hypot(u + 0.35, v + 0.35), 0.0, 1.0);
    return mix(mix(base, Colour{0, 0, 0}, 0.35), mix(base, Colour{255, 255, 255}, 0.3), light);
  };
}

auto flat(Colour colour) {
  return [colour](double, double) { return colour; };
}

Canvas frame(int index) {
  Canvas canvas;
  paint_sky(canvas);
  const double angle = 2.0 * std::numbers::pi * index / frame_count - std::numbers::pi / 2.0;
  const double cx = loop_centre_x_px + loop_radius_x_px * std::cos(angle);
  const double cy = loop_centre_y_px - loop_radius_y_px * std::sin(angle);
  canvas.ellipse(cx, cy, disc_radius_px, disc_radius_px, 1.0, ball(hex(0xB4CA5E)));
  return canvas;
}

Canvas title() {
  Canvas canvas;
  for (int y = 0; y < height_px; ++y) {
    for (int x = 0; x < width_px; ++x) canvas.at(x, y) = hex(0x005B76);
  }
  // Two views of a group of four: a ball under a translucent blue disc, the right view shifted a little.
  const double left_view[4][2] = {{185, 115}, {155, 340}, {308, 395}, {188, 505}};
  const double right_shift_px[4] = {-15, -5, 55, 80};
  for (int view = 0; view < 2; ++view) {
    for (int i = 0; i < 4; ++i) {
      const double x = left_view[i][0] + view * (450.0 + right_shift_px[i]);
      const double y = left_view[i][1];
      canvas.ellipse(x, y, 24, 24, 1.0, ball(hex(0x8F5948)));
      canvas.ellipse(x, y - 40, 50, 12, 0.6, flat(hex(0x214B79)));
    }
  }
  return canvas;
}

void write(const std::string& path, const Canvas& canvas) {
  const auto stream = zintara::pictures::art::encode_stored(canvas.rgb(), width_px, height_px);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  out.close();
  if (!out) throw std::runtime_error("could not write " + path);
  std::cout << path << ": " << stream.size() << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zintara-provisional OUTDIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  try {
    for (int i = 0; i < frame_count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame%02d.jpg", i);
      write(dir + name, frame(i));
    }
    write(dir + "/title.jpg", title());
  } catch (const std::exception& e) {
    std::cerr << "zintara-provisional: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
