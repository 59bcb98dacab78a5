/*
 * Gives print blocks their kind names and their heights, and looks up their decoded images.
 * block_height dispatches on the variant: fixed heights for text kinds, the fitted image height
 * plus a margin for images, and child sums through stack_height for containers. draw_blocks.cpp
 * advances y by these same values, so a change here moves every later block on the page. Images
 * come from an ImageCache keyed by block address, so a lookup finds only blocks of the tree the
 * cache was filled from.
 */
#include "app/printing/layout_blocks.h"

#include <algorithm>
#include <type_traits>

#include "app/printing/block_images.h"

namespace ostrac::printing {

namespace {

// A type-dependent false, so the static_assert fires only when an unhandled alternative is
// instantiated.
template <class>
inline constexpr bool always_false = false;

// Where an image block ends up, its height is the fitted image plus this margin.
constexpr int IMAGE_BOTTOM_MARGIN = 12;

}  // namespace

std::string_view PrintBlock::kind() const {
  return std::visit(
      [](const auto& content) -> std::string_view {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, blocks::Line>) return "line";
        else if constexpr (std::is_same_v<T, blocks::Kv>) return "kv";
        else if constexpr (std::is_same_v<T, blocks::LabeledLine>) return "labeled_line";
        else if constexpr (std::is_same_v<T, blocks::Cols3>) return "cols3";
        else if constexpr (std::is_same_v<T, blocks::Cols4>) return "cols4";
        else if constexpr (std::is_same_v<T, blocks::Bullet>) return "bullet";
        else if constexpr (std::is_same_v<T, blocks::Rule>) return "rule";
        else if constexpr (std::is_same_v<T, blocks::Spacer>) return "spacer";
        else if constexpr (std::is_same_v<T, blocks::UTitle>) return "utitle";
        else if constexpr (std::is_same_v<T, blocks::HeaderName>) return "header_name";
        else if constexpr (std::is_same_v<T, blocks::Logo>) return "logo";
        else if constexpr (std::is_same_v<T, blocks::Signature>) return "signature";
        else if constexpr (std::is_same_v<T, blocks::TwoCol>) return "two_col";
        else if constexpr (std::is_same_v<T, blocks::Box>) return "box";
        else if constexpr (std::is_same_v<T, blocks::BgBlock>) return "bg_block";
        else static_assert(always_false<T>, "every block kind has a name");
      },
      content);
}

const raster::Image* cached_image(const ImageCache& cache, const PrintBlock& row) {
  const auto found = cache.find(&row);
  // No entry and an entry holding nothing, such as a failed decode, both give nullptr.
  if (found == cache.end() || !found->second) return nullptr;
  return &*found->second;
}

int stack_height(const BlockList& rows, int width, const ImageCache& image_cache) {
  int total = 0;
  // Sums the children's heights at one shared width; an empty list gives 0.
  for (const BlockPtr& row : rows) total += block_height(*row, width, image_cache);
  return total;
}

int block_height(const PrintBlock& row, int width, const ImageCache& image_cache) {
  return std::visit(
      [&](const auto& content) -> int {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, blocks::Logo> || std::is_same_v<T, blocks::Signature>) {
          const raster::Image* image = cached_image(image_cache, row);
          // A missing or empty image takes no space, the margin included.
          if (image == nullptr || image->empty()) return 0;
          // Example for a logo: a 400 x 200 image in a 130 px column with the 110 px limit scales
          // by 0.325 to 130 x 65, so the block is 65 + 12 = 77 px tall.
          return fitted_size(image->width(), image->height(), width, image_height_limit(row)).height +
                 IMAGE_BOTTOM_MARGIN;
        } else if constexpr (std::is_same_v<T, blocks::Rule>) {
          return RULE_HEIGHT;
        } else if constexpr (std::is_same_v<T, blocks::Spacer>) {
          return content.height_px;
        } else if constexpr (std::is_same_v<T, blocks::UTitle>) {
          return TITLE_HEIGHT;
        } else if constexpr (std::is_same_v<T, blocks::HeaderName>) {
          return HEADER_LINE_HEIGHT;
        } else if constexpr (std::is_same_v<T, blocks::Bullet>) {
          return BULLET_LINE_HEIGHT;
        } else if constexpr (std::is_same_v<T, blocks::TwoCol>) {
          // The right width is derived exactly as draw_block derives it, and the taller column
          // sets the height.
          const int right_width = width - content.left_width_px - content.gap_px;
          return std::max(stack_height(content.left_rows, content.left_width_px, image_cache),
                          stack_height(content.right_rows, right_width, image_cache));
        } else if constexpr (std::is_same_v<T, blocks::Box>) {
          // The children are measured inside both paddings, and the padding is added above and
          // below: 100 px of rows with 14 px padding give 128.
          return stack_height(content.inner_rows, width - 2 * content.padding_px, image_cache) +
                 2 * content.padding_px;
        } else if constexpr (std::is_same_v<T, blocks::BgBlock>) {
          return stack_height(content.inner_rows, width, image_cache);
        } else {
          // The remaining kinds (Line, Kv, LabeledLine, Cols3 and Cols4) each take one
          // LINE_HEIGHT.
          return LINE_HEIGHT;
        }
      },
      row.content);
}

}  // namespace ostrac::printing
