/*
 * These tests cover Image: fill at construction, reading and writing pixels with bounds checks,
 * and rejecting bad sizes. paint_mask blends one colour through a coverage mask, and paste copies
 * or alpha-blends another image. Both clip at every edge of the target, so off-image parts are
 * dropped rather than raising errors. An Rgb image stores no alpha, so its pixels always read back
 * with alpha 255.
 */
#include "app/raster/image.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace ostrac::raster {
namespace {

constexpr Color WHITE{255, 255, 255, 255};
constexpr Color BLACK{0, 0, 0, 255};
constexpr Color RED{200, 30, 30, 255};

TEST(RasterImage, StartsFilledAndReadsBackWhatIsSet) {
  for (PixelFormat format : {PixelFormat::Rgb, PixelFormat::Rgba}) {
    Image image(5, 3, format, RED);
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.height(), 3);
    // The buffer is width × height × channels bytes: 5·3·3 = 45 for Rgb and 5·3·4 = 60 for Rgba.
    EXPECT_EQ(image.pixels().size(), 5u * 3u * static_cast<unsigned>(image.channels()));
    EXPECT_EQ(image.pixel(4, 2), RED);
    image.set_pixel(4, 2, Color{1, 2, 3, 4});
    // Rgb drops the written alpha of 4, so the pixel reads back with 255.
    const Color expected = format == PixelFormat::Rgba ? Color{1, 2, 3, 4} : Color{1, 2, 3, 255};
    EXPECT_EQ(image.pixel(4, 2), expected);
    EXPECT_EQ(image.pixel(3, 2), RED);
    image.fill(BLACK);
    EXPECT_EQ(image.pixel(4, 2), BLACK);
    // x equal to the width is already out of range, and so is any negative coordinate.
    EXPECT_THROW(image.pixel(5, 0), std::out_of_range);
    EXPECT_THROW(image.set_pixel(0, -1, BLACK), std::out_of_range);
  }
}

TEST(RasterImage, RejectsBadSizes) {
  EXPECT_THROW(Image(-1, 4, PixelFormat::Rgb), std::invalid_argument);
  // Each side is valid on its own, but the byte count, 2^40 pixels × 4 channels, is rejected.
  EXPECT_THROW(Image(1 << 20, 1 << 20, PixelFormat::Rgba), std::invalid_argument);
  // A 2×2 Rgb image needs 12 bytes, so a buffer of 11 is refused.
  EXPECT_THROW(Image::from_pixels(2, 2, PixelFormat::Rgb, std::vector<std::uint8_t>(11)), std::invalid_argument);
  // A zero width is allowed and gives an empty image rather than an exception.
  const Image empty(0, 7, PixelFormat::Rgb);
  EXPECT_TRUE(empty.empty());
}

TEST(RasterImage, MaskPaintsCoverageAndClipsAtEveryEdge) {
  // A 3x3 mask: full coverage, half coverage, none.
  const std::vector<std::uint8_t> mask_bytes = {255, 128, 0, 255, 128, 0, 255, 128, 0, 99};
  const CoverageMask mask{mask_bytes.data(), 3, 3, 3};

  Image image(4, 4, PixelFormat::Rgb, WHITE);
  image.paint_mask(mask, -1, 2, BLACK);  // left column and bottom row fall outside
  // Mask column 1 (coverage 128) lands at x 0, and mask rows 0 and 1 land at y 2 and 3. Black at
  // 128/255 over white gives 255·127/255 = 127 per channel.
  EXPECT_EQ(image.pixel(0, 2), (Color{127, 127, 127, 255}));
  EXPECT_EQ(image.pixel(0, 3), (Color{127, 127, 127, 255}));
  // Mask column 2 has coverage 0, so the pixel stays white.
  EXPECT_EQ(image.pixel(1, 2), WHITE);
  EXPECT_EQ(image.pixel(0, 1), WHITE);

  Image far(4, 4, PixelFormat::Rgb, WHITE);
  // Each offset puts the whole 3×3 mask just past one edge, so nothing may be painted.
  for (auto [x, y] : {std::pair{4, 0}, std::pair{-3, 0}, std::pair{0, 4}, std::pair{0, -3}}) {
    far.paint_mask(mask, x, y, BLACK);
  }
  // 4·4·3 = 48 bytes, all still 255.
  EXPECT_EQ(far.pixels().size(), 48u);
  for (std::uint8_t byte : far.pixels()) EXPECT_EQ(byte, 255);

  // The mask is larger than this 2×2 image. Full coverage at (0, 0) writes the colour exactly,
  // with no blending.
  Image big(2, 2, PixelFormat::Rgb, WHITE);
  big.paint_mask(mask, 0, 0, RED);
  EXPECT_EQ(big.pixel(0, 0), RED);
}

TEST(RasterImage, MaskOnTransparentImageKeepsTheColour) {
  Image image(1, 1, PixelFormat::Rgba, Color{0, 0, 0, 0});
  const std::uint8_t half = 128;
  // The destination is fully transparent, so the colour is not mixed with its zero black. Only the
  // alpha takes the coverage: 128.
  image.paint_mask(CoverageMask{&half, 1, 1, 1}, 0, 0, RED);
  EXPECT_EQ(image.pixel(0, 0), (Color{200, 30, 30, 128}));
}

TEST(RasterImage, PasteCopiesOrBlendsAndClips) {
  // The logo has opaque blue, a fully transparent blue at (1, 0), and half-transparent black at
  // (1, 1).
  Image logo(2, 2, PixelFormat::Rgba, Color{0, 0, 255, 255});
  logo.set_pixel(1, 0, Color{0, 0, 255, 0});
  logo.set_pixel(1, 1, Color{0, 0, 0, 128});

  Image page(3, 3, PixelFormat::Rgb, WHITE);
  // At x 2 only logo column 0 fits, so page (2, 1) gets the opaque blue of logo (0, 0).
  page.paste(logo, 2, 1, PasteMode::AlphaBlend);  // right column falls outside
  EXPECT_EQ(page.pixel(2, 1), (Color{0, 0, 255, 255}));
  EXPECT_EQ(page.pixel(1, 1), WHITE);

  page.paste(logo, 0, 0, PasteMode::AlphaBlend);
  EXPECT_EQ(page.pixel(1, 0), WHITE);
  // Half-alpha black over white blends to 127, the same rounding as paint_mask.
  EXPECT_EQ(page.pixel(1, 1), (Color{127, 127, 127, 255}));

  Image copied(2, 2, PixelFormat::Rgb, WHITE);
  // Copy ignores alpha: the transparent blue is written as opaque blue, and the half-alpha black
  // becomes black in this Rgb image.
  copied.paste(logo, 0, 0, PasteMode::Copy);
  EXPECT_EQ(copied.pixel(1, 0), (Color{0, 0, 255, 255}));
  EXPECT_EQ(copied.pixel(1, 1), BLACK);
  copied.set_pixel(1, 1, RED);

  Image rgba(2, 2, PixelFormat::Rgba, Color{0, 0, 0, 0});
  // At (-1, -1) only copied (1, 1), the red, lands inside, at (0, 0). The other three pixels keep
  // their transparent fill.
  rgba.paste(copied, -1, -1);
  EXPECT_EQ(rgba.pixel(0, 0), RED);
  EXPECT_EQ(rgba.pixel(1, 1), (Color{0, 0, 0, 0}));

  // The source is the target itself, shifted right by one. (1, 0) gets the red from (0, 0), and
  // (1, 1) gets the transparent pixel from (0, 1).
  rgba.paste(rgba, 1, 0);  // overlapping itself
  EXPECT_EQ(rgba.pixel(1, 0), RED);
  EXPECT_EQ(rgba.pixel(1, 1), (Color{0, 0, 0, 0}));
}

}  // namespace
}  // namespace ostrac::raster
