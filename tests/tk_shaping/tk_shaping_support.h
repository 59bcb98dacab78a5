#pragma once

#include <string>

#include "app/raster/image.h"
#include "app/ui/tk/interpreter.h"

namespace ostrac::testing {

inline constexpr raster::Color WHITE{255, 255, 255, 255};

// An Xvfb of this test process's own, started on first use and set as DISPLAY; its name. One for
// the whole process: Tk keeps its display connection after an interpreter is gone. No other
// window can then cover the ones a test reads back.
const std::string& shared_private_display();

// The pixels of a mapped window as the X server holds them (a screenshot of that widget).
raster::Image grab_window(tk::Interpreter& interp, const std::string& path);

// The part of `image` inside the rectangle, clipped to the image.
raster::Image crop(const raster::Image& image, int x, int y, int width, int height);

// Where `part` (a smaller drawing on the same rows) lies in `line`: the horizontal offset at which
// most of part's ink falls on identical pixels of line, and the share of part's ink that does.
struct InkMatch {
  int offset = 0;
  double share = 0;
};
InkMatch find_drawing(const raster::Image& line, const raster::Image& part);

}  // namespace ostrac::testing
