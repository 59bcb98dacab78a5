#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/printing/constants.h"
#include "app/printing/layout_blocks.h"
#include "app/raster/image.h"

namespace ostrac::printing {

// A text drawn on top of every page, (x, y) its top-left corner in page pixels.
struct OverlayText {
  int x = 0;
  int y = 0;
  std::string text;
};

struct RenderOptions {
  bool open_after = true;
  // Given: pages of this height, the blocks flowing over as many as they need.
  // Absent: one page exactly as tall as the blocks and the paddings.
  std::optional<int> page_height_px;
  // Without page_height_px: a document taller than this flows over as many pages as it needs,
  // each as tall as its own blocks; one no taller stays one page.
  std::optional<int> max_page_height_px;
  double resolution = PAGE_DPI;
  Rgb theme_color{0, 0, 0};
  // A letterhead drawn under every page instead of white, stretched to the page.
  std::optional<std::string> background_image_path;
  std::optional<int> top_padding;     // PADDING when absent
  std::optional<int> bottom_padding;  // PADDING when absent
  std::vector<OverlayText> overlay_texts;
};

// The page images of the document (RGB). Throws text_shaping::FontNotFoundError when a text
// needs a font and none is installed.
std::vector<raster::Image> render_pages(const BlockList& rows, int width_px, const RenderOptions& options);

// Writes the pages as one PDF, each page showing its image at `resolution` dpi. The file is
// written beside `out_path` under a temporary name and renamed over it only when complete.
// Throws std::runtime_error with the reason when it cannot be saved.
void save_pdf(const std::vector<raster::Image>& pages, double resolution, const std::filesystem::path& out_path);

// Renders, saves as documents/<safe name>.pdf (replacing an earlier file) and, when asked,
// opens it in the viewer. A missing font and a failed save come back as a failed result.
PrintResult render_pdf(const std::string& filename_base, int width_px, const BlockList& rows,
                       const RenderOptions& options = {});

// The data folder's documents/ folder, created when missing.
std::filesystem::path documents_dir();

// ASCII letters, digits, "_" and "-" only: every other run becomes one "_", underscores at the
// ends are dropped, and nothing left gives "document". No separator or ".." can survive.
std::string sanitize_filename(std::string_view name);

}  // namespace ostrac::printing
