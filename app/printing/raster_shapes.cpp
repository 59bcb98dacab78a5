/*
 * Draws lines, filled and framed rectangles and filled ellipses into a raster::Image, using the
 * inclusive corners described in the header. Horizontal lines and all rectangle work go through
 * fill_rect, which clips the rectangle to the image once and then writes bytes straight into the
 * pixel buffer. Sloped lines and the ellipse test pixels one at a time and set each through plot,
 * which drops any pixel outside the image.
 */
#include "app/printing/raster_shapes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ostrac::printing::shapes {

namespace {

void plot(raster::Image& image, int x, int y, raster::Color color) {
  if (image.contains(x, y)) image.set_pixel(x, y, color);
}

}  // namespace

raster::Color to_color(Rgb rgb) {
  // Channels outside 0..255 are clamped, so 300 gives 255 and -5 gives 0; alpha is always opaque.
  auto channel = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
  return {channel(rgb.r), channel(rgb.g), channel(rgb.b), 255};
}

void draw_line(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color) {
  const raster::Color c = to_color(color);
  if (y0 == y1) {
    fill_rect(image, std::min(x0, x1), y0, std::max(x0, x1), y0, color);
    return;
  }
  // Bresenham for the general case.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1;
  const int step_y = y0 < y1 ? 1 : -1;
  // Traced for (0,0) to (3,1): dx is 3, dy is -1 and error starts at 2. The loop plots (0,0),
  // (1,0), (2,1) and (3,1), stepping y only when the doubled error is at most dx.
  int error = dx + dy;
  for (;;) {
    plot(image, x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x0 += step_x;
    }
    if (doubled <= dx) {
      error += dx;
      y0 += step_y;
    }
  }
}

void fill_rect(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color) {
  const int left = std::max(x0, 0);
  const int top = std::max(y0, 0);
  const int right = std::min(x1, image.width() - 1);
  const int bottom = std::min(y1, image.height() - 1);
  if (right < left || bottom < top) return;
  const raster::Color c = to_color(color);
  const auto channels = static_cast<std::size_t>(image.channels());
  auto pixels = image.pixels();
  for (int y = top; y <= bottom; ++y) {
    // Rows are packed with no padding, so a pixel's first byte sits at y * stride + x * channels.
    std::size_t at = static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(left) * channels;
    for (int x = left; x <= right; ++x, at += channels) {
      pixels[at] = c.r;
      pixels[at + 1] = c.g;
      pixels[at + 2] = c.b;
      if (channels == 4) pixels[at + 3] = c.a;
    }
  }
}

void frame_rect(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color) {
  if (x1 < x0 || y1 < y0) return;
  fill_rect(image, x0, y0, x1, y0, color);
  fill_rect(image, x0, y1, x1, y1, color);
  fill_rect(image, x0, y0, x0, y1, color);
  fill_rect(image, x1, y0, x1, y1, color);
}

void fill_ellipse(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color) {
  if (x1 < x0 || y1 < y0) return;
  const raster::Color c = to_color(color);
  // The rectangle covers whole pixels: its edges are at x0 and x1 + 1.
  const double cx = (x0 + x1 + 1) / 2.0;
  const double cy = (y0 + y1 + 1) / 2.0;
  const double rx = (x1 - x0 + 1) / 2.0;
  const double ry = (y1 - y0 + 1) / 2.0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Each pixel is tested at its centre. For x0 0 and x1 3, cx and rx are both 2, and the
      // centres 0.5 to 3.5 give nx from -0.75 to 0.75.
      const double nx = (x + 0.5 - cx) / rx;
      const double ny = (y + 0.5 - cy) / ry;
      if (nx * nx + ny * ny <= 1.0) plot(image, x, y, c);
    }
  }
}

}  // namespace ostrac::printing::shapes
