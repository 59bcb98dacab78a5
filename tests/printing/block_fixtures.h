#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/printing/layout_blocks.h"
#include "app/raster/image.h"
#include "tests/support/opener_stub.h"
#include "tests/support/temp_data_dir.h"

// Shared by the document tests: image files on disk, a recording viewer, pixel comparison.
namespace ostrac::testing {

// One line of text per block, containers with their children in brackets:
// "line:Bill No.: 1", "kv:Due=৳5.00/b/fill200,30,30", "box14[cols3:SL|Particulars|Amount BDT./b, rule]".
std::vector<std::string> describe_blocks(const printing::BlockList& rows);
std::string describe_block(const printing::PrintBlock& row);

// An image of one colour.
raster::Image solid_image(int width, int height, raster::PixelFormat format, raster::Color color);

// Writes a PNG (RGB or RGBA as the image is) and returns its path.
std::filesystem::path write_png(const std::filesystem::path& path, const raster::Image& image);
std::filesystem::path write_text_file(const std::filesystem::path& path, const std::string& text);

// Reads a PNG or PPM written by a tool (pdftoppm) back as RGB.
raster::Image read_image_rgb(const std::filesystem::path& path);

// The bounding box of the pixels where two images of one size differ; empty when none.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool empty() const { return right < left; }
};
PixelBox difference_box(const raster::Image& a, const raster::Image& b);

// Pixels that differ between two images of one size, leaving out the given number of columns
// at the right edge and rows at the bottom edge.
int pixels_not_matching(const raster::Image& shown, const raster::Image& expected, int right_margin = 0,
                        int bottom_margin = 0);

// Squares of cell x cell pixels whose mean brightness differs by more than `tolerance` from that
// of the same square in `expected` and of every square one pixel beside it: a comparison that a
// renderer's resampling of an image by a fraction of a pixel does not upset.
int cells_not_matching(const raster::Image& shown, const raster::Image& expected, int cell, int tolerance);

}  // namespace ostrac::testing
