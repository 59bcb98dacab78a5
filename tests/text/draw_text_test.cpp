/*
 * Checks text_shaping::draw_text against measure_text and against the pixels it leaves in a
 * raster::Image, with the noto font pair as the candidates for most tests. Draws are judged by ink
 * counted against the background colour, and vertical placement is checked against a baseline
 * computed from FreeType's ascender for the Bengali face. The tests cover width agreement,
 * placement and exact shifting, blending toward the fill colour, clipping at every edge, alpha
 * coverage on RGBA images, synthetic bold, and a PNG written for a person to inspect.
 */
#include "app/text_shaping.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/text/text_test_support.h"

namespace ostrac::text_shaping {
namespace {

namespace fonts = platform::fonts;
using raster::Color;
using raster::Image;
using raster::PixelFormat;

constexpr Color WHITE{255, 255, 255, 255};
constexpr Color RED{255, 0, 0, 255};

// The Bengali face's ascender at `size`, in whole pixels, read with FreeType.
int ascender_px(const std::string& path, int size) {
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  // The unique_ptr calls FT_Done_FreeType however the function returns; the face is freed by hand
  // before that.
  std::unique_ptr<FT_LibraryRec_, FT_Error (*)(FT_Library)> library_guard(library, FT_Done_FreeType);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  // A width of 0 tells FreeType to use the height for both dimensions.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  // FreeType gives metrics in 26.6 fixed point, so dividing by 64 gives pixels before rounding:
  // 1722 sixty-fourths becomes 27 pixels.
  const int ascender = static_cast<int>(std::nearbyint(face->size->metrics.ascender / 64.0));
  FT_Done_Face(face);
  return ascender;
}

class DrawText : public ::testing::Test {
 protected:
  // Makes the noto pair the font candidates for each DrawText test.
  fonts::ScopedFontCandidates candidates_{{testing::noto_pair()}};
};

TEST_F(DrawText, ReturnsTheMeasuredWidth) {
  // The texts mix Latin, Bengali conjuncts, digits, currency text and spaces only, drawn at five
  // sizes and both weights.
  for (const std::string text : {"Invoice No: INV-001", "ইনভয়েস", "Importer: মেসার্স ট্রেডার্স", "   ",
                                 "৳1,234.50 (এক হাজার)", "কর্মচারী ক্ষ স্ত্র"}) {
    for (int size : {20, 24, 26, 28, 32}) {
      for (bool bold : {false, true}) {
        Image image(900, 60, PixelFormat::Rgb);
        // draw_text must return the same advance measure_text computes for the same text, size and
        // weight.
        EXPECT_EQ(draw_text(image, 5, 5, text, size, {.bold = bold}), measure_text(text, size, bold))
            << text << " size " << size << " bold " << bold;
      }
    }
  }
}

TEST_F(DrawText, InkLandsInTheFillColourAtThePlaceGiven) {
  Image image(500, 120, PixelFormat::Rgb, WHITE);
  // A Latin H comes first so its left stem starts near x = 40 and column 44 crosses it.
  const std::string text = "Hইনভয়েস";
  const int width = draw_text(image, 40, 30, text, 32, {.fill = RED});
  const testing::InkBox box = testing::ink_box(image, WHITE);
  ASSERT_FALSE(box.empty());
  // Tolerances of 4 pixels allow for side bearings; y is the top of the line, so the ink starts at
  // or below it.
  EXPECT_NEAR(box.left, 40, 4);
  EXPECT_LE(box.right, 40 + width + 4);
  EXPECT_GE(box.top, 30 - 4);
  EXPECT_LE(box.top, 30 + 16);
  // The H sits on the baseline: the Bengali face's ascender below y.
  const int baseline = 30 + ascender_px(std::string(testing::FONT_ROOT) + "/truetype/noto/NotoSansBengali-Regular.ttf", 32);
  int h_bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(44, y) != WHITE) h_bottom = y;
  }
  // The H's lowest inked row sits just above the baseline.
  EXPECT_EQ(h_bottom, baseline - 1);

  // Anti-aliased edges lie between the background and the fill colour; the stems are solid.
  int solid = 0;
  // Every pixel in the box is a mix of white and red, so red stays 255 and green equals blue; more
  // than 50 fully red pixels show the stems are solid.
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const Color c = image.pixel(x, y);
      EXPECT_EQ(c.r, 255);
      EXPECT_EQ(c.g, c.b);
      solid += c == RED ? 1 : 0;
    }
  }
  EXPECT_GT(solid, 50);

  // Moving the origin by (7, 11) must shift the ink by exactly that amount.
  Image moved(500, 120, PixelFormat::Rgb, WHITE);
  draw_text(moved, 47, 41, text, 32, {.fill = RED});
  const testing::InkBox moved_box = testing::ink_box(moved, WHITE);
  EXPECT_EQ(moved_box.left - box.left, 7);
  EXPECT_EQ(moved_box.top - box.top, 11);
}

TEST_F(DrawText, BlankTextDrawsNothingButAdvances) {
  Image image(100, 40, PixelFormat::Rgb, WHITE);
  // Empty text advances 0, spaces advance a positive width, and neither leaves ink.
  EXPECT_EQ(draw_text(image, 0, 0, "", 24), 0);
  EXPECT_GT(draw_text(image, 0, 0, "    ", 24), 0);
  EXPECT_EQ(testing::ink_count(image, WHITE), 0);
}

TEST_F(DrawText, ClipsAtEveryEdgeAndDrawsTheRestUnchanged) {
  const std::string text = "Due: ৳৫০০ ট্রেডার্স";
  Image whole(400, 80, PixelFormat::Rgb, WHITE);
  const int width = draw_text(whole, 20, 20, text, 28);
  ASSERT_GT(testing::ink_count(whole, WHITE), 0);

  // A window that cuts through the glyphs on all four sides.
  const testing::InkBox box = testing::ink_box(whole, WHITE);
  // The window starts 6 pixels right of and 5 below the ink's top-left and is 12 and 10 pixels
  // smaller, so all four edges cut through glyphs.
  const int ox = box.left + 6, oy = box.top + 5;
  const int w = box.right - box.left - 12, h = box.bottom - box.top - 10;
  Image window(w, h, PixelFormat::Rgb, WHITE);
  // Shifting the origin by the window's offset must reproduce the whole image's pixels exactly and
  // still return the full width.
  EXPECT_EQ(draw_text(window, 20 - ox, 20 - oy, text, 28), width);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(window.pixel(x, y), whole.pixel(x + ox, y + oy)) << x << "," << y;
  }

  Image tiny(3, 3, PixelFormat::Rgb, WHITE);
  // Far outside the image nothing is drawn, but the returned advance is unchanged.
  EXPECT_EQ(draw_text(tiny, -5000, 5000, text, 28), width);
  EXPECT_EQ(testing::ink_count(tiny, WHITE), 0);
}

TEST_F(DrawText, OnATransparentImageTheCoverageBecomesAlpha) {
  // On a transparent RGBA image the colour channels stay at the fill colour and only alpha carries
  // the coverage; more than 20 pixels must reach full alpha.
  Image image(200, 60, PixelFormat::Rgba, Color{0, 0, 0, 0});
  draw_text(image, 4, 4, "Paid ৳", 32, {.fill = Color{0, 0, 200, 255}});
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Color c = image.pixel(x, y);
      if (c.a == 0) continue;
      EXPECT_EQ(c, (Color{0, 0, 200, c.a}));
      opaque += c.a == 255 ? 1 : 0;
    }
  }
  EXPECT_GT(opaque, 20);
}

TEST(SyntheticBoldDrawing, GivesMoreInkAtTheSameAdvance) {
  fonts::FontCandidate lohit = testing::lohit_pair();
  // Resets the Latin pair's bold face so a bold draw cannot load one for the Latin side.
  lohit.latin->bold.reset();
  fonts::ScopedFontCandidates candidates({lohit});
  for (const std::string text : {"ট্রেডার্স", "Importer: কর্মচারী"}) {
    Image regular(400, 60, PixelFormat::Rgb, WHITE);
    Image bold(400, 60, PixelFormat::Rgb, WHITE);
    const int regular_width = draw_text(regular, 10, 10, text, 26);
    const int bold_width = draw_text(bold, 10, 10, text, 26, {.bold = true});
    EXPECT_EQ(bold_width, regular_width) << text;
    // Bold keeps the regular advance yet adds more than a tenth more ink: with 2000 regular ink
    // pixels, bold needs over 2200.
    EXPECT_GT(testing::ink_count(bold, WHITE), testing::ink_count(regular, WHITE) * 11 / 10) << text;
    // Thicker glyphs at the same places: the ink starts where the regular ink starts.
    EXPECT_NEAR(testing::ink_box(bold, WHITE).left, testing::ink_box(regular, WHITE).left, 1) << text;
  }
}

// A line for a person to look at: build*/test-artifacts/mixed_bengali_latin.png.
TEST(DrawTextArtifact, WritesAMixedBengaliAndLatinLineInBoldAndRegular) {
  struct Line {
    fonts::FontCandidate font;
    bool bold;
    const char* text;
  };
  const std::vector<Line> lines = {
      {testing::noto_pair(), false, "Importer: মেসার্স ট্রেডার্স — ইনভয়েস INV-001 · কর্মচারী ক্ষমা স্ত্রী · Total ৳1,234.50"},
      {testing::noto_pair(), true, "Importer: মেসার্স ট্রেডার্স — ইনভয়েস INV-001 · কর্মচারী ক্ষমা স্ত্রী · Total ৳1,234.50"},
      {testing::lohit_pair(), false, "Lohit + DejaVu: ট্রেডার্স ইনভয়েস কর্মচারী ৳১,২৩৪.৫০ Paid"},
      {testing::lohit_pair(), true, "Lohit + DejaVu: ট্রেডার্স ইনভয়েস কর্মচারী ৳১,২৩৪.৫০ Paid"},
  };
  // The height leaves 40 pixels of margin plus 50 per line, so four lines give 240.
  Image image(1240, 40 + 50 * static_cast<int>(lines.size()), PixelFormat::Rgb, WHITE);
  int y = 20;
  for (const Line& line : lines) {
    // Each line installs its own font pair for just that draw.
    fonts::ScopedFontCandidates candidates({line.font});
    const int width = draw_text(image, 20, y, line.text, 26, {.bold = line.bold});
    EXPECT_EQ(width, measure_text(line.text, 26, line.bold));
    y += 50;
  }
  const auto path = testing::artifact_dir() / "mixed_bengali_latin.png";
  testing::write_png(image, path);
  // A file over 1000 bytes shows that real pixel content was encoded.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
}  // namespace ostrac::text_shaping
