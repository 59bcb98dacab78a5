#pragma once

#include "app/printing/constants.h"
#include "app/printing/layout_blocks.h"
#include "app/raster/image.h"

namespace ostrac::printing {

// Paints one block with its top-left corner at (x, y), `width` wide, onto the page; containers
// stack their children by block_height. Errors of the text engine (no usable font) pass through.
void draw_block(raster::Image& page, const PrintBlock& row, int x, int y, int width, const ImageCache& image_cache,
                Rgb theme_color = Rgb{0, 0, 0});

// Draws `rows` one below the other from (x, y), each `width` wide.
void draw_stack(raster::Image& page, const BlockList& rows, int x, int y, int width, const ImageCache& image_cache,
                Rgb theme_color);

}  // namespace ostrac::printing
