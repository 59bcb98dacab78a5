#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/fonts.h"
#include "app/raster/image.h"

// Single lines of mixed Bengali and Latin text, shaped with HarfBuzz and drawn with FreeType.
namespace ostrac::text_shaping {

// No usable Bengali-capable font: "No Bengali-capable font found (checked: <paths>)".
class FontNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DrawOptions {
  bool bold = false;
  raster::Color fill{0, 0, 0, 255};
};

// One glyph of a shaped line, in visual order.
struct ShapedGlyph {
  std::uint32_t glyph = 0;    // index in its font; 0 is the font's missing-glyph box
  std::uint32_t cluster = 0;  // index of the code point of the text it stands for
  double x = 0;               // left of the glyph origin (pen plus shaped offset), pixels from the line start
  double advance = 0;         // pixels
  platform::fonts::FontFile font;
  bool synthetic_bold = false;
};

// The width in whole pixels of `text` at `size` pixels per em, as draw_text draws it.
// An empty text is 0 without looking for a font. Throws FontNotFoundError.
int measure_text(std::string_view text, int size, bool bold = false);

// Draws `text` with the top-left corner of its line at (x, y); returns measure_text of it.
// An empty text draws nothing and returns 0. Glyphs outside `image` are clipped.
int draw_text(raster::Image& image, int x, int y, std::string_view text, int size, const DrawOptions& options = {});

// The line split into pieces of one script ("bengali" for U+0980..U+09FF letters, "latin" for
// every other letter); characters that are not letters stay with the piece they follow.
std::vector<std::string> segment_runs(std::string_view text);

// The glyphs that measure_text and draw_text work from.
std::vector<ShapedGlyph> shape_line(std::string_view text, int size, bool bold = false);

}  // namespace ostrac::text_shaping
