/*
 * Decodes logo and signature image files into raster images and scales images to fit print limits.
 * collect_images walks a block tree, descending into two-column, box and background blocks. It
 * fills an ImageCache keyed by block address, storing nullopt for any image that is absent or
 * cannot be decoded. decode_image_file refuses non-regular files and oversized images before
 * decoding, and turns an exception into nullopt so the document still prints. fitted_size and
 * resize_bicubic shrink an image but never enlarge it.
 */
#include "app/printing/block_images.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace ostrac::printing {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;

// Widening to 64 bits before multiplying keeps width times height from overflowing int: 50000 x
// 50000 is 2.5e9, beyond int, yet compares correctly.
bool within_cap(int width, int height) {
  return width > 0 && height > 0 && std::int64_t{width} * std::int64_t{height} <= MAX_IMAGE_PIXELS;
}

std::optional<raster::Image> decode_open_file(std::FILE* file) {
  int width = 0;
  int height = 0;
  int components = 0;
  // The header alone tells the size: a huge image is refused before any pixel is decoded.
  if (stbi_info_from_file(file, &width, &height, &components) == 0 || !within_cap(width, height)) {
    return std::nullopt;
  }
  // STBI_rgb_alpha forces four channels whatever the file holds, which is why the byte count below
  // is width*height*4.
  StbPixels pixels(stbi_load_from_file(file, &width, &height, &components, STBI_rgb_alpha));
  if (!pixels || !within_cap(width, height)) return std::nullopt;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // Copies out of stb's buffer, which StbPixels frees, into memory the image owns.
  std::vector<std::uint8_t> copy(pixels.get(), pixels.get() + bytes);
  return raster::Image::from_pixels(width, height, raster::PixelFormat::Rgba, std::move(copy));
}

}  // namespace

ImageSize fitted_size(int width, int height, int max_width, int max_height) {
  // The scale is capped at 1, so a small image keeps its size. Fitting 800x400 into 200x200 gives
  // min(1, 0.25, 0.5) = 0.25 and so 200x100. Each side is truncated and kept at least 1.
  const double scale = std::min({1.0, static_cast<double>(max_width) / width, static_cast<double>(max_height) / height});
  const double scaled_width = width * scale;
  const double scaled_height = height * scale;
  return {std::max(1, static_cast<int>(scaled_width)), std::max(1, static_cast<int>(scaled_height))};
}

raster::Image resize_bicubic(const raster::Image& image, int width, int height) {
  // At the same size a copy is returned and the filter is skipped.
  if (image.width() == width && image.height() == height) return image;
  raster::Image out(width, height, image.format());
  const int channels = image.channels();
  // Naming the alpha channel lets stb weight colours by alpha while filtering; an RGB image has no
  // alpha channel.
  const int alpha = image.format() == raster::PixelFormat::Rgba ? 3 : STBIR_ALPHA_CHANNEL_NONE;
  // A stride of 0 means tightly packed rows. The filter is Catmull-Rom with clamped edges, and the
  // linear colour space means no sRGB conversion.
  const int done = stbir_resize_uint8_generic(
      image.pixels().data(), image.width(), image.height(), 0, out.pixels().data(), width, height, 0, channels, alpha,
      0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
  if (done == 0) throw std::runtime_error("image resize failed");
  return out;
}

std::optional<raster::Image> scaled_image(const raster::Image* image, int max_width, int max_height) {
  // A null or empty image gives nullopt instead of a resize to zero size.
  if (image == nullptr || image->empty()) return std::nullopt;
  const ImageSize size = fitted_size(image->width(), image->height(), max_width, max_height);
  return resize_bicubic(*image, size.width, size.height);
}

std::optional<raster::Image> decode_image_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  try {
    std::error_code error;
    // The error_code overload reports a directory, a missing path or a failed check as false,
    // without throwing.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    return decode_open_file(file.get());
  } catch (const std::exception&) {
    // Out of memory or a size the image type refuses: the document prints without it.
    return std::nullopt;
  }
}

int image_height_limit(const PrintBlock& row) {
  // Signatures have their own height cap; every other block uses IMG_MAX_HEIGHT.
  return row.as<blocks::Signature>() != nullptr ? SIGNATURE_MAX_HEIGHT : IMG_MAX_HEIGHT;
}

void collect_images(const BlockList& rows, ImageCache& cache) {
  for (const BlockPtr& row : rows) {
    if (const auto* logo = row->as<blocks::Logo>()) {
      // A logo without a path still gets an entry, so every logo and signature visited has a key
      // in the cache.
      cache[row.get()] = logo->path ? decode_image_file(*logo->path) : std::nullopt;
    } else if (const auto* signature = row->as<blocks::Signature>()) {
      cache[row.get()] = signature->path ? decode_image_file(*signature->path) : std::nullopt;
    } else if (const auto* two_col = row->as<blocks::TwoCol>()) {
      collect_images(two_col->left_rows, cache);
      collect_images(two_col->right_rows, cache);
    } else if (const auto* box = row->as<blocks::Box>()) {
      collect_images(box->inner_rows, cache);
    } else if (const auto* band = row->as<blocks::BgBlock>()) {
      collect_images(band->inner_rows, cache);
    }
  }
}

}  // namespace ostrac::printing
