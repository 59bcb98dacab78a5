#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrac::raster {

enum class PixelFormat { Rgb, Rgba };

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Color&) const = default;
};

// An 8-bit coverage mask borrowed from its owner (a glyph bitmap, for one).
// pitch is the byte distance between rows.
struct CoverageMask {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

enum class PasteMode {
  Copy,        // pixels replace the destination (alpha is dropped or set opaque as needed)
  AlphaBlend,  // the source alpha composites the source over the destination
};

// An owned 8-bit-per-channel image, rows top to bottom, no padding between rows.
class Image {
 public:
  Image() = default;
  // Every pixel starts as `fill`. Throws std::invalid_argument for negative or too large sizes.
  Image(int width, int height, PixelFormat format, Color fill = Color{255, 255, 255, 255});
  // Takes pixels already laid out as width * height * channels bytes.
  static Image from_pixels(int width, int height, PixelFormat format, std::vector<std::uint8_t> pixels);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  int channels() const { return format_ == PixelFormat::Rgba ? 4 : 3; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels()); }
  bool empty() const { return width_ == 0 || height_ == 0; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  std::span<std::uint8_t> pixels() { return pixels_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }

  // Reads and writes outside the image are errors (std::out_of_range). An RGB image reads alpha 255.
  Color pixel(int x, int y) const;
  void set_pixel(int x, int y, Color color);

  void fill(Color color);
  // Paints `color` wherever the mask covers, the mask's top-left corner at (x, y); whatever falls
  // outside the image is clipped. The colour's own alpha scales the coverage.
  void paint_mask(const CoverageMask& mask, int x, int y, Color color);
  // Places `source` with its top-left corner at (x, y), clipped at the edges.
  void paste(const Image& source, int x, int y, PasteMode mode = PasteMode::Copy);

 private:
  std::size_t offset(int x, int y) const {
    return static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels());
  }
  void blend(std::size_t at, Color color, unsigned coverage);

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace ostrac::raster
