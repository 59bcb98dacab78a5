#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/printing/constants.h"
#include "app/raster/image.h"

// The vocabulary in which both PDF documents are described: a tree of immutable blocks,
// stacked top to bottom. Blocks are shared by pointer, never copied, so the address of an
// image block identifies it in the image cache from layout to the last drawn page.
namespace ostrac::printing {

struct PrintBlock;
using BlockPtr = std::shared_ptr<const PrintBlock>;
using BlockList = std::vector<BlockPtr>;

namespace blocks {

struct Line {
  std::string text;
  bool bold = false;
  bool center = false;
};
// Label at the left, value right-aligned; both in `fill`, black when none.
struct Kv {
  std::string label;
  std::string value;
  bool bold = false;
  std::optional<Rgb> fill;
};
struct LabeledLine {
  std::string label;
  std::string value;
};
struct Cols3 {
  std::string sl;
  std::string particular;
  std::string amount;
  bool bold = false;
};
struct Cols4 {
  std::string date;
  std::string method;
  std::string amount;
  std::string note;
  bool bold = false;
};
struct Bullet {
  std::string text;
};
struct Rule {};
struct Spacer {
  int height_px = 0;
};
struct UTitle {
  std::string text;
};
struct HeaderName {
  std::string text;
};
struct Logo {
  std::optional<std::string> path;
};
struct Signature {
  std::optional<std::string> path;
};
struct TwoCol {
  BlockList left_rows;
  BlockList right_rows;
  int left_width_px = 0;
  int gap_px = 0;
};
struct Box {
  BlockList inner_rows;
  int padding_px = 0;
};
struct BgBlock {
  BlockList inner_rows;
  Rgb fill;
};

}  // namespace blocks

struct PrintBlock {
  using Content = std::variant<blocks::Line, blocks::Kv, blocks::LabeledLine, blocks::Cols3, blocks::Cols4,
                               blocks::Bullet, blocks::Rule, blocks::Spacer, blocks::UTitle, blocks::HeaderName,
                               blocks::Logo, blocks::Signature, blocks::TwoCol, blocks::Box, blocks::BgBlock>;
  Content content;

  // "line", "kv", "labeled_line", "cols3", "cols4", "bullet", "rule", "spacer", "utitle",
  // "header_name", "logo", "signature", "two_col", "box" or "bg_block".
  std::string_view kind() const;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&content);
  }
};

template <class Kind>
BlockPtr block(Kind content) {
  return std::make_shared<const PrintBlock>(PrintBlock{std::move(content)});
}

// Decoded logo and signature images (RGBA) by block identity; an empty entry is a block whose
// file was missing or did not decode. One cache per rendered document.
using ImageCache = std::unordered_map<const PrintBlock*, std::optional<raster::Image>>;

// The decoded image of an image block, or nullptr when it has none.
const raster::Image* cached_image(const ImageCache& cache, const PrintBlock& row);

// Height in pixels of `row` laid out `width` pixels wide. Text blocks are one line whatever
// their text; containers sum their children as the drawer stacks them.
int block_height(const PrintBlock& row, int width, const ImageCache& image_cache);
int stack_height(const BlockList& rows, int width, const ImageCache& image_cache);

}  // namespace ostrac::printing
