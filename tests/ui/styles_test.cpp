/*
 * Checks the look that styles::apply_theme installs by querying Tk's ttk style database, and
 * checks the tree column helper. Each test gets a new interpreter and root with the theme applied.
 * lookup returns one option as text, optionally for a state, and lookup_list returns it split into
 * a Tcl list, which is used for font specifications.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"

namespace ostrac {
namespace {

class StylesTest : public ::testing::Test {
 protected:
  StylesTest() { styles::apply_theme(main); }

  // With a state, ttk returns that state's mapped value and falls back to the plain configured
  // value; an empty state gives the normal look.
  std::string lookup(const std::string& style, const std::string& option, const std::string& state = "") {
    return interp.call({"ttk::style", "lookup", style, option, state}).str();
  }
  std::vector<std::string> lookup_list(const std::string& style, const std::string& option) {
    return interp.call({"ttk::style", "lookup", style, option}).strings();
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
};

// Brand buttons keep the same green when active and darken only when pressed, including "active
// pressed".
TEST_F(StylesTest, ThemeAndNamedStyles) {
  EXPECT_EQ(interp.call({"ttk::style", "theme", "use"}).str(), "clam");
  EXPECT_EQ(main.cget("-background").str(), "white");

  struct Case {
    std::string style;
    std::string option;
    std::string state;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {".", "-background", "", "white"},
      {"TFrame", "-background", "", "white"},
      {"Header.TFrame", "-background", "", "#0f172a"},
      {"Sidebar.TFrame", "-background", "", "#f8fafc"},
      {"TLabel", "-background", "", "white"},
      {"TLabel", "-foreground", "", "#0f172a"},
      {"Muted.TLabel", "-background", "", "white"},
      {"Muted.TLabel", "-foreground", "", "#475569"},
      {"Header.TLabel", "-background", "", "#0f172a"},
      {"Header.TLabel", "-foreground", "", "white"},
      {"Brand.TButton", "-padding", "", "8"},
      {"TButton", "-padding", "", "6"},
      {"Brand.TButton", "-background", "", "#059669"},
      {"Brand.TButton", "-background", "active", "#059669"},
      {"Brand.TButton", "-background", "pressed", "#047857"},
      {"Brand.TButton", "-background", "active pressed", "#047857"},
      {"Brand.TButton", "-foreground", "", "white"},
      {"Brand.TButton", "-foreground", "pressed", "white"},
      {"Treeview", "-rowheight", "", "28"},
      {"TNotebook.Tab", "-padding", "", "16 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style + " " + c.option + " [" + c.state + "]");
    EXPECT_EQ(lookup(c.style, c.option, c.state), c.expected);
  }
  // A disabled brand button has no colours of its own: the theme's disabled button look.
  EXPECT_EQ(lookup("Brand.TButton", "-background", "disabled"), lookup("TButton", "-background", "disabled"));
  EXPECT_EQ(lookup("Brand.TButton", "-foreground", "disabled"), lookup("TButton", "-foreground", "disabled"));
  // Guards against a disabled brand button that still shows brand green.
  EXPECT_NE(lookup("Brand.TButton", "-background", "disabled"), "#059669");
}

// Fonts are compared as lists of family, size and an optional "bold".
TEST_F(StylesTest, FontsKeepSizesAndWeightsInAnInstalledFamily) {
  const std::vector<std::string> base{styles::FONT_FAMILY, "10"};
  const std::vector<std::string> bold10{styles::FONT_FAMILY, "10", "bold"};
  EXPECT_EQ(lookup_list(".", "-font"), base);
  EXPECT_EQ(lookup_list("Treeview", "-font"), base);
  EXPECT_EQ(lookup_list("Treeview.Heading", "-font"), bold10);
  EXPECT_EQ(lookup_list("Brand.TButton", "-font"), bold10);
  EXPECT_EQ(lookup_list("TNotebook.Tab", "-font"), bold10);
  EXPECT_EQ(lookup_list("Header.TLabel", "-font"), (std::vector<std::string>{styles::FONT_FAMILY, "12", "bold"}));

  // The family is really there, so fontconfig does not have to stand in for it.
  EXPECT_EQ(interp.call({"font", "actual", styles::font(10), "-family"}).str(), styles::FONT_FAMILY);
  // font actual confirms the bold weight and the 18-point size that Tk really resolved.
  EXPECT_EQ(interp.call({"font", "actual", styles::font(18, true), "-weight"}).str(), "bold");
  EXPECT_EQ(interp.call({"font", "actual", styles::font(18, true), "-size"}).str(), "18");
}

// A width of nullopt leaves the column at the width it had when created, which is captured before
// the call.
TEST_F(StylesTest, TreeColumnsShareOneAnchor) {
  const tk::Treeview tree = tk::Treeview::create(main, {"date", "note", "amount"}, {{"-show", "headings"}});
  const std::string default_width = tree.column_option("note", "-width").str();
  styles::setup_tree_columns(tree, {{"date", "Date", 110, "w"}, {"note", "Note", std::nullopt, "w"},
                                    {"amount", "Amount", 120, "e"}});
  struct Expected {
    const char* id;
    const char* heading;
    std::string width;
    const char* anchor;
  };
  for (const Expected& e : std::vector<Expected>{{"date", "Date", "110", "w"},
                                                 {"note", "Note", default_width, "w"},
                                                 {"amount", "Amount", "120", "e"}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(tree.heading_option(e.id, "-text").str(), e.heading);
    EXPECT_EQ(tree.heading_option(e.id, "-anchor").str(), e.anchor);
    EXPECT_EQ(tree.column_option(e.id, "-anchor").str(), e.anchor);
    EXPECT_EQ(tree.column_option(e.id, "-width").str(), e.width);
  }
  // An unknown column id surfaces as a TclError from the helper.
  EXPECT_THROW(styles::setup_tree_columns(tree, {{"missing", "X", std::nullopt, "w"}}), tk::TclError);
}

}  // namespace
}  // namespace ostrac
