/*
 * Implements Image, an owned RGB or RGBA byte buffer with packed rows. The size is checked once at
 * construction, after which offset() indexes without further checks; pixel and set_pixel check
 * bounds themselves. paint_mask and paste first clip their rectangle to the image with clip. They
 * then composite each covered pixel through blend, which keeps all arithmetic in 0..255 through
 * mul255.
 */
#include "app/raster/image.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace ostrac::raster {

namespace {

// Enough for several A4 pages at print resolution; guards the size arithmetic against overflow.
constexpr std::int64_t MAX_PIXELS = std::int64_t{1} << 28;

std::size_t checked_size(int width, int height, int channels) {
  // A zero width or height passes and gives an empty buffer.
  if (width < 0 || height < 0) {
    throw std::invalid_argument("image size must not be negative: " + std::to_string(width) + "x" +
                                std::to_string(height));
  }
  // The product is taken in 64 bits, so two large ints cannot overflow before the limit test. At
  // 2^28 pixels and 4 channels the buffer stays within 1 GiB.
  const std::int64_t count = std::int64_t{width} * std::int64_t{height};
  if (count > MAX_PIXELS) {
    throw std::invalid_argument("image too large: " + std::to_string(width) + "x" + std::to_string(height));
  }
  return static_cast<std::size_t>(count) * static_cast<std::size_t>(channels);
}

// x * a / 255 rounded to nearest, for x and a in 0..255.
unsigned mul255(unsigned x, unsigned a) {
  // Adding t >> 8 before the final shift divides by 255 rather than 256. For x 255 and a 255, t is
  // 65153 and (65153 + 254) >> 8 is 255; x 128 with a 128 gives 64.
  const unsigned t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

std::uint8_t mix(unsigned dst, unsigned src, unsigned a) {
  // Worked: black over white at a 128 gives 0 + mul255(255, 127) = 127.
  return static_cast<std::uint8_t>(mul255(src, a) + mul255(dst, 255 - a));
}

struct Span {
  int first = 0;  // first index in the destination
  int skip = 0;   // how many source columns/rows are cut off before it
  int count = 0;
};

// The part of [at, at + length) that lies inside [0, limit).
Span clip(int at, int length, int limit) {
  // Worked: at -3, length 10 and limit 5 give first 0, skip 3 and count 5. A span wholly outside
  // gives count 0, so the callers' loops never run.
  const std::int64_t begin = std::max<std::int64_t>(at, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{at} + length, limit);
  if (end <= begin) return {};
  return {static_cast<int>(begin), static_cast<int>(begin - at), static_cast<int>(end - begin)};
}

}  // namespace

Image::Image(int width, int height, PixelFormat format, Color fill_color)
    : width_(width), height_(height), format_(format) {
  pixels_.resize(checked_size(width, height, channels()));
  fill(fill_color);
}

Image Image::from_pixels(int width, int height, PixelFormat format, std::vector<std::uint8_t> pixels) {
  Image image;
  // The fields are set before the size test because channels() reads format_.
  image.width_ = width;
  image.height_ = height;
  image.format_ = format;
  if (pixels.size() != checked_size(width, height, image.channels())) {
    throw std::invalid_argument("pixel buffer does not match the image size");
  }
  image.pixels_ = std::move(pixels);
  return image;
}

Color Image::pixel(int x, int y) const {
  if (!contains(x, y)) throw std::out_of_range("pixel outside the image");
  const std::uint8_t* p = pixels_.data() + offset(x, y);
  return {p[0], p[1], p[2], format_ == PixelFormat::Rgba ? p[3] : std::uint8_t{255}};
}

void Image::set_pixel(int x, int y, Color color) {
  if (!contains(x, y)) throw std::out_of_range("pixel outside the image");
  std::uint8_t* p = pixels_.data() + offset(x, y);
  p[0] = color.r;
  p[1] = color.g;
  p[2] = color.b;
  if (format_ == PixelFormat::Rgba) p[3] = color.a;
}

void Image::fill(Color color) {
  const std::size_t n = static_cast<std::size_t>(channels());
  for (std::size_t i = 0; i < pixels_.size(); i += n) {
    pixels_[i] = color.r;
    pixels_[i + 1] = color.g;
    pixels_[i + 2] = color.b;
    if (n == 4) pixels_[i + 3] = color.a;
  }
}

// Source-over: on an opaque destination this is a plain linear mix of the colour by `coverage`.
void Image::blend(std::size_t at, Color color, unsigned coverage) {
  // Zero coverage returns at once, so mask bytes of 0 leave the pixel exactly as it was.
  if (coverage == 0) return;
  std::uint8_t* p = pixels_.data() + at;
  if (format_ == PixelFormat::Rgb) {
    p[0] = mix(p[0], color.r, coverage);
    p[1] = mix(p[1], color.g, coverage);
    p[2] = mix(p[2], color.b, coverage);
    return;
  }
  const unsigned dst_alpha = p[3];
  // out_alpha is the source-over alpha. Each channel is the covered source plus the destination
  // weighted by what shows through, divided by out_alpha with rounding. A fully transparent pixel
  // under coverage 128 gets out_alpha 128 and dst_weight 0, so it takes the colour exactly, at
  // alpha 128.
  const unsigned out_alpha = coverage + mul255(dst_alpha, 255 - coverage);
  if (out_alpha == 0) return;
  const unsigned dst_weight = mul255(dst_alpha, 255 - coverage);
  auto channel = [&](unsigned dst, unsigned src) {
    return static_cast<std::uint8_t>((src * coverage + dst * dst_weight + out_alpha / 2) / out_alpha);
  };
  p[0] = channel(p[0], color.r);
  p[1] = channel(p[1], color.g);
  p[2] = channel(p[2], color.b);
  p[3] = static_cast<std::uint8_t>(out_alpha);
}

void Image::paint_mask(const CoverageMask& mask, int x, int y, Color color) {
  if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0) return;
  const Span cols = clip(x, mask.width, width_);
  const Span rows = clip(y, mask.height, height_);
  const std::size_t n = static_cast<std::size_t>(channels());
  for (int row = 0; row < rows.count; ++row) {
    // rows.skip picks the mask row and cols.skip its first byte, so a mask hanging over the top or
    // left edge starts at its first visible byte.
    const std::uint8_t* m = mask.data + static_cast<std::ptrdiff_t>(rows.skip + row) * mask.pitch + cols.skip;
    std::size_t at = offset(cols.first, rows.first + row);
    for (int col = 0; col < cols.count; ++col, at += n) {
      blend(at, color, mul255(m[col], color.a));
    }
  }
}

void Image::paste(const Image& source, int x, int y, PasteMode mode) {
  if (&source == this) {
    // Pasting an image into itself works from a copy, since reading and writing one buffer would
    // read pixels already overwritten.
    const Image copy = source;
    paste(copy, x, y, mode);
    return;
  }
  const Span cols = clip(x, source.width_, width_);
  const Span rows = clip(y, source.height_, height_);
  const std::size_t n = static_cast<std::size_t>(channels());
  const std::size_t sn = static_cast<std::size_t>(source.channels());
  const bool source_alpha = source.format_ == PixelFormat::Rgba;
  for (int row = 0; row < rows.count; ++row) {
    const std::uint8_t* s = source.pixels_.data() + source.offset(cols.skip, rows.skip + row);
    std::size_t at = offset(cols.first, rows.first + row);
    for (int col = 0; col < cols.count; ++col, s += sn, at += n) {
      const Color color{s[0], s[1], s[2], source_alpha ? s[3] : std::uint8_t{255}};
      if (mode == PasteMode::AlphaBlend) {
        // In AlphaBlend the source alpha becomes the coverage and the colour itself counts as
        // opaque, so an RGB source, whose alpha is 255, simply replaces.
        blend(at, Color{color.r, color.g, color.b, 255}, color.a);
      } else {
        std::uint8_t* p = pixels_.data() + at;
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        // Copying into an RGB image drops the source alpha; an RGB source copied into an RGBA
        // image gets alpha 255.
        if (n == 4) p[3] = color.a;
      }
    }
  }
}

}  // namespace ostrac::raster
