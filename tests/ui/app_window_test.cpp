/*
 * Drives the main application window through its Tcl interpreter and checks its header layout, tab
 * pages, modal dialogs, icon loading and tab-change reloads. Each test builds a window with
 * open_window, which injects the fixture's recording dialogs and runs one update before any option
 * is read. Layout is read back from grid info and cget on widget paths. Config and customer rows
 * written by a test are seen by windows opened or tabs reloaded after that. The pure helpers
 * reload_on_tab_change and refresh_summary are checked as tables of cases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/ui/app_window.h"
#include "app/ui/styles.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;

class AppWindowTest : public testing::DataDirTest {
 protected:
  // Any dialogs set in the given options are replaced, so every window records its message boxes
  // in the fixture's RecordingDialogs.
  std::unique_ptr<AppWindow> open_window(AppWindowOptions options = {}) {
    options.dialogs = dialogs;
    auto window = std::make_unique<AppWindow>(std::move(options));
    // One update lets geometry and the initial page loads finish before the tests read sizes or
    // labels.
    window->interp().update();
    return window;
  }

  // Reads the widget's grid info as a Tcl dict and returns one key as text; for example, "-sticky"
  // on the header gives "ew".
  static std::string grid_option(const tk::Widget& widget, const char* key) {
    tk::Interpreter& interp = widget.interp();
    return interp.call({"dict", "get", interp.call({"grid", "info", widget.path()}), key}).str();
  }

  // Shared between the window and the test, so the test can inspect the recorded calls after the
  // window acts.
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
};

TEST_F(AppWindowTest, WindowAndHeader) {
  const auto window = open_window();
  tk::Interpreter& interp = window->interp();
  EXPECT_EQ(interp.call({"wm", "title", "."}).str(), "Palvane OSTRAC (Lorvex)");
  EXPECT_EQ(window->root().width(), 1150);
  EXPECT_EQ(window->root().height(), 720);
  // The minimum size comes back as a two-element list, width first.
  EXPECT_EQ(interp.call({"wm", "minsize", "."}).strings(), (std::vector<std::string>{"950", "620"}));
  EXPECT_EQ(interp.call({"ttk::style", "theme", "use"}).str(), "clam");

  const tk::Widget& shop = window->shop_name_label();
  EXPECT_EQ(shop.cget("-text").str(), "Palvane OSTRAC");
  EXPECT_EQ(shop.cget("-style").str(), "Header.TLabel");
  EXPECT_EQ(grid_option(shop, "-column"), "0");
  EXPECT_EQ(grid_option(shop, "-sticky"), "w");

  // The header frame is reached as the parent of the shop label, so the test does not depend on
  // that frame's path.
  const tk::Widget header(interp, interp.call({"winfo", "parent", shop.path()}).str());
  EXPECT_EQ(header.cget("-style").str(), "Header.TFrame");
  EXPECT_EQ(header.cget("-padding").str(), "16 10");
  EXPECT_EQ(grid_option(header, "-row"), "0");
  EXPECT_EQ(grid_option(header, "-sticky"), "ew");
  // Weight 1 makes column 1 take the extra width. The status frame in that column sticks to its
  // east edge, next to the buttons in columns 2 to 4.
  EXPECT_EQ(interp.call({"grid", "columnconfigure", header.path(), 1, "-weight"}).str(), "1");

  const tk::Widget& status = window->sync_status_label();
  EXPECT_EQ(status.cget("-textvariable").str(), window->sync_status_var().name());
  EXPECT_EQ(window->sync_status_var().text(), "");
  EXPECT_EQ(status.cget("-style").str(), "Header.TLabel");
  EXPECT_EQ(status.cget("-font").strings(), (std::vector<std::string>{styles::FONT_FAMILY, "9"}));
  const tk::Widget status_frame(interp, interp.call({"winfo", "parent", status.path()}).str());
  EXPECT_EQ(status_frame.cget("-style").str(), "Header.TFrame");
  EXPECT_EQ(grid_option(status_frame, "-column"), "1");
  EXPECT_EQ(grid_option(status_frame, "-sticky"), "e");
  EXPECT_EQ(grid_option(status_frame, "-padx"), "0 12");

  const tk::Widget& bar = window->sync_progress();
  // An empty manager means no geometry manager has placed the bar, so it is not shown.
  EXPECT_EQ(bar.manager(), "");  // hidden at start
  EXPECT_EQ(bar.cget("-mode").str(), "determinate");
  EXPECT_EQ(bar.cget("-length").str(), "100");
  EXPECT_EQ(bar.cget("-maximum").as_double(), 1.0);

  struct ButtonCase {
    const tk::Widget* button;
    const char* text;
    const char* column;
    const char* padx;
  };
  for (const ButtonCase& c : std::vector<ButtonCase>{{&window->printer_settings_button(), "Printer Settings", "2", "0 8"},
                                                     {&window->refresh_button(), "Refresh", "3", "0 8"},
                                                     {&window->sync_button(), "Sync Now", "4", "0"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.button->cget("-text").str(), c.text);
    // An empty -style means the theme's default button style.
    EXPECT_EQ(c.button->cget("-style").str(), "");  // the default button style
    EXPECT_EQ(c.button->cget("-state").str(), "normal");
    EXPECT_EQ(grid_option(*c.button, "-column"), c.column);
    EXPECT_EQ(grid_option(*c.button, "-padx"), c.padx);
  }
  EXPECT_FALSE(window->sync_in_progress());


  std::vector<std::string> tab_texts;
  // The tabs are read in notebook order, so the expected vector checks both the labels and their
  // order.
  for (const std::string& tab : window->notebook().tabs()) {
    tab_texts.push_back(window->notebook().call({"tab", tab, "-text"}).str());
  }
  EXPECT_EQ(tab_texts, (std::vector<std::string>{"Customer Files", "Dashboard", "Daily Expenses", "Services",
                                                 "Monthly Report", "Settings", "Backup"}));
  // The customer files page is the one selected at start.
  EXPECT_EQ(window->notebook().current(), window->page(Tab::customers).path());
  EXPECT_EQ(window->page(Tab::dashboard), window->dashboard_screen().widget());
  EXPECT_EQ(window->page(Tab::settings), window->settings_screen().widget());
}

TEST_F(AppWindowTest, PrinterSettingsOpensTheModalDialog) {
  const auto window = open_window();
  tk::Interpreter& interp = window->interp();
  // Finds dialogs by their class among the root's children rather than by a fixed path.
  const auto dialog_windows = [&] {
    std::vector<std::string> found;
    for (const std::string& child : interp.call({"winfo", "children", "."}).strings()) {
      if (interp.call({"winfo", "class", child}).str() == "Toplevel") found.push_back(child);
    }
    return found;
  };
  EXPECT_TRUE(dialog_windows().empty());
  // Invoking runs the button's command as a click would.
  window->printer_settings_button().call({"invoke"});
  const std::vector<std::string> opened = dialog_windows();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(interp.call({"wm", "title", opened[0]}).str(), "Printer Settings");
  EXPECT_EQ(interp.call({"wm", "transient", opened[0]}).str(), ".");
  // The grab is checked by pumping events until it is held, rather than once.
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == opened[0]; }));
  interp.call({"destroy", opened[0]});
  interp.update();
  // Destroying the dialog must release its grab.
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
  // The printer dialog is a real Toplevel, so nothing goes through the recorded message boxes.
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(AppWindowTest, WindowCannotShrinkBelowItsMinimum) {
  const auto window = open_window();
  // The requested 600x400 is below the minsize, so after the update the root reports 950x620.
  window->interp().call({"wm", "geometry", ".", "600x400"});
  window->interp().update();
  EXPECT_EQ(window->root().width(), 950);
  EXPECT_EQ(window->root().height(), 620);
}

TEST_F(AppWindowTest, ShopNameDefaultOnlyWhenTheKeyIsAbsent) {
  testing::TempDir tmp;
  const fs::path marker = tmp.path() / "ran";
  struct Case {
    const char* name;
    bool stored;
    std::optional<std::string> value;
    std::string shown;
  };
  // The default name appears only when the key is missing. Empty text and a stored null both show
  // an empty label. Other text, including Tcl brackets, is shown exactly as stored.
  const std::vector<Case> cases = {
      {"absent", false, std::nullopt, "Palvane OSTRAC"},
      {"empty text", true, std::string(), ""},
      {"stored null", true, std::nullopt, ""},
      {"Bengali", true, std::string("রহিম ট্রেডার্স"), "রহিম ট্রেডার্স"},
      {"script text", true, "[exec touch " + marker.string() + "]", "[exec touch " + marker.string() + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      // A nullopt value is written as a stored entry, which differs from deleting the key below.
      database::set_config("shop_name", c.value);
    } else {
      database::delete_config("shop_name");
    }
    const auto window = open_window();
    EXPECT_EQ(window->shop_name_label().cget("-text").str(), c.shown);
  }
  // The marker still being absent shows that the bracketed text was never evaluated as a Tcl
  // command.
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(AppWindowTest, IconRules) {
  struct Case {
    const char* name;
    bool ico;
    std::vector<int> missing_pngs;  // indexes into the four PNGs
    bool corrupt_first_png;
    bool photos_set;
  };
  const std::vector<Case> cases = {
      {"all present", true, {}, false, true},
      {"no .ico, all PNGs", false, {}, false, true},
      {"one PNG missing", true, {2}, false, false},
      {"last PNG missing", false, {3}, false, false},
      {"unreadable PNG", true, {}, true, false},
      {"nothing present", false, {0, 1, 2, 3}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir assets;
    AppWindowOptions options;
    options.icon_path = assets.path() / "icon.ico";
    // The .ico is copied only in some cases. The "no .ico, all PNGs" case still expects photos, so
    // the photos depend on the four PNGs alone.
    if (c.ico) fs::copy_file(config::icon_path(), options.icon_path);
    for (std::size_t i = 0; i < 4; ++i) {
      options.icon_png_paths[i] = assets.path() / config::icon_png_paths()[i].filename();
      // Copies each PNG unless its index is listed as missing, keeping the real file names.
      if (std::find(c.missing_pngs.begin(), c.missing_pngs.end(), static_cast<int>(i)) == c.missing_pngs.end()) {
        fs::copy_file(config::icon_png_paths()[i], options.icon_png_paths[i]);
      }
    }
    // Replaces the first PNG with text, so loading that image fails while the file still exists.
    if (c.corrupt_first_png) std::ofstream(options.icon_png_paths[0], std::ios::trunc) << "not a png";

    const auto window = open_window(options);
    tk::Interpreter& interp = window->interp();
    EXPECT_EQ(window->icon_images().has_value(), c.photos_set);
    const std::vector<std::string> images = interp.call({"image", "names"}).strings();
    if (c.photos_set) {
      // The expected order of the photos is 256, 48, 32 and 16 pixels wide.
      const std::vector<int> sizes{256, 48, 32, 16};
      for (std::size_t i = 0; i < 4; ++i) {
        const std::string& image = window->icon_images()->at(i);
        EXPECT_EQ(interp.call({"image", "width", image}).as_int(), sizes[i]);
      }
    } else {
      // After a failure, no photo loaded from this case's temp folder may remain, even if some
      // PNGs loaded before the failing one.
      for (const std::string& image : images) {
        if (interp.call({"image", "type", image}).str() != "photo") continue;
        const std::string file = interp.call({image, "cget", "-file"}).str();
        EXPECT_FALSE(file.starts_with(assets.path().string())) << "a partial icon set stayed loaded: " << file;
      }
    }
    EXPECT_TRUE(dialogs->calls().empty());  // no message either way
  }
}

TEST_F(AppWindowTest, TabReloadRules) {
  struct Case {
    Tab tab;
    bool customer_file_open;
    TabReload reload;
  };
  // The customers tab reloads its list only when no customer file is open. Dashboard, expenses and
  // settings always reload. The other tabs never do.
  const std::vector<Case> cases = {
      {Tab::customers, false, TabReload::customer_list}, {Tab::customers, true, TabReload::none},
      {Tab::dashboard, false, TabReload::dashboard},     {Tab::dashboard, true, TabReload::dashboard},
      {Tab::expenses, false, TabReload::expenses},       {Tab::expenses, true, TabReload::expenses},
      {Tab::services, false, TabReload::none},           {Tab::services, true, TabReload::none},
      {Tab::reports, false, TabReload::none},            {Tab::reports, true, TabReload::none},
      {Tab::settings, false, TabReload::settings},       {Tab::settings, true, TabReload::settings},
      {Tab::backup, false, TabReload::none},             {Tab::backup, true, TabReload::none},
  };
  for (const Case& c : cases) {
    // Labels the case by tab number and flag; a tab numbered 1 with a file open gives 3.
    SCOPED_TRACE(static_cast<int>(c.tab) * 2 + (c.customer_file_open ? 1 : 0));
    EXPECT_EQ(reload_on_tab_change(c.tab, c.customer_file_open), c.reload);
  }
}

TEST_F(AppWindowTest, SelectingTheDashboardReloadsItOtherTabsDoNot) {
  const auto window = open_window();
  tk::Interpreter& interp = window->interp();
  // Reads the text of the second child of the first dashboard card, the label that shows the
  // customer count.
  const auto customers_shown = [&] {
    const std::vector<tk::Widget> cards = window->dashboard_screen().grid_frame().children();
    return cards.at(0).children().at(1).cget("-text").str();
  };
  const auto select = [&](Tab tab) {
    window->notebook().select(window->page(tab));
    interp.update();
  };
  // Starts from an empty customer table, so the count is 0.
  EXPECT_EQ(customers_shown(), "0");

  customers::create_customer("CUS-001", "First");
  select(Tab::services);
  EXPECT_EQ(customers_shown(), "0");
  select(Tab::dashboard);
  EXPECT_EQ(customers_shown(), "1");

  customers::create_customer("CUS-002", "Second");
  select(Tab::dashboard);  // already current: no change of tab, no reload
  EXPECT_EQ(customers_shown(), "1");
  for (Tab other : {Tab::customers, Tab::expenses, Tab::reports, Tab::settings, Tab::backup}) {
    select(other);
    EXPECT_EQ(customers_shown(), "1");
  }
  select(Tab::dashboard);
  EXPECT_EQ(customers_shown(), "2");
  // The reload rebuilds the grid with the same six cards rather than adding more.
  EXPECT_EQ(window->dashboard_screen().grid_frame().children().size(), 6u);
}

TEST_F(AppWindowTest, SelectingSettingsReloadsIt) {
  const auto window = open_window();
  const auto company_shown = [&] {
    return window->settings_screen().profile_box().children().at(0).children().at(1).cget("-text").str();
  };
  // The dash is what the profile shows before any company name is stored.
  EXPECT_EQ(company_shown(), "—");
  database::set_config("shop_name", "Rahman Cargo");
  window->notebook().select(window->page(Tab::services));
  window->interp().update();
  EXPECT_EQ(company_shown(), "—");
  window->notebook().select(window->page(Tab::settings));
  window->interp().update();
  EXPECT_EQ(company_shown(), "Rahman Cargo");
}

TEST_F(AppWindowTest, AFailedDashboardReloadOnTabChangeShowsAnErrorBox) {
  const auto window = open_window();
  tk::Interpreter& interp = window->interp();
  window->notebook().select(window->page(Tab::services));
  interp.update();
  // Removing a table the dashboard reads makes the next dashboard reload fail.
  database::get_connection().execute("DROP TABLE expenses");
  ::testing::internal::CaptureStderr();
  window->notebook().select(window->page(Tab::dashboard));
  interp.update();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("no such table: expenses"));
  const std::vector<testing::DialogCall> boxes = dialogs->calls_of("error");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_THAT(boxes[0].message, ::testing::HasSubstr("no such table: expenses"));
  // The error box is the only dialog call, so the failure is reported once.
  EXPECT_EQ(dialogs->calls().size(), 1u);
}

TEST_F(AppWindowTest, RefreshSummaryTexts) {
  struct Case {
    int customers, invoices, expenses, payments;
    std::string text;
  };
  const std::string tail = " deleted on the web dashboard have been removed here too.";
  // Zero counts are left out. Singular and plural forms follow each count. Parts keep the order
  // customers, invoices, expenses, payments. All zeros give an empty text with no tail.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, ""},
      {2, 1, 0, 0, "2 customer files, 1 invoice" + tail},
      {0, 0, 1, 0, "1 expense entry" + tail},
      {0, 0, 3, 0, "3 expense entries" + tail},
      {1, 2, 2, 1, "1 customer file, 2 invoices, 2 expense entries, 1 payment" + tail},
      {0, 0, 0, 5, "5 payments" + tail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refresh_summary(c.customers, c.invoices, c.expenses, c.payments), c.text);
  }
}

}  // namespace
}  // namespace ostrac
