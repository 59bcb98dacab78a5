/*
 * Checks paginate_rows and split_box_rows against a content area 1140 wide and 1654 high. Inputs
 * are built from Line rows of 34, Spacers of any height and Boxes of lines. A case table lists
 * each input with its expected pages as short descriptors. Further tests trace the fragment
 * heights, and show that splitting a Box yields new Box fragments holding the same inner objects
 * while leaving the input untouched. The last test probes the row limit of split_box_rows
 * directly.
 */
#include "app/printing/pagination.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace ostrac::printing {
namespace {

using namespace blocks;

constexpr int CONTENT_WIDTH = 1140;
constexpr int CONTENT_HEIGHT = 1654;

// A height of 34 makes Line rows, which measure 34; any other height makes Spacers of that height.
BlockList rows_of(int count, int height = 34) {
  BlockList rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(height == 34 ? block(Line{"row " + std::to_string(i)}) : block(Spacer{height}));
  }
  return rows;
}

BlockPtr box_of(int inner_count, int padding = 14) { return block(Box{rows_of(inner_count), padding}); }

// What one page looks like: the kind of each block, and for boxes how many inner blocks they hold.
std::vector<std::string> describe(const Page& page) {
  std::vector<std::string> out;
  for (const BlockPtr& row : page) {
    if (const auto* box = row->as<Box>()) {
      out.push_back("box" + std::to_string(box->inner_rows.size()));
    } else if (const auto* spacer = row->as<Spacer>()) {
      out.push_back("spacer" + std::to_string(spacer->height_px));
    } else {
      out.push_back(std::string(row->kind()));
    }
  }
  return out;
}

int page_height(const Page& page) {
  const ImageCache none;
  return stack_height(page, CONTENT_WIDTH, none);
}

struct PaginationCase {
  std::string name;
  BlockList rows;
  std::vector<std::vector<std::string>> pages;
};

std::vector<PaginationCase> pagination_cases() {
  std::vector<PaginationCase> cases;
  // Even an empty input yields one page, left empty.
  cases.push_back({"empty list", {}, {{}}});

  {
    BlockList rows = rows_of(1, 1654);
    cases.push_back({"exactly full", rows, {{"spacer1654"}}});
    rows.push_back(block(Line{"more"}));
    cases.push_back({"one more line", rows, {{"spacer1654"}, {"line"}}});
  }
  // A spacer taller than a page is placed whole on a page of its own, not cut.
  cases.push_back({"oversized spacer", {block(Spacer{2000}), block(Line{"after"})}, {{"spacer2000"}, {"line"}}});
  // The 200 px TwoCol does not fit in the 154 left under the 1500 spacer, so it moves to the next
  // page as one piece.
  cases.push_back({"two_col moves whole",
                   {block(Spacer{1500}), block(TwoCol{{block(Spacer{200})}, {}, 130, 20})},
                   {{"spacer1500"}, {"two_col"}}});
  // After the 1000 spacer, 654 px remain. Less the box's 2 * 14 padding that leaves 626, room for
  // 18 rows of 34 (612), and the other 22 rows follow on the next page.
  cases.push_back({"forty rows split at 1000",
                   {block(Spacer{1000}), box_of(40), block(Line{"next"})},
                   {{"spacer1000", "box18"}, {"box22", "line"}}});
  // The 20 px left is not above the 28 of padding, so the whole box moves on.
  cases.push_back({"no room for any row", {block(Spacer{1634}), box_of(40)}, {{"spacer1634"}, {"box40"}}});
  // The 54 px left is above the padding, so the box starts here and takes one row, even though 34
  // + 28 overruns the page by 8.
  cases.push_back({"first row forced in", {block(Spacer{1600}), box_of(40)}, {{"spacer1600", "box1"}, {"box39"}}});
  // An empty page holds (1654 - 28) / 34 = 47 rows, rounded down.
  cases.push_back({"sixty rows on an empty page", {box_of(60)}, {{"box47"}, {"box13"}}});
  // Six rows make 204 + 28 = 232, which fills the page exactly, so the box stays whole.
  cases.push_back({"box exactly the room left", {block(Spacer{1654 - 232}), box_of(6), block(Line{"x"})},
                   {{"spacer1422", "box6"}, {"line"}}});
  // An empty box that does not fit is not carried over: neither page holds it.
  cases.push_back({"empty box without room", {block(Spacer{1640}), block(Box{{}, 16}), block(Line{"x"})},
                   {{"spacer1640"}, {"line"}}});
  // Nothing of the box fits even an empty page (content height not above twice its padding):
  // it stands whole on a page of its own.
  cases.push_back({"box fits nowhere", {block(Line{"a"}), box_of(3, 900), block(Line{"b"})},
                   {{"line"}, {"box3"}, {"line"}}});
  return cases;
}

TEST(PaginationTest, PagesFollowTheDocument) {
  const ImageCache none;
  for (const PaginationCase& c : pagination_cases()) {
    const std::vector<Page> pages = paginate_rows(c.rows, CONTENT_WIDTH, none, CONTENT_HEIGHT);
    std::vector<std::vector<std::string>> got;
    for (const Page& page : pages) got.push_back(describe(page));
    EXPECT_EQ(got, c.pages) << c.name;
  }
}

TEST(PaginationTest, SplitFragmentsHaveTheExpectedHeights) {
  const ImageCache none;
  const std::vector<Page> forty = paginate_rows({block(Spacer{1000}), box_of(40)}, CONTENT_WIDTH, none, CONTENT_HEIGHT);
  ASSERT_EQ(forty.size(), 2u);
  // The first fragment holds 18 rows: 1000 + 18 * 34 + 28 = 1640. The second holds 22: 748 + 28 =
  // 776.
  EXPECT_EQ(page_height(forty[0]), 1000 + 640);
  EXPECT_EQ(page_height(forty[1]), 776);

  const std::vector<Page> squeezed =
      paginate_rows({block(Spacer{1600}), box_of(40)}, CONTENT_WIDTH, none, CONTENT_HEIGHT);
  EXPECT_EQ(page_height(squeezed[0]), 1662) << "the forced first row runs 8 px into the margin";

  const std::vector<Page> sixty = paginate_rows({box_of(60)}, CONTENT_WIDTH, none, CONTENT_HEIGHT);
  ASSERT_EQ(sixty.size(), 2u);
  // The first fragment holds 47 rows: 1598 + 28 = 1626. The 13 left make 442 + 28 = 470.
  EXPECT_EQ(page_height(sixty[0]), 1626);
  EXPECT_EQ(page_height(sixty[1]), 470);
}

TEST(PaginationTest, FragmentsShareTheInnerBlocksAndLeaveTheInputAlone) {
  const BlockPtr logo = block(Logo{"logo.png"});
  BlockList inner = rows_of(59);
  // The logo sits at index 50, so it falls in the second fragment after the first page's 47 lines;
  // its cached 100x20 image gives it its own height.
  inner.insert(inner.begin() + 50, logo);
  const BlockPtr box = block(Box{inner, 14});
  const BlockList rows = {box};
  ImageCache cache;
  cache[logo.get()] = raster::Image(100, 20, raster::PixelFormat::Rgba);

  const std::vector<Page> pages = paginate_rows(rows, CONTENT_WIDTH, cache, CONTENT_HEIGHT);
  // Pagination leaves the input list, the box and its 60 inner rows as they were.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], box);
  EXPECT_EQ(box->as<Box>()->inner_rows.size(), 60u);

  BlockList joined;
  for (const Page& page : pages) {
    ASSERT_EQ(page.size(), 1u);
    const auto* fragment = page[0]->as<Box>();
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->padding_px, 14);
    EXPECT_FALSE(fragment->inner_rows.empty());
    joined.insert(joined.end(), fragment->inner_rows.begin(), fragment->inner_rows.end());
  }
  EXPECT_EQ(joined, inner) << "every inner block once, in order, the same objects";
}

TEST(PaginationTest, SplitBoxRowsLimits) {
  const ImageCache none;
  const BlockList inner = rows_of(3);
  struct Case {
    int limit;
    std::size_t fitting;
  };
  // Rows measure 34 at width 1000. A limit of zero or less takes no rows, while any positive limit
  // takes the first row, even a limit of 1. Each later row joins only while the running total
  // stays within the limit, so 68 takes two rows and 102 takes three.
  for (const Case& c : std::vector<Case>{{0, 0}, {-5, 0}, {1, 1}, {67, 1}, {68, 2}, {101, 2}, {102, 3}, {5000, 3}}) {
    const auto [fitting, remaining] = split_box_rows(inner, 1000, none, c.limit);
    EXPECT_EQ(fitting.size(), c.fitting) << "limit " << c.limit;
    EXPECT_EQ(fitting.size() + remaining.size(), 3u);
  }
  // An empty list splits into two empty lists.
  const auto [fitting, remaining] = split_box_rows({}, 1000, none, 100);
  EXPECT_TRUE(fitting.empty());
  EXPECT_TRUE(remaining.empty());
}

}  // namespace
}  // namespace ostrac::printing
