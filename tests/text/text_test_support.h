#pragma once

#include <filesystem>
#include <string>

#include "app/platform/fonts.h"
#include "app/raster/image.h"
#include "app/text_shaping.h"

namespace ostrac::testing {

inline constexpr const char* FONT_ROOT = "/usr/share/fonts";

// Debian's Noto Sans Bengali with Noto Sans, both with real bold files.
platform::fonts::FontCandidate noto_pair();
// Lohit Bengali (no bold file) with DejaVu Sans.
platform::fonts::FontCandidate lohit_pair();

// The glyph's name in its font ("evowelsignbeng", "rephbeng", ...).
std::string glyph_name(const text_shaping::ShapedGlyph& glyph);

// build*/test-artifacts, created if missing.
std::filesystem::path artifact_dir();
void write_png(const raster::Image& image, const std::filesystem::path& path);

// Pixels that differ from `background`.
int ink_count(const raster::Image& image, raster::Color background);

struct InkBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool empty() const { return right < left; }
};
InkBox ink_box(const raster::Image& image, raster::Color background);

}  // namespace ostrac::testing
