/*
 * Helpers for the document tests: one-line text descriptions of block trees, writing PNG and text
 * files, reading rendered images back as RGB, and pixel comparisons. describe_block tries each
 * block kind in turn with as<T>() and recurses through joined for containers, so a whole tree
 * becomes one string. The comparison functions walk the first image's size and read the second at
 * the same coordinates, so callers pass images of one size.
 */
#include "tests/printing/block_fixtures.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostrac::testing {

namespace {

// The descriptions are joined with commas, and an empty list gives an empty string.
std::string joined(const printing::BlockList& rows) {
  std::string out;
  for (const printing::BlockPtr& row : rows) {
    if (!out.empty()) out += ", ";
    out += describe_block(*row);
  }
  return out;
}

std::string rgb_text(printing::Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The suffix is added only when the flag is set, so unset flags add nothing.
std::string flag(bool set, const char* text) { return set ? text : ""; }

}  // namespace

// The kinds are tried in order and the first match returns; a block of no listed kind gives "?".
// Containers put their numbers straight after the name: a TwoCol with left width 130 and gap 20
// gives "two_col130+20[left | right]".
std::string describe_block(const printing::PrintBlock& row) {
  using namespace printing::blocks;
  if (const auto* b = row.as<Line>()) return "line:" + b->text + flag(b->bold, "/b") + flag(b->center, "/c");
  if (const auto* b = row.as<Kv>()) {
    // A kv with a fill appends "/fill" and its r,g,b numbers.
    return "kv:" + b->label + "=" + b->value + flag(b->bold, "/b") + (b->fill ? "/fill" + rgb_text(*b->fill) : "");
  }
  if (const auto* b = row.as<LabeledLine>()) return "labeled:" + b->label + "|" + b->value;
  if (const auto* b = row.as<Cols3>()) return "cols3:" + b->sl + "|" + b->particular + "|" + b->amount + flag(b->bold, "/b");
  if (const auto* b = row.as<Cols4>()) {
    return "cols4:" + b->date + "|" + b->method + "|" + b->amount + "|" + b->note + flag(b->bold, "/b");
  }
  if (const auto* b = row.as<Bullet>()) return "bullet:" + b->text;
  if (row.as<Rule>() != nullptr) return "rule";
  if (const auto* b = row.as<Spacer>()) return "spacer:" + std::to_string(b->height_px);
  if (const auto* b = row.as<UTitle>()) return "utitle:" + b->text;
  if (const auto* b = row.as<HeaderName>()) return "header:" + b->text;
  // An absent path shows as "<null>", which keeps it apart from an empty one.
  if (const auto* b = row.as<Logo>()) return "logo:" + b->path.value_or("<null>");
  if (const auto* b = row.as<Signature>()) return "signature:" + b->path.value_or("<null>");
  if (const auto* b = row.as<TwoCol>()) {
    return "two_col" + std::to_string(b->left_width_px) + "+" + std::to_string(b->gap_px) + "[" + joined(b->left_rows) +
           " | " + joined(b->right_rows) + "]";
  }
  if (const auto* b = row.as<Box>()) return "box" + std::to_string(b->padding_px) + "[" + joined(b->inner_rows) + "]";
  if (const auto* b = row.as<BgBlock>()) return "bg" + rgb_text(b->fill) + "[" + joined(b->inner_rows) + "]";
  return "?";
}

std::vector<std::string> describe_blocks(const printing::BlockList& rows) {
  std::vector<std::string> out;
  for (const printing::BlockPtr& row : rows) out.push_back(describe_block(*row));
  return out;
}

raster::Image solid_image(int width, int height, raster::PixelFormat format, raster::Color color) {
  return raster::Image(width, height, format, color);
}

std::filesystem::path write_png(const std::filesystem::path& path, const raster::Image& image) {
  // stb takes the row stride in bytes, so the image's own stride is passed, and the channel count
  // makes the file RGB or RGBA to match the image.
  const int ok = stbi_write_png(path.c_str(), image.width(), image.height(), image.channels(),
                                image.pixels().data(), static_cast<int>(image.stride()));
  // stb returns 0 when the write fails.
  if (ok == 0) throw std::runtime_error("could not write " + path.string());
  return path;
}

std::filesystem::path write_text_file(const std::filesystem::path& path, const std::string& text) {
  // Binary mode writes the text's bytes unchanged, with no newline translation.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

raster::Image read_image_rgb(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  int components = 0;
  // Asking for 3 components makes stb convert whatever the file stores to RGB.
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &components, 3);
  if (pixels == nullptr) throw std::runtime_error("could not read " + path.string());
  // width × height × 3 bytes are copied into a vector the Image owns, after which stb's buffer is
  // freed.
  std::vector<std::uint8_t> copy(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(pixels);
  return raster::Image::from_pixels(width, height, raster::PixelFormat::Rgb, std::move(copy));
}

PixelBox difference_box(const raster::Image& a, const raster::Image& b) {
  // Left and top start at the size and right and bottom at −1, so the first differing pixel sets
  // all four bounds.
  PixelBox box{a.width(), a.height(), -1, -1};
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  // When no pixel differs, right stays −1; the default PixelBox has right < left and so reports
  // empty.
  if (box.right < 0) return PixelBox{};
  return box;
}

int pixels_not_matching(const raster::Image& shown, const raster::Image& expected, int right_margin,
                        int bottom_margin) {
  int count = 0;
  // The margins trim the compared area at the right and bottom; comparison always starts at the
  // top-left corner.
  for (int y = 0; y < shown.height() - bottom_margin; ++y) {
    for (int x = 0; x < shown.width() - right_margin; ++x) count += shown.pixel(x, y) != expected.pixel(x, y);
  }
  return count;
}

int cells_not_matching(const raster::Image& shown, const raster::Image& expected, int cell, int tolerance) {
  // Gives the mean brightness of the cell × cell window at (x0, y0), averaging r, g and b
  // together. Clamping keeps shifted windows inside the image, so a shift past an edge reuses the
  // edge window; this needs cell no larger than the image.
  auto mean = [cell](const raster::Image& image, int x0, int y0) {
    x0 = std::clamp(x0, 0, image.width() - cell);
    y0 = std::clamp(y0, 0, image.height() - cell);
    int sum = 0;
    for (int y = y0; y < y0 + cell; ++y) {
      for (int x = x0; x < x0 + cell; ++x) {
        const raster::Color c = image.pixel(x, y);
        sum += c.r + c.g + c.b;
      }
    }
    // Integer division: a white 4 × 4 window sums 16 × 765 = 12240, and 12240 / 48 = 255.
    return sum / (3 * cell * cell);
  };
  int count = 0;
  // Only whole cells are checked, so a strip narrower than a cell at the right or bottom edge is
  // skipped.
  for (int y = 0; y + cell <= shown.height(); y += cell) {
    for (int x = 0; x + cell <= shown.width(); x += cell) {
      const int got = mean(shown, x, y);
      bool found = false;
      // A cell matches if any of the nine windows in expected, shifted by up to one pixel each
      // way, is within tolerance; the loops stop at the first match.
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) found = std::abs(got - mean(expected, x + dx, y + dy)) <= tolerance;
      }
      count += !found;
    }
  }
  return count;
}

}  // namespace ostrac::testing
