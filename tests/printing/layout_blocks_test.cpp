/*
 * Pins down block_height, the measuring that layout relies on. Text blocks have fixed heights
 * whatever the width, and image blocks are measured from an ImageCache looked up by block pointer.
 * Containers add up or compare their children, each measured at the width handed down to it. The
 * helpers image_of and lines build blank RGBA images and runs of Line rows; the expected values
 * are traced by hand below.
 */
#include "app/printing/layout_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrac::printing {
namespace {

using namespace blocks;

raster::Image image_of(int width, int height) { return raster::Image(width, height, raster::PixelFormat::Rgba); }

BlockList lines(int count) {
  BlockList rows;
  for (int i = 0; i < count; ++i) rows.push_back(block(Line{"row " + std::to_string(i)}));
  return rows;
}

// Each text kind has one height regardless of content: the 500-character line neither wraps nor
// grows, and the same value comes back at widths 1140 and 10. A zero spacer measures 0.
TEST(LayoutBlocksTest, FixedHeightsOfTheTextKinds) {
  const ImageCache none;
  struct Case {
    BlockPtr row;
    int height;
  };
  const std::vector<Case> cases = {
      {block(Line{std::string(500, 'W'), true, true}), 34},
      {block(Kv{"Paid", "৳1,000.00", false, std::nullopt}), 34},
      {block(Kv{"Due", "৳5.00", true, DUE_COLOR}), 34},
      {block(LabeledLine{"Phone:", "017"}), 34},
      {block(Cols3{"01", "Freight", "৳10.00", false}), 34},
      {block(Cols4{"2026-01-05", "Cash", "৳1.00", "-", false}), 34},
      {block(Bullet{"Bank"}), 28},
      {block(Rule{}), 16},
      {block(Spacer{14}), 14},
      {block(Spacer{0}), 0},
      {block(UTitle{"Q & V BILL"}), 44},
      {block(HeaderName{"শপ"}), 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block_height(*c.row, 1140, none), c.height) << c.row->kind();
    EXPECT_EQ(block_height(*c.row, 10, none), c.height) << c.row->kind() << " does not depend on width";
  }
}

TEST(LayoutBlocksTest, ImageBlocksMeasureTheirFittedImagePlusTwelve) {
  const BlockPtr logo = block(Logo{"logo.png"});
  const BlockPtr small_logo = block(Logo{"small.png"});
  const BlockPtr signature = block(Signature{"sig.png"});
  const BlockPtr missing = block(Logo{"missing.png"});
  const BlockPtr unknown = block(Logo{std::nullopt});
  ImageCache cache;
  cache[logo.get()] = image_of(260, 130);
  cache[small_logo.get()] = image_of(100, 50);
  cache[signature.get()] = image_of(260, 130);
  cache[missing.get()] = std::nullopt;

  // Each image is scaled to fit and 12 is added: 260x130 at width 130 becomes 130x65, giving 77,
  // and the 100x50 image is not enlarged at 1140, giving 50 + 12 = 62. The signature also gives 77
  // at width 550, so its fit is not bounded by the width alone.
  EXPECT_EQ(block_height(*logo, 130, cache), 77);
  EXPECT_EQ(block_height(*small_logo, 1140, cache), 62);
  EXPECT_EQ(block_height(*signature, 550, cache), 77);
  // A cached nullopt, a Logo with no path and a block absent from the cache all measure 0.
  EXPECT_EQ(block_height(*missing, 1140, cache), 0);
  EXPECT_EQ(block_height(*unknown, 1140, cache), 0);
  // The cache is keyed by block identity, not by what a block holds.
  const BlockPtr same_fields = block(Logo{"logo.png"});
  EXPECT_EQ(block_height(*same_fields, 130, cache), 0);
}

TEST(LayoutBlocksTest, ContainersStackTheirChildren) {
  const ImageCache none;
  const BlockPtr table = block(Box{{block(Cols3{"SL", "Particulars", "Amount BDT.", true}), block(Rule{}),
                                    block(Cols3{"01", "a", "1", false}), block(Cols3{"02", "b", "2", false}),
                                    block(Cols3{"03", "c", "3", false}), block(Rule{}),
                                    block(Cols3{"", "Total Amount:", "6", true})},
                                   14});
  // Five Cols3 rows of 34 and two rules of 16 make 202, plus 14 of padding at top and bottom, for
  // 230. An empty box is its padding alone, 32, while an empty TwoCol or BgBlock is 0: BgBlock
  // adds nothing around its children.
  EXPECT_EQ(block_height(*table, 1140, none), 230);
  EXPECT_EQ(block_height(*block(Box{{}, 16}), 1140, none), 32);
  EXPECT_EQ(block_height(*block(TwoCol{{}, {}, 130, 20}), 1140, none), 0);
  EXPECT_EQ(block_height(*block(BgBlock{{}, Rgb{235, 235, 235}}), 1140, none), 0);
  // Two bullets of 28 give 56 even at width 3.
  EXPECT_EQ(block_height(*block(BgBlock{{block(Bullet{"a"}), block(Bullet{"b"})}, Rgb{1, 2, 3}}), 3, none), 56);

  const BlockPtr nested =
      block(Box{{block(TwoCol{{block(Box{{block(Line{"x"})}, 10})}, {}, 200, 0})}, 14});
  // The inner box is 34 + 2 * 10 = 54. The TwoCol with zero gap is as tall as its taller stack,
  // 54, and the outer box adds 28, giving 82.
  EXPECT_EQ(block_height(*nested, 1140, none), 82);
}

TEST(LayoutBlocksTest, TwoColumnsGiveEachStackItsOwnWidth) {
  const BlockPtr logo = block(Logo{"logo.png"});
  BlockList right = lines(4);
  right.insert(right.begin(), block(HeaderName{"Shop"}));
  const BlockPtr header = block(TwoCol{{logo}, right, 130, 20});
  ImageCache cache;
  cache[logo.get()] = image_of(260, 130);
  // The left logo fitted to 130 measures 77, and the right stack is HeaderName 42 plus four lines
  // of 34, giving 178; the taller stack sets the height.
  EXPECT_EQ(block_height(*header, 1140, cache), 178);

  // The right stack is measured at 1140 - 130 - 20 = 990: a wide logo there shows it.
  const BlockPtr wide = block(Logo{"wide.png"});
  cache[wide.get()] = image_of(1980, 200);
  // The 1980x200 image fitted into 990 halves to 100 high; fitted into the left width of 495 it
  // quarters to 50.
  EXPECT_EQ(block_height(*block(TwoCol{{}, {wide}, 130, 20}), 1140, cache), 100 + 12);
  // The left stack gets the left width; the gap adds width, never height.
  EXPECT_EQ(block_height(*block(TwoCol{{wide}, {}, 495, 0}), 1140, cache), 50 + 12);
}

TEST(LayoutBlocksTest, KindNamesTheBlock) {
  const std::vector<std::pair<BlockPtr, std::string>> cases = {
      {block(Line{}), "line"},           {block(Kv{}), "kv"},
      {block(LabeledLine{}), "labeled_line"}, {block(Cols3{}), "cols3"},
      {block(Cols4{}), "cols4"},         {block(Bullet{}), "bullet"},
      {block(Rule{}), "rule"},           {block(Spacer{}), "spacer"},
      {block(UTitle{}), "utitle"},       {block(HeaderName{}), "header_name"},
      {block(Logo{}), "logo"},           {block(Signature{}), "signature"},
      {block(TwoCol{}), "two_col"},      {block(Box{}), "box"},
      {block(BgBlock{}), "bg_block"},
  };
  // kind is the block type in snake case, the text the tests above print in their failure
  // messages.
  for (const auto& [row, kind] : cases) EXPECT_EQ(row->kind(), kind);
}

}  // namespace
}  // namespace ostrac::printing
