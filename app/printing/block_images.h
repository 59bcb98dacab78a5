#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/printing/layout_blocks.h"
#include "app/raster/image.h"

namespace ostrac::printing {

// Files whose pixel count is beyond this are treated as no image rather than decoded.
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 40'000'000;

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size of a width x height image fitted into max_width x max_height: one scale for both
// sides, never enlarged, each side truncated and at least 1 px.
ImageSize fitted_size(int width, int height, int max_width, int max_height);

// A new image fitted as fitted_size says (bicubic, alpha-weighted), or nothing for nothing.
std::optional<raster::Image> scaled_image(const raster::Image* image, int max_width, int max_height);

// Bicubic (Catmull-Rom) resize to exactly width x height; RGBA is resampled with
// alpha-weighted colour, so transparent pixels lend nothing to the edges.
raster::Image resize_bicubic(const raster::Image& image, int width, int height);

// The first image of a PNG or JPEG (or any format the decoder knows) as RGBA, or nothing when
// the path is empty, not a regular file, does not decode or is larger than MAX_IMAGE_PIXELS.
std::optional<raster::Image> decode_image_file(const std::string& path);

// 110 px for a logo, 65 px for a signature.
int image_height_limit(const PrintBlock& row);

// Decodes every logo and signature anywhere in the tree into `cache`, once per visit.
void collect_images(const BlockList& rows, ImageCache& cache);

}  // namespace ostrac::printing
