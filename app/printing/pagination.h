#pragma once

#include <utility>
#include <vector>

#include "app/printing/layout_blocks.h"

namespace ostrac::printing {

using Page = BlockList;

// Cuts the top-level list into pages whose blocks fill at most max_content_height, breaking
// only between top-level blocks, except that a box which does not fit the room left is split
// between its inner blocks into bordered fragments. Never empty: no blocks give one empty page.
std::vector<Page> paginate_rows(const BlockList& rows, int content_width, const ImageCache& image_cache,
                                int max_content_height);

// (fitting, remaining): the leading inner blocks of a box that fill at most `limit`, and the
// rest. With limit > 0 the first block is always taken; with limit <= 0 none is.
std::pair<BlockList, BlockList> split_box_rows(const BlockList& inner_rows, int inner_width,
                                               const ImageCache& image_cache, int limit);

}  // namespace ostrac::printing
