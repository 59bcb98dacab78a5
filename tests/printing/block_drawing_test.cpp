/*
 * Draws single blocks and stacks onto a blank 1240 × 1754 RGB page and checks exact pixels: where
 * rules, frames, bands and bullet dots fall, which colours they take, and where texts land. The
 * fixture keeps one page and one image cache, and draw() passes a block, its position, width and
 * theme to draw_block. Tests that need a second page call draw_block directly with the same cache.
 * Text positions are checked by drawing the expected text with the text engine on another blank
 * page and requiring difference_box to find no differing pixel, so no test depends on glyph
 * shapes.
 */
#include "app/printing/draw_blocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/printing/raster_shapes.h"
#include "app/text_shaping.h"
#include "tests/printing/block_fixtures.h"

namespace ostrac::printing {
namespace {

using namespace blocks;
using raster::Color;

// The tests take every untouched pixel of a blank page to read back as this colour, which ink()
// and the WHITE checks rely on.
constexpr Color WHITE{255, 255, 255, 255};
constexpr Color BLACK{0, 0, 0, 255};
// THEME is what the block drawer is given; THEME_COLOR is the same colour as an opaque pixel, for
// comparing what the page holds.
constexpr Rgb THEME{20, 90, 160};
constexpr Color THEME_COLOR{20, 90, 160, 255};

raster::Image blank_page() { return raster::Image(1240, 1754, raster::PixelFormat::Rgb); }

// How many pixels of the rectangle (inclusive) are not white.
int ink(const raster::Image& page, int x0, int y0, int x1, int y1) {
  // Both bounds are inclusive, so (0, 100)..(1239, 107) covers 8 rows of 1240 pixels.
  int count = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) count += page.pixel(x, y) != WHITE;
  }
  return count;
}

class BlockDrawingTest : public ::testing::Test {
 protected:
  // The theme defaults to THEME, so only the colour tests pass their own.
  void draw(const BlockPtr& row, int x, int y, int width, Rgb theme = THEME) {
    draw_block(page, *row, x, y, width, cache, theme);
  }
  // gtest builds a new fixture for each test, so every test starts with a blank page and an empty
  // cache.
  raster::Image page = blank_page();
  ImageCache cache;
};

TEST_F(BlockDrawingTest, RuleIsOnePixelInTheThemeColourOneColumnPastTheBlock) {
  // A rule drawn at y = 100 lands on y + 8 = 108 and spans x through x + width = 1190 inclusive,
  // 1141 pixels, while the box frame below stops at x + width − 1.
  draw(block(Rule{}), 50, 100, 1140);
  for (int x = 50; x <= 1190; ++x) ASSERT_EQ(page.pixel(x, 108), THEME_COLOR) << x;
  EXPECT_EQ(page.pixel(49, 108), WHITE);
  EXPECT_EQ(page.pixel(1191, 108), WHITE);
  // Every other pixel from row 100 to row 115 is white, so the rule is exactly one row thick.
  EXPECT_EQ(ink(page, 0, 100, 1239, 107) + ink(page, 0, 109, 1239, 115), 0);
}

TEST_F(BlockDrawingTest, BoxFrameRunsAlongItsOutermostPixels) {
  // 202 px of inner blocks with padding 14: 230 px high.
  draw(block(Box{{block(Spacer{202})}, 14}), 50, 300, 1140);
  // Checks the four corners (right column 50 + 1140 − 1 = 1189, bottom row 300 + 230 − 1 = 529)
  // and points along each edge.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{50, 300}, {1189, 300}, {50, 529}, {1189, 529}, {600, 300},
                                                            {600, 529}, {50, 400}, {1189, 400}}) {
    EXPECT_EQ(page.pixel(x, y), THEME_COLOR) << x << "," << y;
  }
  EXPECT_EQ(ink(page, 51, 301, 1188, 528), 0) << "the frame is not filled";
  // Nothing right of the frame, below it, or in the ten rows above it.
  EXPECT_EQ(ink(page, 1190, 300, 1239, 529) + ink(page, 50, 530, 1189, 540) + ink(page, 0, 290, 1239, 299), 0);

  raster::Image empty_box = blank_page();
  // With no inner blocks the box is only twice its padding high: 2 × 16 = 32, so the bottom row is
  // 331.
  draw_block(empty_box, *block(Box{{}, 16}), 50, 300, 1140, cache, THEME);
  EXPECT_EQ(empty_box.pixel(50, 331), THEME_COLOR) << "32 px high";
  EXPECT_EQ(empty_box.pixel(600, 332), WHITE);
}

TEST_F(BlockDrawingTest, BandFillsItsRectangleAndStacksItsBullets) {
  const Rgb grey{235, 235, 235};
  // Two bullets of 28 px each make the band 56 px high, rows 400..455; width 1112 puts its right
  // column at 64 + 1111 = 1175.
  draw(block(BgBlock{{block(Bullet{"Dhaka Bank"}), block(Bullet{"A/C 123"})}, grey}), 64, 400, 1112);
  const Color band{235, 235, 235, 255};
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{64, 400}, {1175, 400}, {1175, 455}, {64, 455}}) {
    EXPECT_EQ(page.pixel(x, y), band) << x << "," << y;
  }
  EXPECT_EQ(page.pixel(1176, 400), WHITE);
  EXPECT_EQ(page.pixel(64, 456), WHITE);
  EXPECT_EQ(page.pixel(63, 420), WHITE);
  // The two dots: centred at y + 10 of each 28 px row, in black.
  EXPECT_EQ(page.pixel(66, 410), BLACK);
  EXPECT_EQ(page.pixel(66, 438), BLACK);
}

TEST_F(BlockDrawingTest, BulletDotIsBlackInsideItsFivePixelSquare) {
  // The theme is red here, which shows that the dot does not take the theme colour.
  draw(block(Bullet{""}), 64, 400, 1112, Rgb{200, 0, 0});
  // The centre (66, 410) is x + 2, y + 10, and the other four points are the middles of the
  // square's edges.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{66, 408}, {66, 412}, {64, 410}, {68, 410}, {66, 410}}) {
    EXPECT_EQ(page.pixel(x, y), BLACK) << x << "," << y;
  }
  // An empty text leaves no ink above, below or beside the dot.
  EXPECT_EQ(ink(page, 0, 380, 1239, 407) + ink(page, 0, 413, 1239, 440), 0);
  EXPECT_EQ(ink(page, 0, 408, 63, 412) + ink(page, 69, 408, 1239, 412), 0);
  EXPECT_EQ(ink(page, 64, 408, 68, 412), 21) << "a filled disc: the 5 x 5 square less its corners";
}

// Positions of texts are checked against the text engine drawing the same text where the
// block should put it.
TEST_F(BlockDrawingTest, TextsStandWhereTheirAlignmentPutsThem) {
  using text_shaping::draw_text;
  using text_shaping::measure_text;
  // Each case pairs a block and the place it is drawn with a function that draws the expected
  // picture on its own blank page.
  struct Case {
    std::string name;
    BlockPtr row;
    int x, y, width;
    std::function<void(raster::Image&)> expected;
  };
  // measure_text lets right-aligned expectations be computed from the same advance the engine
  // gives this non-ASCII amount.
  const std::string amount = "৳12,345.00";
  const std::vector<Case> cases = {
      {"kv value ends at the right edge", block(Kv{"Paid", amount, false, std::nullopt}), 64, 500, 1112,
       [&](raster::Image& img) {
         draw_text(img, 64, 500, "Paid", 24);
         // The value is right-aligned: it starts at x + width minus its measured width at size 24.
         // The third case shows there is no clamping: with width 40 the value starts at 340 minus
         // its width, left of x.
         draw_text(img, 64 + 1112 - measure_text(amount, 24), 500, amount, 24);
       }},
      {"bold kv in its own colour", block(Kv{"Due", amount, true, DUE_COLOR}), 50, 500, 1140,
       [&](raster::Image& img) {
         // Bold kv rows draw at size 26, with label and value both in the row's own colour.
         const text_shaping::DrawOptions red{true, Color{200, 30, 30, 255}};
         draw_text(img, 50, 500, "Due", 26, red);
         draw_text(img, 50 + 1140 - measure_text(amount, 26, true), 500, amount, 26, red);
       }},
      {"kv value wider than its block starts left of it", block(Kv{"", amount, false, std::nullopt}), 300, 500, 40,
       [&](raster::Image& img) { draw_text(img, 300 + 40 - measure_text(amount, 24), 500, amount, 24); }},
      {"cols3 columns", block(Cols3{"01", "Customs duty শুল্ক", amount, false}), 64, 500, 1112,
       [&](raster::Image& img) {
         // The second column starts at x + 85 = 149 and the amount ends at x + width = 1176.
         draw_text(img, 64, 500, "01", 24);
         draw_text(img, 149, 500, "Customs duty শুল্ক", 24);
         draw_text(img, 1176 - measure_text(amount, 24), 500, amount, 24);
       }},
      {"cols4 amount ends at the fixed column", block(Cols4{"2026-01-05", "bKash", amount, "-", false}), 64, 500, 700,
       [&](raster::Image& img) {
         // With x = 64 the method starts at 234 (x + 170), the amount ends at 524 (x + 460) rather
         // than at the block's right edge 764, and the note starts at 544 (x + 480).
         draw_text(img, 64, 500, "2026-01-05", 24);
         draw_text(img, 234, 500, "bKash", 24);
         draw_text(img, 524 - measure_text(amount, 24), 500, amount, 24);
         draw_text(img, 544, 500, "-", 24);
       }},
      {"centred line", block(Line{"Generated by someone", false, true}), 50, 500, 1140,
       [&](raster::Image& img) {
         // Centred text starts at x plus half the space left over, rounded down. In the next case
         // the text is wider than the block, so it is expected at x itself rather than at a
         // negative offset, and a bold line draws at size 26.
         draw_text(img, 50 + (1140 - measure_text("Generated by someone", 24)) / 2, 500, "Generated by someone", 24);
       }},
      {"centred line wider than its block starts at x", block(Line{std::string(120, 'W'), true, true}), 50, 500, 1140,
       [&](raster::Image& img) { draw_text(img, 50, 500, std::string(120, 'W'), 26, {true, BLACK}); }},
      {"labeled line value after the label's advance", block(LabeledLine{"Phone:", "01711"}), 50, 500, 1140,
       [&](raster::Image& img) {
         // draw_text returns the advance of the bold label; the value follows it after 8 px, at
         // regular weight.
         const int advance = draw_text(img, 50, 500, "Phone:", 24, {true, BLACK});
         draw_text(img, 50 + advance + 8, 500, "01711", 24);
       }},
      {"bullet text after the dot", block(Bullet{"Dhaka Bank"}), 64, 500, 1112,
       [&](raster::Image& img) {
         // The dot is a black ellipse filling (x, y + 8)..(x + 4, y + 12); the text starts 12 px
         // right of x at size 20.
         shapes::fill_ellipse(img, 64, 508, 68, 512, Rgb{0, 0, 0});
         draw_text(img, 76, 500, "Dhaka Bank", 20);
       }},
  };
  for (const Case& c : cases) {
    // Each case gets fresh pages, so no case's drawing can leak into another's comparison.
    raster::Image got = blank_page();
    draw_block(got, *c.row, c.x, c.y, c.width, cache, THEME);
    raster::Image expected = blank_page();
    c.expected(expected);
    // An empty box means every pixel matches the expected drawing.
    EXPECT_TRUE(ostrac::testing::difference_box(got, expected).empty()) << c.name;
  }
}

TEST_F(BlockDrawingTest, TitleIsCentredAndUnderlinedAcrossItsText) {
  const std::string title = "Q & V BILL BY SEA";
  // The title is bold at size 28, and tx centres its measured width in the 1140 px block.
  const int width = text_shaping::measure_text(title, 28, true);
  const int tx = 50 + (1140 - width) / 2;
  draw(block(UTitle{title}), 50, 200, 1140);
  // The underline sits at y + 34 = 234 and covers tx through tx + width inclusive, one pixel past
  // the measured width.
  for (int x = tx; x <= tx + width; ++x) ASSERT_EQ(page.pixel(x, 234), THEME_COLOR) << x;
  EXPECT_NE(page.pixel(tx - 1, 234), THEME_COLOR);
  EXPECT_NE(page.pixel(tx + width + 1, 234), THEME_COLOR);

  raster::Image expected = blank_page();
  // The expected picture is the title in the theme colour plus the underline, with nothing else on
  // the page.
  text_shaping::draw_text(expected, tx, 200, title, 28, {true, THEME_COLOR});
  for (int x = tx; x <= tx + width; ++x) expected.set_pixel(x, 234, THEME_COLOR);
  EXPECT_TRUE(ostrac::testing::difference_box(page, expected).empty());
}

// Only the company name, the title, rules and box frames take the accent colour; the due line
// takes its own red; every other text is black.
TEST_F(BlockDrawingTest, AccentColourOnlyWhereItBelongs) {
  const Rgb blue{0, 0, 255};
  // Rows stack from y = 0, and the trailing comments give each row's span, which the sums below
  // use as their bounds.
  const BlockList rows = {
      block(HeaderName{"Shop"}),                                                  // 0..42
      block(Rule{}),                                                              // 42..58
      block(UTitle{"Q & V BILL"}),                                                // 58..102
      block(Line{"Importer: রহিম", false, false}),                                // 102..136
      block(LabeledLine{"Address:", "Dhaka"}),                                    // 136..170
      block(Kv{"Paid", "৳1.00", false, std::nullopt}),                            // 170..204
      block(Kv{"Due", "৳1.00", true, DUE_COLOR}),                                 // 204..238
      block(Box{{block(Cols3{"01", "Freight", "৳1.00", true}),
                 block(BgBlock{{block(Cols4{"d", "m", "a", "n", false})}, Rgb{235, 235, 235}}),
                 block(Bullet{"Bank"})},
                14}),                                                             // 238..362
  };
  // The theme is pure blue, so accent pixels count as bluish, while black, grey and red ones do
  // not.
  draw_stack(page, rows, 50, 0, 1140, cache, blue);
  // Grey pixels have equal channels, so neither test counts them; one channel must beat both
  // others by more than 30 or 60.
  auto bluish = [](Color c) { return c.b > c.r + 30 && c.b > c.g + 30; };
  auto reddish = [](Color c) { return c.r > c.g + 60 && c.r > c.b + 60; };
  // Per-row counts over the first 400 rows, which cover every stacked row (the last ends at 362).
  std::vector<int> blue_per_row(400, 0);
  std::vector<int> red_per_row(400, 0);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 1240; ++x) {
      const Color c = page.pixel(x, y);
      blue_per_row[y] += bluish(c);
      red_per_row[y] += reddish(c);
    }
  }
  auto sum = [](const std::vector<int>& v, int from, int to) {
    int total = 0;
    for (int y = from; y < to; ++y) total += v[y];
    return total;
  };
  EXPECT_GT(sum(blue_per_row, 0, 42), 100) << "company name";
  // The rule row spans 42..58, so its line is at 42 + 8 = 50 and is 1141 px long.
  EXPECT_EQ(blue_per_row[50], 1141) << "rule";
  EXPECT_GT(sum(blue_per_row, 58, 102), 100) << "title";
  // The line, labeled and both kv rows fill 102..238, and none of them has blue.
  EXPECT_EQ(sum(blue_per_row, 102, 238), 0) << "black texts";
  EXPECT_EQ(sum(red_per_row, 0, 204) + sum(red_per_row, 238, 400), 0);
  EXPECT_GT(sum(red_per_row, 204, 238), 100) << "due line";
  // Inside the box only its frame is blue: its top and bottom rows and its two side columns.
  EXPECT_EQ(blue_per_row[238], 1140);
  EXPECT_EQ(blue_per_row[361], 1140);
  EXPECT_EQ(sum(blue_per_row, 239, 361), 2 * (361 - 239));
}

TEST_F(BlockDrawingTest, ImagesArePastedFittedAtTheBlockCornerOverThePage) {
  // Left half opaque red, right half fully transparent; fitted into the 130 px left column, the
  // image becomes 130 × 65.
  raster::Image logo_pixels(260, 130, raster::PixelFormat::Rgba, {200, 0, 0, 255});
  for (int y = 0; y < 130; ++y) {
    for (int x = 130; x < 260; ++x) logo_pixels.set_pixel(x, y, {0, 200, 0, 0});
  }
  const BlockPtr logo = block(Logo{"logo.png"});
  // Filling the cache under the logo block's pointer means no file is read.
  cache[logo.get()] = logo_pixels;
  // A dark line at x = 100 shows where the image replaces the page and where it leaves the page as
  // it was.
  for (int y = 0; y < 200; ++y) page.set_pixel(100, y, Color{1, 2, 3, 255});
  // The red half covers x 50..114 and the transparent half 115..179, rows 0..64.
  draw(block(TwoCol{{logo}, {block(HeaderName{""})}, 130, 20}), 50, 0, 1140);
  EXPECT_EQ(page.pixel(50, 0), (Color{200, 0, 0, 255}));
  EXPECT_EQ(page.pixel(113, 64), (Color{200, 0, 0, 255}));
  EXPECT_EQ(page.pixel(100, 30), (Color{200, 0, 0, 255})) << "opaque pixels replace the page";
  EXPECT_EQ(page.pixel(130, 30), WHITE) << "transparent pixels leave the page";
  EXPECT_EQ(page.pixel(100, 70), (Color{1, 2, 3, 255})) << "the image is 65 px high";
  EXPECT_EQ(page.pixel(50, 65), WHITE);

  raster::Image untouched = blank_page();
  raster::Image drawn = blank_page();
  // None of these draws anything: a spacer only takes height, this logo block has no cache entry,
  // and the signature has no path.
  for (const BlockPtr& row : {block(Spacer{40}), block(Logo{"none.png"}), block(Signature{std::nullopt})}) {
    draw_block(drawn, *row, 50, 100, 1140, cache, THEME);
  }
  EXPECT_TRUE(ostrac::testing::difference_box(drawn, untouched).empty());
}

TEST_F(BlockDrawingTest, ContainersPlaceTheirStacks) {
  // Two columns at (50, 1000), left 550 wide, gap 30: the right stack starts at x = 630.
  draw(block(TwoCol{{block(Spacer{100}), block(Rule{})}, {block(Rule{})}, 550, 30}), 50, 1000, 1140);
  // The left stack is 550 wide; the spacer of 100 puts its rule at 1100 + 8 = 1108, running
  // 50..600.
  EXPECT_EQ(page.pixel(50, 1108), THEME_COLOR);
  EXPECT_EQ(page.pixel(600, 1108), THEME_COLOR) << "left rule is 551 px long";
  EXPECT_EQ(page.pixel(601, 1108), WHITE);
  // The right stack is 1140 − 550 − 30 = 560 wide, so its rule at 1008 runs 630..1190.
  EXPECT_EQ(page.pixel(629, 1008), WHITE);
  EXPECT_EQ(page.pixel(630, 1008), THEME_COLOR);
  EXPECT_EQ(page.pixel(1190, 1008), THEME_COLOR);
  EXPECT_EQ(page.pixel(1191, 1008), WHITE);

  // A box indents its stack by the padding on every side.
  raster::Image boxed = blank_page();
  // The inner width is 1140 − 2 × 14 = 1112, so the rule runs 64..1176 at row 300 + 14 + 8 = 322.
  draw_block(boxed, *block(Box{{block(Rule{})}, 14}), 50, 300, 1140, cache, THEME);
  EXPECT_EQ(boxed.pixel(64, 322), THEME_COLOR);
  EXPECT_EQ(boxed.pixel(1176, 322), THEME_COLOR);
  EXPECT_EQ(boxed.pixel(63, 322), WHITE);
  EXPECT_EQ(boxed.pixel(1177, 322), WHITE);
  EXPECT_EQ(boxed.pixel(1189, 343), THEME_COLOR) << "16 + 28 = 44 px high";
}

}  // namespace
}  // namespace ostrac::printing
