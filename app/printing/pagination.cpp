/*
 * Splits a stack of blocks into pages by summing block_height against a height limit.
 * paginate_rows walks the top-level list once. When a box overflows the room left on the page, it
 * asks split_box_rows for the inner blocks that fit and requeues the rest as a new box with the
 * same padding, to be measured again on the next page.
 */
#include "app/printing/pagination.h"

#include <cstddef>

namespace ostrac::printing {

std::pair<BlockList, BlockList> split_box_rows(const BlockList& inner_rows, int inner_width,
                                               const ImageCache& image_cache, int limit) {
  if (limit <= 0) return {BlockList{}, inner_rows};
  int used = 0;
  for (std::size_t i = 0; i < inner_rows.size(); ++i) {
    const int height = block_height(*inner_rows[i], inner_width, image_cache);
    // The i > 0 guard takes the first block even when it alone exceeds the limit. For example,
    // inner heights 40, 30 and 50 with limit 80 give fitting 40 and 30 (70 in all) and remaining
    // 50.
    if (i > 0 && used + height > limit) {
      return {BlockList(inner_rows.begin(), inner_rows.begin() + static_cast<std::ptrdiff_t>(i)),
              BlockList(inner_rows.begin() + static_cast<std::ptrdiff_t>(i), inner_rows.end())};
    }
    used += height;
  }
  return {inner_rows, BlockList{}};
}

std::vector<Page> paginate_rows(const BlockList& rows, int content_width, const ImageCache& image_cache,
                                int max_content_height) {
  std::vector<Page> pages;
  Page current;
  int current_height = 0;
  auto close_page = [&] {
    if (!current.empty()) pages.push_back(std::move(current));
    current = Page{};
    current_height = 0;
  };

  // This is a copy, so a box's leftover rows can replace its entry and be measured again at the
  // top of the next page.
  BlockList queue = rows;
  std::size_t position = 0;
  while (position < queue.size()) {
    const BlockPtr row = queue[position];
    const int height = block_height(*row, content_width, image_cache);
    const auto* box = row->as<blocks::Box>();
    const bool overflows = current_height + height > max_content_height;

    if (box != nullptr && overflows) {
      const int inner_width = content_width - 2 * box->padding_px;
      // This is the room left for inner rows after the box's top and bottom padding; zero or less
      // makes split_box_rows return no fitting rows.
      const int limit = max_content_height - current_height - 2 * box->padding_px;
      auto [fitting, remaining] = split_box_rows(box->inner_rows, inner_width, image_cache, limit);
      // Nothing of the box fits even an empty page: it goes there whole, like any oversized block.
      const bool cannot_split = fitting.empty() && !remaining.empty() && current.empty();
      if (!cannot_split) {
        if (!fitting.empty()) current.push_back(block(blocks::Box{std::move(fitting), box->padding_px}));
        close_page();
        if (remaining.empty()) {
          ++position;
        } else {
          queue[position] = block(blocks::Box{std::move(remaining), box->padding_px});
        }
        continue;
      }
    }

    // Only a non-empty page is closed first, so a block taller than a whole page still lands alone
    // on a fresh page and the loop moves past it.
    if (!current.empty() && overflows) close_page();
    current.push_back(row);
    current_height += height;
    ++position;
  }
  close_page();
  if (pages.empty()) pages.emplace_back();
  return pages;
}

}  // namespace ostrac::printing
