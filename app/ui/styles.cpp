#include "app/ui/styles.h"

namespace ostrac::styles {

tk::Word font(int size, bool bold) {
  if (bold) return tk::Word::list({FONT_FAMILY, size, "bold"});
  return tk::Word::list({FONT_FAMILY, size});
}

void apply_theme(const tk::Widget& root) {
  tk::Interpreter& interp = root.interp();
  interp.call({"ttk::style", "theme", "use", "clam"});
  root.configure({{"-background", "white"}});

  const auto style = [&](const char* name, const tk::Options& options) {
    interp.call({"ttk::style", "configure", name}, options);
  };
  style(".", {{"-font", font(10)}, {"-background", "white"}});
  style("TFrame", {{"-background", "white"}});
  style("Header.TFrame", {{"-background", SLATE_900}});
  style("Sidebar.TFrame", {{"-background", SLATE_50}});
  style("TLabel", {{"-background", "white"}, {"-foreground", SLATE_900}});
  style("Muted.TLabel", {{"-background", "white"}, {"-foreground", SLATE_600}});
  style("Header.TLabel", {{"-background", SLATE_900}, {"-foreground", "white"}, {"-font", font(12, true)}});
  style("Brand.TButton", {{"-font", font(10, true)}, {"-padding", 8}});
  // The first matching state wins, so "pressed" comes before "!disabled". ttk does not fall back
  // to the parent style's map for a state the map lacks, so the theme's disabled button colours
  // are copied in; otherwise a disabled brand button would show white with black text.
  const auto disabled_colour = [&](const char* option) {
    return interp.call({"ttk::style", "lookup", "TButton", option, "disabled"});
  };
  interp.call({"ttk::style", "map", "Brand.TButton"},
              {{"-background", tk::Word::list({"disabled", disabled_colour("-background"), "pressed",
                                               BRAND_GREEN_DARK, "!disabled", BRAND_GREEN})},
               {"-foreground", tk::Word::list({"disabled", disabled_colour("-foreground"), "!disabled", "white"})}});
  style("TButton", {{"-padding", 6}});
  style("Treeview", {{"-rowheight", 28}, {"-font", font(10)}});
  style("Treeview.Heading", {{"-font", font(10, true)}});
  style("TNotebook.Tab", {{"-font", font(10, true)}, {"-padding", tk::Word::list({16, 8})}});
}

void setup_tree_columns(const tk::Treeview& tree, const std::vector<ColumnSpec>& specs) {
  for (const ColumnSpec& column_spec : specs) {
    tree.heading(column_spec.id, {{"-text", column_spec.heading}, {"-anchor", column_spec.anchor}});
    tk::Options column{{"-anchor", column_spec.anchor}};
    if (column_spec.width) column.push_back({"-width", *column_spec.width});
    tree.column(column_spec.id, column);
  }
}

}  // namespace ostrac::styles
