/*
 * Paints a tree of print blocks onto a raster page, using the same geometry that block_height in
 * layout_blocks.cpp measures. draw_stack walks a list top to bottom, handing each block to
 * draw_block and moving y down by that block's block_height, so drawing and measuring must agree
 * for every kind. draw_block dispatches on the block's variant type, and the containers (TwoCol,
 * Box, BgBlock) recurse into draw_stack with a shifted x and a narrower width. Images are never
 * decoded here; they come from the ImageCache filled by collect_images, keyed by block address, so
 * the cache must be built from this same tree.
 */
#include "app/printing/draw_blocks.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "app/printing/block_images.h"
#include "app/printing/raster_shapes.h"
#include "app/text_shaping.h"

namespace ostrac::printing {

namespace {

constexpr Rgb BLACK{0, 0, 0};
constexpr int LABEL_GAP = 8;
// The underline sits 6 px below the title's font size, measured from the top of the text.
constexpr int UNDERLINE_DROP = TITLE_SIZE + 6;
// The rule is drawn across the vertical middle of the RULE_HEIGHT its block takes.
constexpr int RULE_DROP = RULE_HEIGHT / 2;
constexpr int BULLET_DOT = 4;
// Bullet text starts 8 px to the right of the dot's right edge.
constexpr int BULLET_TEXT_OFFSET = BULLET_DOT + 8;
// The dot is centred on half the bullet text size below the block top.
constexpr int BULLET_CENTRE = BULLET_TEXT_SIZE / 2;

// Line, Kv, Cols3 and Cols4 all pick their size here, so a bold row is measured and drawn at the
// same size.
int text_size(bool bold) { return bold ? BOLD_SIZE : TEXT_SIZE; }

// Returns the text engine's result, which the LabeledLine case uses as the x offset for the value
// that follows the label.
int draw_text(raster::Image& page, int x, int y, std::string_view text, int size, bool bold, Rgb fill = BLACK) {
  return text_shaping::draw_text(page, x, y, text, size, {bold, shapes::to_color(fill)});
}

// The left edge of a text of `text_width` centred in [x, x + width), never left of x.
int centred_x(int x, int width, int text_width) { return x + std::max(0, (width - text_width) / 2); }

// Fitted to the block width and its kind's height limit, the same way block_height measures it.
void draw_image(raster::Image& page, const PrintBlock& row, int x, int y, int width, const ImageCache& cache) {
  // A block with no cached image gives a null pointer, so nothing is drawn and block_height counts
  // 0 for it.
  const std::optional<raster::Image> fitted = scaled_image(cached_image(cache, row), width, image_height_limit(row));
  // Alpha-blended, so transparent pixels leave the page or a band fill beneath them visible.
  if (fitted) page.paste(*fitted, x, y, raster::PasteMode::AlphaBlend);
}

}  // namespace

void draw_stack(raster::Image& page, const BlockList& rows, int x, int y, int width, const ImageCache& image_cache,
                Rgb theme_color) {
  // Each block is drawn at the width its height is measured at, so the next one starts exactly
  // where the measured height ends.
  for (const BlockPtr& row : rows) {
    draw_block(page, *row, x, y, width, image_cache, theme_color);
    y += block_height(*row, width, image_cache);
  }
}

void draw_block(raster::Image& page, const PrintBlock& row, int x, int y, int width, const ImageCache& image_cache,
                Rgb theme_color) {
  // The final static_assert makes a new variant alternative without a drawing branch fail to
  // compile.
  std::visit(
      [&](const auto& block) {
        using T = std::decay_t<decltype(block)>;
        if constexpr (std::is_same_v<T, blocks::Logo> || std::is_same_v<T, blocks::Signature>) {
          draw_image(page, row, x, y, width, image_cache);
        } else if constexpr (std::is_same_v<T, blocks::Rule>) {
          // The rule runs the full block width in the theme colour.
          shapes::draw_line(page, x, y + RULE_DROP, x + width, y + RULE_DROP, theme_color);
        } else if constexpr (std::is_same_v<T, blocks::Spacer>) {
          // Only its height.
        } else if constexpr (std::is_same_v<T, blocks::Line>) {
          const int size = text_size(block.bold);
          // Centring example: x=40, width=500 and text 100 wide give 40 + 200 = 240; text wider
          // than the block starts at x.
          const int tx =
              block.center ? centred_x(x, width, text_shaping::measure_text(block.text, size, block.bold)) : x;
          draw_text(page, tx, y, block.text, size, block.bold);
        } else if constexpr (std::is_same_v<T, blocks::LabeledLine>) {
          const int advance = draw_text(page, x, y, block.label, TEXT_SIZE, true);
          // The value is regular weight, starts 8 px after the bold label's returned offset, and
          // both are at TEXT_SIZE.
          draw_text(page, x + advance + LABEL_GAP, y, block.value, TEXT_SIZE, false);
        } else if constexpr (std::is_same_v<T, blocks::UTitle>) {
          const int title_width = text_shaping::measure_text(block.text, TITLE_SIZE, true);
          const int tx = centred_x(x, width, title_width);
          draw_text(page, tx, y, block.text, TITLE_SIZE, true, theme_color);
          // The underline starts at the centred x and spans exactly the measured title width.
          shapes::draw_line(page, tx, y + UNDERLINE_DROP, tx + title_width, y + UNDERLINE_DROP, theme_color);
        } else if constexpr (std::is_same_v<T, blocks::HeaderName>) {
          draw_text(page, x, y, block.text, HEADER_SIZE, true, theme_color);
        } else if constexpr (std::is_same_v<T, blocks::Kv>) {
          // A Kv without a fill is drawn black; the invoice gives the Due row DUE_COLOR.
          const Rgb fill = block.fill.value_or(BLACK);
          const int size = text_size(block.bold);
          const int value_width = text_shaping::measure_text(block.value, size, block.bold);
          draw_text(page, x, y, block.label, size, block.bold, fill);
          // The value is right-aligned, so its right edge meets x + width.
          draw_text(page, x + width - value_width, y, block.value, size, block.bold, fill);
        } else if constexpr (std::is_same_v<T, blocks::Bullet>) {
          const int centre = y + BULLET_CENTRE;
          // The dot is a 4 x 4 px ellipse centred on the bullet centre line.
          shapes::fill_ellipse(page, x, centre - 2, x + BULLET_DOT, centre + 2, BLACK);
          draw_text(page, x + BULLET_TEXT_OFFSET, y, block.text, BULLET_TEXT_SIZE, false);
        } else if constexpr (std::is_same_v<T, blocks::Cols3>) {
          const int size = text_size(block.bold);
          const int amount_width = text_shaping::measure_text(block.amount, size, block.bold);
          draw_text(page, x, y, block.sl, size, block.bold);
          // Particulars start at a fixed offset, and the amount is right-aligned to the block's
          // right edge.
          draw_text(page, x + COLS3_PARTICULAR_OFFSET, y, block.particular, size, block.bold);
          draw_text(page, x + width - amount_width, y, block.amount, size, block.bold);
        } else if constexpr (std::is_same_v<T, blocks::Cols4>) {
          const int size = text_size(block.bold);
          const int amount_width = text_shaping::measure_text(block.amount, size, block.bold);
          draw_text(page, x, y, block.date, size, block.bold);
          draw_text(page, x + PAYMENT_METHOD_OFFSET, y, block.method, size, block.bold);
          // The amount is right-aligned to PAYMENT_AMOUNT_RIGHT rather than to the block edge, and
          // the note comes after it.
          draw_text(page, x + PAYMENT_AMOUNT_RIGHT - amount_width, y, block.amount, size, block.bold);
          draw_text(page, x + PAYMENT_NOTE_OFFSET, y, block.note, size, block.bold);
        } else if constexpr (std::is_same_v<T, blocks::TwoCol>) {
          // The right column starts after the left width plus the gap and gets the rest of the
          // width; both start at the same y.
          const int right_x = x + block.left_width_px + block.gap_px;
          draw_stack(page, block.left_rows, x, y, block.left_width_px, image_cache, theme_color);
          draw_stack(page, block.right_rows, right_x, y, width - block.left_width_px - block.gap_px, image_cache,
                     theme_color);
        } else if constexpr (std::is_same_v<T, blocks::Box>) {
          // The height includes the padding on both sides; corners are inclusive, so x + width - 1
          // is the last pixel column.
          const int height = block_height(row, width, image_cache);
          shapes::frame_rect(page, x, y, x + width - 1, y + height - 1, theme_color);
          // The children are inset by padding_px on every side.
          draw_stack(page, block.inner_rows, x + block.padding_px, y + block.padding_px, width - 2 * block.padding_px,
                     image_cache, theme_color);
        } else if constexpr (std::is_same_v<T, blocks::BgBlock>) {
          const int height = block_height(row, width, image_cache);
          // The fill is painted before the children so their content lies on top of it; there is
          // no padding.
          shapes::fill_rect(page, x, y, x + width - 1, y + height - 1, block.fill);
          draw_stack(page, block.inner_rows, x, y, width, image_cache, theme_color);
        } else {
          static_assert(std::is_same_v<T, void>, "every block kind is drawn");
        }
      },
      row.content);
}

}  // namespace ostrac::printing
