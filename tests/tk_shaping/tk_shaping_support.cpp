/*
 * Helpers for tests that compare what Tk draws at the pixel level: one private X display shared by
 * the whole process, a readback of a mapped widget's pixels into an RGB image, clipping of a
 * rectangle out of an image, and a search for where a small drawing sits along a line of text. A
 * test usually grabs a window, crops out the text area, then passes a cropped glyph to
 * find_drawing to learn its horizontal offset.
 */
#include "tests/tk_shaping/tk_shaping_support.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

// Before X11's headers, whose None macro the test framework's headers cannot stand.
#include "tests/support/private_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

namespace ostrac::testing {

// The function-local static is built on the first call and kept until the process exits, so every
// caller gets the same display name.
const std::string& shared_private_display() {
  static PrivateDisplay display;
  return display.name();
}

raster::Image grab_window(tk::Interpreter& interp, const std::string& path) {
  // Processes pending layout and redraws first, so the window's size, its mapped state and its
  // pixels are current.
  interp.update();
  Tk_Window window = Tk_NameToWindow(interp.raw(), path.c_str(), Tk_MainWindow(interp.raw()));
  // Throws both for an unknown path and for a window that is not on screen yet.
  if (window == nullptr || !Tk_IsMapped(window)) throw std::runtime_error("no mapped window " + path);
  struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
  };
  // The deleter frees the XImage on every way out of this function, including an exception from
  // the copy loop.
  std::unique_ptr<XImage, ImageDeleter> shot(XGetImage(Tk_Display(window), Tk_WindowId(window), 0, 0,
                                                       static_cast<unsigned>(Tk_Width(window)),
                                                       static_cast<unsigned>(Tk_Height(window)), AllPlanes, ZPixmap));
  if (!shot) throw std::runtime_error("cannot read the pixels of " + path);
  raster::Image image(Tk_Width(window), Tk_Height(window), raster::PixelFormat::Rgb);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Each channel is masked and then shifted down by 16, 8 or 0 bits. For example, pixel
      // 0x336699 gives red 0x33, green 0x66 and blue 0x99. Alpha is always 255.
      const unsigned long pixel = XGetPixel(shot.get(), x, y);
      image.set_pixel(x, y,
                      raster::Color{static_cast<std::uint8_t>((pixel & shot->red_mask) >> 16),
                                    static_cast<std::uint8_t>((pixel & shot->green_mask) >> 8),
                                    static_cast<std::uint8_t>(pixel & shot->blue_mask), 255});
    }
  }
  return image;
}

raster::Image crop(const raster::Image& image, int x, int y, int width, int height) {
  const int left = std::max(0, x), top = std::max(0, y);
  // A rectangle at x=-3 with width 10 on a 5-wide image keeps columns 0 to 4.
  const int right = std::min(image.width(), x + width), bottom = std::min(image.height(), y + height);
  // Negative extents clamp to zero and give an empty image.
  raster::Image out(std::max(0, right - left), std::max(0, bottom - top), raster::PixelFormat::Rgb);
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col < right; ++col) out.set_pixel(col - left, row - top, image.pixel(col, row));
  }
  return out;
}

InkMatch find_drawing(const raster::Image& line, const raster::Image& part) {
  InkMatch best;
  int ink = 0;
  for (int y = 0; y < part.height(); ++y) {
    for (int x = 0; x < part.width(); ++x) ink += part.pixel(x, y) != WHITE ? 1 : 0;
  }
  // A part with no ink returns offset 0 and share 0, which also avoids dividing by zero.
  if (ink == 0) return best;
  const int rows = std::min(line.height(), part.height());
  // Only offsets where the whole part fits are tried. A part wider than the line leaves the
  // default result.
  for (int offset = 0; offset + part.width() <= line.width(); ++offset) {
    int same = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < part.width(); ++x) {
        const raster::Color p = part.pixel(x, y);
        if (p != WHITE && line.pixel(x + offset, y) == p) ++same;
      }
    }
    const double share = static_cast<double>(same) / ink;
    // The strict comparison keeps the leftmost offset among equal shares.
    if (share > best.share) best = InkMatch{offset, share};
  }
  return best;
}

}  // namespace ostrac::testing
