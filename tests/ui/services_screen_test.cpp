/*
 * Tests the services catalog screen against a database in a temporary data directory, reaching
 * stored rows through the services repository. The fixture routes every message box to a recorder,
 * so error, info and yes/no boxes can be counted and yes/no answers set before a click. Tests seed
 * services, open the screen, and drive it by setting its Tk variables, changing the tree selection
 * and invoking buttons. They then compare the listed rows, the form mode and the stored rows.
 * Yes/no answers must be set before the click that asks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/services.h"
#include "app/ui/services/services_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ServicesScreenTest : public testing::DataDirTest {
 protected:
  // Dialogs are routed before any screen exists, so even boxes raised while a screen is built are
  // recorded.
  ServicesScreenTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  // Before it is laid out, the list keeps the column widths it was given; then it stretches them.
  ServicesScreen& open(bool place = true) {
    screen = std::make_unique<ServicesScreen>(main);
    if (place) {
      screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
      interp.update();
    }
    return *screen;
  }

  // Rows come back in the tree's display order, each as its column values.
  Rows rows() const {
    Rows shown;
    for (const std::string& item : screen->tree().items()) shown.push_back(screen->tree().item_values(item));
    return shown;
  }
  // The list row showing a name (the first such row).
  std::string row_named(const std::string& name) const {
    for (const std::string& item : screen->tree().items()) {
      if (screen->tree().item_values(item).at(0) == name) return item;
    }
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  // The given items replace the whole selection, and an empty list clears it.
  void select(const std::vector<std::string>& items) const {
    screen->tree().call({"selection", "set", tk::Word(items)});
  }
  // Only the form's two variables change; no key events are sent.
  void type(const std::string& name, const std::string& price) const {
    screen->name_var().set(name);
    screen->price_var().set(price);
  }
  void search(const std::string& text) {
    // Tk drops key events while another window on the display has the focus (tests run side by
    // side on one display), so the entry takes it first.
    const tk::Entry& entry = screen->search_entry();
    if (interp.call({"focus"}).str() != entry.path()) {
      interp.call({"focus", "-force", entry.path()});
      ASSERT_TRUE(testing::pump_until([&] { return interp.call({"focus"}).str() == entry.path(); }));
    }
    // Setting the variable alone does not refilter the list. The key release does, and its keysym
    // is never read here.
    screen->search_var().set(text);
    entry.generate("<KeyRelease>", {{"-keysym", "a"}});
    interp.update();
  }
  static void click(const tk::Widget& button) { button.call({"invoke"}); }
  // The form title and the save button's text together name the mode, for example "Edit Service /
  // Update Service".
  std::string mode() const {
    return screen->form_frame().cget("-text").str() + " / " + screen->save_button().cget("-text").str();
  }
  // The cancel button counts as shown only while it is managed by pack.
  bool cancel_shown() const { return screen->cancel_edit_button().manager() == "pack"; }
  std::vector<testing::DialogCall> boxes(const std::string& kind) const { return dialogs->calls_of(kind); }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  // Declared last, the screen is destroyed first, before the root and the interpreter it uses.
  std::unique_ptr<ServicesScreen> screen;
};

// The deactivated service is left out, and the rest are listed by name.
TEST_F(ServicesScreenTest, LayoutAndFirstList) {
  services::create_service("Transport", 1500.0);
  services::create_service("Customs clearance");
  const std::string removed = services::create_service("Old service", 10.0);
  services::deactivate_service(removed);
  ServicesScreen& s = open(false);

  EXPECT_EQ(s.content().cget("-padding").str(), "12");
  EXPECT_EQ(s.form_frame().cget("-text").str(), "Add Service");
  EXPECT_EQ(s.form_frame().cget("-padding").str(), "12");
  EXPECT_EQ(testing::texts_of_class(s.content(), "TLabel"),
            (std::vector<std::string>{"Service Name", "Default Price (৳, optional)", "Search"}));
  EXPECT_EQ(testing::texts_of_class(s.content(), "TButton"),
            (std::vector<std::string>{"Save Service", "Cancel Edit", "Edit Selected Service", "Remove Selected Service"}));
  EXPECT_EQ(s.save_button().cget("-style").str(), "Brand.TButton");
  EXPECT_FALSE(cancel_shown());
  EXPECT_EQ(s.name_entry().cget("-width").str(), "32");
  EXPECT_EQ(s.price_entry().cget("-width").str(), "14");
  EXPECT_EQ(s.search_entry().cget("-width").str(), "30");

  EXPECT_EQ(s.tree().cget("-show").str(), "headings");
  EXPECT_EQ(s.tree().cget("-height").str(), "14");
  EXPECT_EQ(s.tree().heading_option("name", "-text").str(), "Service");
  EXPECT_EQ(s.tree().heading_option("price", "-text").str(), "Default Price");
  EXPECT_EQ(s.tree().column_option("price", "-width").str(), "160");
  for (const char* column : {"name", "price"}) {
    EXPECT_EQ(s.tree().heading_option(column, "-anchor").str(), "w");
    EXPECT_EQ(s.tree().column_option(column, "-anchor").str(), "w");
  }
  // Active services by name; a service without a price shows a dash.
  EXPECT_EQ(rows(), (Rows{{"Customs clearance", "—"}, {"Transport", "৳1,500.00"}}));
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ServicesScreenTest, PriceBox) {
  struct Case {
    std::string price;
    std::optional<std::string> shown;  // none: refused
  };
  // Blanks and surrounding spaces are accepted, as are a negative sign, an exponent and a leading
  // dot. Thousands separators, a currency sign, inner spaces, trailing letters, inf, nan and
  // out-of-range numbers are refused.
  const std::vector<Case> cases = {
      {"", "—"},
      {"   ", "—"},
      {"0", "৳0.00"},
      {"-5", "৳-5.00"},
      {"1e3", "৳1,000.00"},
      {" 1500.50 ", "৳1,500.50"},
      {".5", "৳0.50"},
      {"1,000", std::nullopt},
      {"৳1500", std::nullopt},
      {"15 00", std::nullopt},
      {"12abc", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
  };
  open();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("price '" + c.price + "'");
    // Each case gets its own name, Service 100 onwards, so `row_named` finds exactly that row.
    const std::string name = "Service " + std::to_string(100 + i);
    const std::size_t before = services::list_active().size();
    const std::size_t errors = boxes("error").size();
    type(name, c.price);
    click(screen->save_button());
    // An accepted price clears both boxes without any error box, while a refused one adds one
    // error box and leaves both boxes as typed.
    if (c.shown) {
      EXPECT_EQ(screen->tree().item_values(row_named(name)), (std::vector<std::string>{name, *c.shown}));
      EXPECT_EQ(screen->name_var().text(), "");
      EXPECT_EQ(screen->price_var().text(), "");
      EXPECT_EQ(boxes("error").size(), errors);
    } else {
      EXPECT_EQ(services::list_active().size(), before);
      ASSERT_EQ(boxes("error").size(), errors + 1);
      EXPECT_EQ(boxes("error").back().title, "Invalid input");
      EXPECT_EQ(boxes("error").back().message, "Enter the default price as a number, or leave it blank.");
      EXPECT_EQ(screen->name_var().text(), name);
      EXPECT_EQ(screen->price_var().text(), c.price);
    }
    EXPECT_EQ(mode(), "Add Service / Save Service");
  }
  // A price is stored as typed: 1e3 is 1000, a blank price is none.
  const std::vector<ServiceRow> stored = services::list_active("Service 104");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].default_price, 1000.0);
  EXPECT_EQ(services::list_active("Service 101").at(0).default_price, std::nullopt);
}

TEST_F(ServicesScreenTest, NameIsCheckedFirstAndSavedTrimmed) {
  open();
  // The price "1,000" is also invalid, but only the name message appears, so the name is checked
  // first.
  type("   ", "1,000");
  click(screen->save_button());
  ASSERT_EQ(boxes("error").size(), 1u);
  EXPECT_EQ(boxes("error")[0].message, "Enter a service name.");
  EXPECT_TRUE(services::list_active().empty());

  // Duplicate names are allowed; the name loses its surrounding blanks.
  type("  Freight  ", "");
  click(screen->save_button());
  type("Freight", "20");
  click(screen->save_button());
  // Both services with the same name are stored and listed, the blank-price one first.
  EXPECT_EQ(rows(), (Rows{{"Freight", "—"}, {"Freight", "৳20.00"}}));
}

TEST_F(ServicesScreenTest, EditUpdateAndCancel) {
  const std::string rent = services::create_service("Warehouse", 5000.0);
  services::create_service("Agency fee", 0.75);
  services::create_service("Zeta", 1e16);
  ServicesScreen& s = open();

  // Nothing selected: the box, in either mode.
  click(s.edit_button());
  ASSERT_EQ(boxes("info").size(), 1u);
  EXPECT_EQ(boxes("info")[0].title, "Select a service");
  EXPECT_EQ(boxes("info")[0].message, "Select a service first.");
  EXPECT_EQ(mode(), "Add Service / Save Service");

  // Several rows selected: the topmost counts.
  select({row_named("Zeta"), row_named("Warehouse")});
  click(s.edit_button());
  EXPECT_EQ(s.editing_service_id(), rent);
  EXPECT_EQ(s.name_var().text(), "Warehouse");
  // The price box shows the stored number in its own form, "5000.0" and later "1e+16", not in the
  // list's ৳ format.
  EXPECT_EQ(s.price_var().text(), "5000.0");
  EXPECT_EQ(mode(), "Edit Service / Update Service");
  ASSERT_TRUE(cancel_shown());
  const tk::Obj info = interp.call({"pack", "info", s.cancel_edit_button().path()});
  // The side and padding come from the cancel button's pack options, which are read as a Tcl dict.
  EXPECT_EQ(interp.call({"dict", "get", info, "-side"}).str(), "right");
  EXPECT_EQ(interp.call({"dict", "get", info, "-padx"}).str(), "0 8");
  // It stands left of the form's button.
  interp.update();
  EXPECT_LT(interp.call({"winfo", "x", s.cancel_edit_button().path()}).as_int(),
            interp.call({"winfo", "x", s.save_button().path()}).as_int());

  click(s.edit_button());
  // Editing again with the same selection loads it without raising a box.
  ASSERT_EQ(boxes("info").size(), 1u);  // the selection stays after loading
  select({row_named("Zeta")});
  click(s.edit_button());
  EXPECT_EQ(s.price_var().text(), "1e+16");
  // With an empty selection, the info box appears again, but the edit already loaded stays in
  // place.
  select({});
  click(s.edit_button());
  EXPECT_EQ(boxes("info").size(), 2u);
  EXPECT_EQ(mode(), "Edit Service / Update Service");

  // Saving an unchanged price keeps it; an emptied price clears it.
  select({row_named("Warehouse")});
  click(s.edit_button());
  // Updating with unchanged text returns to add mode and hides the cancel button.
  click(s.save_button());
  EXPECT_EQ(services::list_active("Warehouse").at(0).default_price, 5000.0);
  EXPECT_EQ(mode(), "Add Service / Save Service");
  EXPECT_FALSE(cancel_shown());
  EXPECT_EQ(s.name_var().text(), "");
  select({row_named("Warehouse")});
  click(s.edit_button());
  type("Warehouse rent", "");
  click(s.save_button());
  // The edit renamed the row and cleared its price, and 1e16 is listed in full with separators.
  EXPECT_EQ(rows(), (Rows{{"Agency fee", "৳0.75"}, {"Warehouse rent", "—"}, {"Zeta", "৳10,000,000,000,000,000.00"}}));
  EXPECT_FALSE(s.editing_service_id());

  // A failed check keeps the edit; Cancel Edit drops the typed text.
  select({row_named("Agency fee")});
  click(s.edit_button());
  type("Agency fee", "abc");
  click(s.save_button());
  EXPECT_EQ(mode(), "Edit Service / Update Service");
  EXPECT_EQ(s.price_var().text(), "abc");
  click(s.cancel_edit_button());
  EXPECT_EQ(mode(), "Add Service / Save Service");
  EXPECT_FALSE(cancel_shown());
  EXPECT_EQ(s.name_var().text(), "");
  EXPECT_EQ(s.price_var().text(), "");
  EXPECT_EQ(services::list_active("Agency").at(0).default_price, 0.75);
}

// The list was read before the service was deactivated. Editing its row then loads nothing and
// raises no box.
TEST_F(ServicesScreenTest, EditOfAServiceRemovedMeanwhileDoesNothing) {
  const std::string id = services::create_service("Courier", 300.0);
  ServicesScreen& s = open();
  services::deactivate_service(id);  // elsewhere, after the list was read
  select({row_named("Courier")});
  click(s.edit_button());
  EXPECT_FALSE(s.editing_service_id());
  EXPECT_EQ(s.name_var().text(), "");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ServicesScreenTest, Remove) {
  services::create_service("Courier", 300.0);
  const std::string freight = services::create_service("Freight", 900.0);
  ServicesScreen& s = open();

  click(s.remove_button());
  ASSERT_EQ(boxes("info").size(), 1u);
  EXPECT_EQ(boxes("info")[0].title, "Select a service");

  // No keeps it.
  select({row_named("Courier")});
  dialogs->answer_yes_no(false);
  click(s.remove_button());
  ASSERT_EQ(boxes("yes_no").size(), 1u);
  EXPECT_EQ(boxes("yes_no")[0].title, "Confirm");
  EXPECT_EQ(boxes("yes_no")[0].message, "Remove this service from the catalog?");
  EXPECT_EQ(rows().size(), 2u);

  // Removing another service keeps the edit in progress.
  select({row_named("Freight")});
  click(s.edit_button());
  type("Freight (sea)", "950");
  select({row_named("Courier")});
  dialogs->answer_yes_no(true);
  click(s.remove_button());
  EXPECT_EQ(rows(), (Rows{{"Freight", "৳900.00"}}));
  EXPECT_EQ(s.editing_service_id(), freight);
  EXPECT_EQ(s.name_var().text(), "Freight (sea)");

  // Removing the one being edited returns to add mode with empty boxes.
  select({row_named("Freight")});
  dialogs->answer_yes_no(true);
  click(s.remove_button());
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(mode(), "Add Service / Save Service");
  EXPECT_FALSE(cancel_shown());
  EXPECT_EQ(s.name_var().text(), "");

  // The rows stay, inactive: the invoice forms' pick-lists, read afresh, no longer offer them.
  EXPECT_TRUE(services::list_active().empty());
  EXPECT_EQ(database::get_connection().query_one("SELECT COUNT(*) AS n FROM services")->integer("n"), 2);
}

TEST_F(ServicesScreenTest, SearchOnEveryKeyRelease) {
  for (const char* name : {"Air freight", "Sea freight", "Freight forwarding", "Customs 100%", "Docs_fee",
                           "Doc fee", "[exec touch /tmp/x]"}) {
    services::create_service(name);
  }
  ServicesScreen& s = open();
  const auto names = [&] {
    std::vector<std::string> shown;
    for (const auto& row : rows()) shown.push_back(row.at(0));
    return shown;
  };
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // Matching ignores case and keeps trailing blanks, so "freight " matches only "Freight
  // forwarding". `%` and `_` act as wildcards, as "a%t" and "Doc_" show, while brackets match
  // literally. An empty search lists everything.
  const std::vector<Case> cases = {
      {"FREIGHT", {"Air freight", "Freight forwarding", "Sea freight"}},
      {"freight ", {"Freight forwarding"}},  // untrimmed
      {"a%t", {"Air freight", "Sea freight"}},
      {"Doc_", {"Doc fee", "Docs_fee"}},
      {"[exec", {"[exec touch /tmp/x]"}},
      {"nothing", {}},
      {"", {"Air freight", "Customs 100%", "Doc fee", "Docs_fee", "Freight forwarding", "Sea freight",
            "[exec touch /tmp/x]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search '" + c.text + "'");
    search(c.text);
    EXPECT_EQ(names(), c.names);
  }

  // A save keeps the search; a service it does not match is stored but not listed.
  search("freight");
  select({row_named("Air freight")});
  type("Courier", "");
  click(s.save_button());
  EXPECT_EQ(s.search_var().text(), "freight");
  // Courier is stored but filtered out, the search text is kept, and the selection is cleared.
  EXPECT_EQ(names(), (std::vector<std::string>{"Air freight", "Freight forwarding", "Sea freight"}));
  EXPECT_TRUE(s.tree().selection().empty());
  EXPECT_EQ(services::list_active("Courier").size(), 1u);
}

TEST_F(ServicesScreenTest, FailedSaveKeepsTheForm) {
  ServicesScreen& s = open();
  // Dropping the table makes the save fail, and the typed text and the add mode both remain.
  database::get_connection().execute("DROP TABLE services");
  type("Courier", "300");
  click(s.save_button());
  EXPECT_EQ(s.name_var().text(), "Courier");
  EXPECT_EQ(s.price_var().text(), "300");
  EXPECT_EQ(mode(), "Add Service / Save Service");
}

}  // namespace
}  // namespace ostrac
