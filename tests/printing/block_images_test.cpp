/*
 * Tests the image side of blocks: fitting sizes, scaling copies, bicubic resizing with
 * transparency, decoding PNG files, and collecting decoded images for a block tree into a cache
 * keyed by block pointer. fitted_size decides a target size and scaled_image applies it to a
 * cached image without changing that image. collect_images fills the cache that block_height
 * reads.
 */
#include "app/printing/block_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/printing/block_fixtures.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::printing {
namespace {

using namespace blocks;
using ostrac::testing::TempDir;

TEST(BlockImagesTest, FittingNeverEnlargesAndTruncates) {
  struct Case {
    int width, height, max_width, max_height;
    ImageSize expected;
  };
  // The scale is the smaller ratio, results are truncated and never fall below 1. For example, 600
  // × 300 into 130 × 110 gives 130 × 65, and 2000 × 100 into 550 × 65 gives 100 × 550 / 2000 =
  // 27.5, truncated to 27. 1000 × 3 gives 0.39, raised to 1. Images that already fit keep their
  // size, and a zero or negative width limit gives 1 × 1.
  const std::vector<Case> cases = {
      {600, 300, 130, 110, {130, 65}},   {1000, 1000, 130, 110, {110, 110}},
      {80, 40, 130, 110, {80, 40}},      {1000, 3, 130, 110, {130, 1}},
      {3, 1000, 130, 110, {1, 110}},     {400, 200, 550, 65, {130, 65}},
      {400, 200, 1140, 65, {130, 65}},   {2000, 100, 550, 65, {550, 27}},
      {4105, 100, 130, 110, {129, 3}},   {260, 130, 0, 110, {1, 1}},
      {260, 130, -20, 110, {1, 1}},      {1, 1, 130, 110, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted_size(c.width, c.height, c.max_width, c.max_height), c.expected)
        << c.width << "x" << c.height << " into " << c.max_width << "x" << c.max_height;
  }
}

TEST(BlockImagesTest, ScaledImageIsANewImageOfTheFittedSize) {
  // A null source gives no image rather than an error.
  EXPECT_FALSE(scaled_image(nullptr, 130, 110).has_value());

  raster::Image source(80, 40, raster::PixelFormat::Rgba, {10, 20, 30, 255});
  // The half-transparent pixel shows that the copy keeps exact RGBA values.
  source.set_pixel(5, 5, {200, 0, 0, 128});
  const auto same = scaled_image(&source, 130, 110);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->width(), 80);
  EXPECT_EQ(same->height(), 40);
  EXPECT_EQ(same->pixel(5, 5), (raster::Color{200, 0, 0, 128})) << "a fitting image is an unchanged copy";

  // With only 40 px allowed, the ratio 40 / 80 halves both sides.
  const auto half = scaled_image(&source, 40, 110);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->width(), 40);
  EXPECT_EQ(half->height(), 20);
  EXPECT_EQ(source.width(), 80) << "the cached image is left as it was";
}

TEST(BlockImagesTest, TransparentPixelsLendNoColourWhenResizing) {
  // Left half opaque red, right half fully transparent but storing green.
  raster::Image source(40, 20, raster::PixelFormat::Rgba, {0, 255, 0, 0});
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) source.set_pixel(x, y, {255, 0, 0, 255});
  }
  // Both sides are halved, and row 5 lies in the middle of the result.
  const raster::Image half = resize_bicubic(source, 20, 10);
  for (int x = 0; x < 20; ++x) {
    const raster::Color c = half.pixel(x, 5);
    if (c.a > 0) {
      // Only visible pixels are checked, since fully transparent ones may hold any colour.
      EXPECT_LE(c.g, 2) << "green from transparent pixels bled in at x=" << x;
    }
  }
  // x = 2 lies well inside the red half and x = 17 well inside the transparent half, so alpha
  // there keeps its extremes.
  EXPECT_EQ(half.pixel(2, 5).a, 255);
  EXPECT_EQ(half.pixel(17, 5).a, 0);
}

TEST(BlockImagesTest, DecodesPngsAndRefusesEverythingElseQuietly) {
  TempDir dir;
  const auto png = ostrac::testing::write_png(
      dir.path() / "logo.png", raster::Image(30, 12, raster::PixelFormat::Rgb, {1, 2, 3, 255}));
  // A plain RGB PNG comes back as RGBA with full alpha.
  const auto decoded = decode_image_file(png.string());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->format(), raster::PixelFormat::Rgba);
  EXPECT_EQ(decoded->width(), 30);
  EXPECT_EQ(decoded->pixel(29, 11), (raster::Color{1, 2, 3, 255})) << "no transparency becomes opaque";

  // A PNG header that claims 60000 x 60000 pixels, with no image data behind it.
  const std::string huge_header(
      "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0\0\0\0\0", 33);
  // Each of these gives no image: an empty path, a missing file, a directory, text under a .png
  // name, a truncated file and the oversized header. The byte strings are built with explicit
  // lengths because they contain NUL characters.
  std::vector<std::string> refused = {
      "",
      (dir.path() / "missing.png").string(),
      dir.path().string(),
      ostrac::testing::write_text_file(dir.path() / "notes.png", "not an image at all\n").string(),
      ostrac::testing::write_text_file(dir.path() / "cut.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)).string(),
      ostrac::testing::write_text_file(dir.path() / "huge.png", huge_header).string(),
  };
  for (const std::string& path : refused) EXPECT_FALSE(decode_image_file(path).has_value()) << path;
}

TEST(BlockImagesTest, CollectImagesVisitsEveryImageBlockOnce) {
  TempDir dir;
  const auto png = ostrac::testing::write_png(dir.path() / "logo.png",
                                              raster::Image(260, 130, raster::PixelFormat::Rgba));
  const BlockPtr logo = block(Logo{png.string()});
  const BlockPtr signature = block(Signature{png.string()});
  const BlockPtr no_path = block(Logo{std::string()});
  const BlockPtr folder = block(Signature{dir.path().string()});
  // Image blocks sit at several depths: directly in a TwoCol column, and under a Box and a BgBlock
  // inside one.
  const BlockList rows = {
      block(Line{"text"}),
      block(TwoCol{{logo}, {block(HeaderName{"Shop"})}, 130, 20}),
      block(TwoCol{{block(Line{"Thanking You"}), signature},
                   {block(Box{{block(BgBlock{{no_path, folder}, Rgb{255, 255, 255}})}, 16})},
                   550,
                   30}),
  };
  ImageCache cache;
  collect_images(rows, cache);
  // There are four entries because every image block gets one, including the empty path and the
  // directory, which are stored as empty results.
  EXPECT_EQ(cache.size(), 4u);
  ASSERT_TRUE(cache.at(logo.get()));
  ASSERT_TRUE(cache.at(signature.get()));
  // Logo and signature name the same file, but each block is decoded separately, so their images
  // are different objects.
  EXPECT_NE(&*cache.at(logo.get()), &*cache.at(signature.get())) << "one decode per block";
  EXPECT_FALSE(cache.at(no_path.get()));
  EXPECT_FALSE(cache.at(folder.get()));
  // In the 130 px column the 260 × 130 image fits as 130 × 65, and the block height of 77 is 12 px
  // more than that.
  EXPECT_EQ(block_height(*logo, 130, cache), 77);
  EXPECT_EQ(block_height(*signature, 550, cache), 77);

  ImageCache report_cache;
  // A tree with no image blocks leaves the cache empty.
  collect_images({block(Line{"a"}), block(Kv{"b", "c", false, std::nullopt}), block(Rule{})}, report_cache);
  EXPECT_TRUE(report_cache.empty());
}

}  // namespace
}  // namespace ostrac::printing
