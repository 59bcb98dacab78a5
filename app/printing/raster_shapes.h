#pragma once

#include "app/printing/constants.h"
#include "app/raster/image.h"

// The few shapes the documents draw, 1 px and unsmoothed, with inclusive corner coordinates:
// a line from (a, r) to (b, r) covers b - a + 1 pixels. Whatever lies outside the image is cut.
namespace ostrac::printing::shapes {

raster::Color to_color(Rgb rgb);

void draw_line(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color);
// An empty rectangle (x1 < x0 or y1 < y0) draws nothing.
void fill_rect(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color);
void frame_rect(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color);
// The pixels whose centres lie inside the ellipse inscribed in the rectangle.
void fill_ellipse(raster::Image& image, int x0, int y0, int x1, int y1, Rgb color);

}  // namespace ostrac::printing::shapes
