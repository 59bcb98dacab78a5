/*
 * Turns a block list into RGB page images and saves them as a PDF in the app's documents folder.
 * PageRenderer decodes every logo and signature into its image cache before measuring anything,
 * because block_height reads that cache. render then either paginates into fixed-height pages or
 * makes one page as tall as the content, paginating only when that would exceed the height cap.
 * render_pdf chains render_pages, a sanitized file name, save_pdf and the optional viewer launch
 * into one PrintResult.
 */
#include "app/printing/pdf_render.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "app/config.h"
#include "app/utils/files.h"
#include "app/platform/shell_open.h"
#include "app/printing/block_images.h"
#include "app/printing/draw_blocks.h"
#include "app/printing/pagination.h"
#include "app/printing/pdf_writer.h"
#include "app/text_shaping.h"

namespace ostrac::printing {

namespace {

namespace fs = std::filesystem;

// A letterhead as RGB: transparent areas are composited on white paper.
std::optional<raster::Image> load_background(const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  std::optional<raster::Image> decoded = decode_image_file(*path);
  if (!decoded) return std::nullopt;
  raster::Image paper(decoded->width(), decoded->height(), raster::PixelFormat::Rgb);
  paper.paste(*decoded, 0, 0, raster::PasteMode::AlphaBlend);
  return paper;
}

class PageRenderer {
 public:
  // options_ keeps a reference to the caller's options, so the renderer must not outlive them;
  // render_pages keeps both within one call.
  PageRenderer(const BlockList& rows, int width_px, const RenderOptions& options)
      : width_px_(width_px),
        content_width_(width_px - 2 * PADDING),
        top_pad_(options.top_padding.value_or(PADDING)),
        bottom_pad_(options.bottom_padding.value_or(PADDING)),
        options_(options) {
    // Images are decoded here, once, so every later block_height and draw_block call sees the same
    // cache.
    collect_images(rows, image_cache_);
    background_ = load_background(options.background_image_path);
  }

  std::vector<raster::Image> render(const BlockList& rows) {
    std::vector<raster::Image> pages;
    if (options_.page_height_px) {
      const int page_height = *options_.page_height_px;
      // Each page has the full fixed height, and its blocks fill at most that height minus both
      // paddings.
      for (const Page& page :
           paginate_rows(rows, content_width_, image_cache_, page_height - top_pad_ - bottom_pad_)) {
        pages.push_back(render_page(page, page_height));
      }
    } else {
      const int pads = top_pad_ + bottom_pad_;
      const int height = pads + stack_height(rows, content_width_, image_cache_);
      // For example, with paddings totalling 100 and blocks of 40000 under a cap of 30000, the
      // blocks are paginated at 29900 and each page gets 100 plus its own blocks' height.
      if (!options_.max_page_height_px || height <= *options_.max_page_height_px) {
        pages.push_back(render_page(rows, height));
      } else {
        for (const Page& page :
             paginate_rows(rows, content_width_, image_cache_, *options_.max_page_height_px - pads)) {
          pages.push_back(render_page(page, pads + stack_height(page, content_width_, image_cache_)));
        }
      }
    }
    return pages;
  }

 private:
  raster::Image blank_page(int height) {
    if (!background_) return raster::Image(width_px_, height, raster::PixelFormat::Rgb);
    // Every page of one height looks the same underneath, so the stretch is done once.
    if (!stretched_background_ || stretched_background_->height() != height) {
      stretched_background_ = resize_bicubic(*background_, width_px_, height);
    }
    // This returns a copy, so drawing on one page leaves the cached background untouched for the
    // next.
    return *stretched_background_;
  }

  raster::Image render_page(const Page& page_rows, int height) {
    // The page is at least one pixel tall because image_pages_pdf rejects a page with no pixels.
    raster::Image page = blank_page(std::max(1, height));
    int y = top_pad_;
    for (const BlockPtr& row : page_rows) {
      draw_block(page, *row, PADDING, y, content_width_, image_cache_, options_.theme_color);
      // Advancing by block_height, the same measure pagination used, keeps each drawn block where
      // its page's height was reckoned.
      y += block_height(*row, content_width_, image_cache_);
    }
    // Overlays are drawn last, on top of the blocks, at the same coordinates on every page.
    for (const OverlayText& overlay : options_.overlay_texts) {
      text_shaping::draw_text(page, overlay.x, overlay.y, overlay.text, TEXT_SIZE);
    }
    return page;
  }

  int width_px_;
  int content_width_;
  int top_pad_;
  int bottom_pad_;
  const RenderOptions& options_;
  ImageCache image_cache_;
  std::optional<raster::Image> background_;
  std::optional<raster::Image> stretched_background_;
};

}  // namespace

std::vector<raster::Image> render_pages(const BlockList& rows, int width_px, const RenderOptions& options) {
  PageRenderer renderer(rows, width_px, options);
  return renderer.render(rows);
}

void save_pdf(const std::vector<raster::Image>& pages, double resolution, const fs::path& out_path) {
  const std::string pdf = image_pages_pdf(pages, resolution);
  // If write_all throws, commit is never reached, so an earlier file at out_path is not replaced.
  files::TempFile temp = files::TempFile::beside(out_path);
  files::write_all(temp.fd(), pdf);
  temp.commit(out_path);
}

fs::path documents_dir() {
  fs::path dir = config::get_app_data_dir() / "documents";
  fs::create_directories(dir);
  return fs::absolute(dir);
}

std::string sanitize_filename(std::string_view name) {
  std::string safe;
  bool in_run = false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-';
    if (allowed) {
      safe.push_back(c);
      in_run = false;
    } else if (!in_run) {
      safe.push_back('_');
      in_run = true;
    }
  }
  // For example, "a/b..c" becomes "a_b_c" and "__x__" becomes "x"; a name made only of disallowed
  // characters or underscores gives "document".
  const auto first = safe.find_first_not_of('_');
  if (first == std::string::npos) return "document";
  const auto last = safe.find_last_not_of('_');
  return safe.substr(first, last - first + 1);
}

namespace {

// The saved name (stem + ".pdf") and its temporary sibling's ("." + name + ".XXXXXX") must
// both fit in one file name.
constexpr std::size_t MAX_PDF_STEM = NAME_MAX - 4 - 8;

std::string pdf_file_name(std::string_view base) {
  std::string stem = sanitize_filename(base);  // ASCII only, so bytes are characters
  // Truncating after sanitizing cuts only ASCII bytes, so no multibyte character is split.
  if (stem.size() > MAX_PDF_STEM) stem.resize(MAX_PDF_STEM);
  return stem + ".pdf";
}

}  // namespace

PrintResult render_pdf(const std::string& filename_base, int width_px, const BlockList& rows,
                       const RenderOptions& options) {
  std::vector<raster::Image> pages;
  try {
    pages = render_pages(rows, width_px, options);
  } catch (const text_shaping::FontNotFoundError& error) {
    return PrintResult{false, error.what(), std::nullopt};
  }

  fs::path out_path;
  try {
    out_path = documents_dir() / pdf_file_name(filename_base);
    save_pdf(pages, options.resolution, out_path);
  } catch (const std::exception& error) {
    return PrintResult{false, std::string("Failed to save PDF: ") + error.what(), std::nullopt};
  }
  pages.clear();

  if (options.open_after) platform::open_with_default_application(out_path);
  return PrintResult{true, std::nullopt, out_path.string()};
}

}  // namespace ostrac::printing
