#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/ui/tk/widget.h"

// The one look of every window, screen and dialog: palette, font family, named ttk styles.
namespace ostrac::styles {

inline constexpr const char* BRAND_GREEN = "#059669";
inline constexpr const char* BRAND_GREEN_DARK = "#047857";
inline constexpr const char* SLATE_900 = "#0f172a";
inline constexpr const char* SLATE_600 = "#475569";
inline constexpr const char* SLATE_50 = "#f8fafc";
inline constexpr const char* RED_600 = "#dc2626";
inline constexpr const char* AMBER_600 = "#d97706";

// The family of every font the interface sets. Installed by the setup script; where it is
// missing, fontconfig substitutes its nearest match.
inline constexpr const char* FONT_FAMILY = "Noto Sans";

// A font description: FONT_FAMILY at `size` points, bold when asked.
tk::Word font(int size, bool bold = false);

// Selects the theme "clam" and installs the named styles; once, before any screen is built.
void apply_theme(const tk::Widget& root);

// One list column: id, heading text, width in pixels (none keeps Tk's default), anchor.
struct ColumnSpec {
  std::string id;
  std::string heading;
  std::optional<int> width;
  std::string anchor;
};

// Gives each column's heading and cells the same anchor, with the heading text and width.
void setup_tree_columns(const tk::Treeview& tree, const std::vector<ColumnSpec>& specs);

}  // namespace ostrac::styles
