/*
 * Tests the customers screen through its Tk widgets against a temporary database, with message
 * boxes recorded instead of shown. A fixture builds the screen on a themed root window and reads
 * the tree's rows back through the screen's row-to-customer map. It drives the search box, the
 * form and the buttons as a user would. The tests cover column layout, the due tag threshold,
 * search filtering, creation with validation and trimming, deletion behind a confirmation that
 * leaves one pending-delete record, and switching between the list and a customer's file. A second
 * fixture opens the whole main window on a substitute backend to check when tab changes and
 * Refresh reload the list or close an open file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/ui/app_window.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/customers_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/sync/backend_fixture.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;
using testing::pump_until;

// Runs a single-row query and reads its first column as an integer. It suits COUNT(*) queries
// without grouping, which return exactly one row even on an empty table.
std::int64_t count_of(const std::string& sql, std::initializer_list<database::Value> params = {}) {
  return database::get_connection().query_one(sql, params)->at(0).as_int();
}

// Gives the customer's invoices this due total, below what an invoice form can make.
void set_due(const std::string& customer_id, double due) {
  // Every invoice of the customer gets the value, so a customer with one invoice ends with exactly
  // this due total.
  database::get_connection().execute("UPDATE invoices SET due_amount = ? WHERE customer_id = ?", {due, customer_id});
}

// Creates a one-item invoice on a fixed date and returns its id, which record_payment later takes.
// The invoice's due is the amount minus the paid part: 1500.5 with 500 paid leaves 1000.5.
std::string add_invoice(const std::string& customer_id, const std::string& number, double amount, double paid = 0) {
  return invoices::create_invoice({.customer_id = customer_id, .invoice_no = number, .date = "2024-05-01",
                                   .items = {{"Customs clearing", amount}}, .paid_now = paid});
}

// The open file's back button ("← Customer List", or "← Back" for a missing customer).
void press_back(const CustomersScreen& screen) {
  // Searches only the open detail screen's buttons, so a file must be open:
  // current_detail_screen() is dereferenced without a check.
  for (const tk::Widget& button : testing::descendants_of_class(screen.current_detail_screen()->widget(), "TButton")) {
    const std::string text = button.cget("-text").str();
    if (text == "← Customer List" || text == "← Back") {
      button.call({"invoke"});
      return;
    }
  }
  // Neither label matched: records a failure instead of aborting, so the test's later checks still
  // run.
  ADD_FAILURE() << "no back button";
}

// Each test gets a fresh data directory from DataDirTest, a themed root window sized like the app,
// and a dialog recorder. The screen is built only by open_screen, so a test can seed the database
// before the first load.
class CustomersScreenTest : public testing::DataDirTest {
 protected:
  CustomersScreenTest() {
    styles::apply_theme(main);
    // Routes message boxes to the recorder, so tests read their kind, title and text and no window
    // opens.
    interp.set_dialogs(dialogs);
    // A fixed size gives the tree real pixel geometry, which the double-click test needs for bbox.
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  // Replaces any earlier screen. Packing and one update map and lay out the widgets before any
  // assertion reads them.
  CustomersScreen& open_screen() {
    screen = std::make_unique<CustomersScreen>(main);
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
    return *screen;
  }

  // Holds each row's values in display order. Column 1 is the name, which names(), item_named()
  // and the map check all rely on.
  std::vector<std::vector<std::string>> rows() const {
    std::vector<std::vector<std::string>> shown;
    for (const std::string& item : screen->tree().items()) shown.push_back(screen->tree().item_values(item));
    return shown;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> shown;
    for (const auto& row : rows()) shown.push_back(row.at(1));
    return shown;
  }
  // Returns the first row whose name matches. With no match it records a failure and returns an
  // empty id, which select() then passes on to the tree.
  std::string item_named(const std::string& name) const {
    for (const std::string& item : screen->tree().items()) {
      if (screen->tree().item_values(item).at(1) == name) return item;
    }
    ADD_FAILURE() << "no row named " << name;
    return {};
  }
  void select(const std::string& name) const { screen->tree().select(item_named(name)); }

  // Types into the search box as a user does: the text changes, then the key is released. The
  // release runs the entry's own binding: Tk drops a generated key event while another program on
  // the shared test display holds the keyboard focus.
  void type_search(const std::string& text) {
    screen->search_var().set(text);
    release_key();
  }
  // Fetches the script bound to <KeyRelease> on the entry and runs it, as a real release would. An
  // empty binding fails the test at once, because no filtering would happen.
  void release_key() {
    const std::string script = interp.call({"bind", screen->search_entry().path(), "<KeyRelease>"}).str();
    ASSERT_FALSE(script.empty());
    // "#0" runs the script at global level, the scope in which Tk runs bindings.
    interp.call({"uplevel", "#0", script});
  }

  // Every row maps to its own customer, and the map holds nothing else.
  void expect_row_map_one_to_one() const {
    const std::vector<std::string> items = screen->tree().items();
    // With equal sizes and every item found below, the map can hold no leftover entries from an
    // earlier load.
    EXPECT_EQ(screen->row_ids().size(), items.size());
    std::set<std::string> ids;
    for (const std::string& item : items) {
      const auto it = screen->row_ids().find(item);
      ASSERT_NE(it, screen->row_ids().end()) << item;
      const auto customer = customers::get_by_id(it->second);
      ASSERT_TRUE(customer);
      // The name in the tree must match the stored customer, so a row cannot point at another
      // customer's id.
      EXPECT_EQ(customer->name, screen->tree().item_values(item).at(1));
      ids.insert(it->second);
    }
    // If there are as many distinct ids as rows, no two rows share a customer.
    EXPECT_EQ(ids.size(), items.size());
  }

  // Fills name, mobile, email, company, address and code in that order. values needs at least six
  // entries, because at() throws on a shorter vector.
  void set_form(const std::vector<std::string>& values) const {
    const tk::Variable* vars[] = {&screen->name_var(),    &screen->mobile_var(),  &screen->email_var(),
                                  &screen->company_var(), &screen->address_var(), &screen->code_var()};
    for (std::size_t i = 0; i < 6; ++i) vars[i]->set(values.at(i));
  }
  // Reads the fields back in set_form's order, so a form can be compared with what was typed.
  std::vector<std::string> form() const {
    return {screen->name_var().text(),    screen->mobile_var().text(),  screen->email_var().text(),
            screen->company_var().text(), screen->address_var().text(), screen->code_var().text()};
  }

  // Holds the file frames in the detail container. The open tests expect exactly one once a file
  // has been shown.
  std::vector<tk::Widget> files_in_detail_container() const { return screen->detail_container().children(); }
  void go_back() const { press_back(*screen); }

  // Declared before main, so the interpreter exists when the root widget is made. Members
  // initialize in declaration order.
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  // Declared last, so it is destroyed first: the screen's widgets go before the interpreter they
  // live in.
  std::unique_ptr<CustomersScreen> screen;
};

TEST_F(CustomersScreenTest, ListColumnsValuesOrderAndTheDueTagAtTheThreshold) {
  const std::string rahim = customers::create_customer("CUS-001", "Rahim Traders", "01711000000", std::nullopt,
                                                       "Rahim & Sons");
  const std::string just_under = customers::create_customer("CUS-002", "Babul", "", std::nullopt, "");
  const std::string just_over = customers::create_customer("CUS-003", "Anis");
  customers::create_customer("CUS-004", "Zaman");
  // Rahim owes 1500.5 - 500 + 1234.5 = 2235.00 on two invoices.
  add_invoice(rahim, "INV-001", 1500.5, 500);
  add_invoice(rahim, "INV-002", 1234.5);
  add_invoice(just_under, "INV-003", 100, 100);
  add_invoice(just_over, "INV-004", 100, 100);
  // Both 0.009 and 0.01 display as ৳0.01, yet the expected tags mark only the 0.01 customer. The
  // tag therefore follows the stored amount, not the rounded text.
  set_due(just_under, 0.009);
  set_due(just_over, 0.01);

  {
    // Widths as configured, before the laid-out tree stretches its columns over its width.
    const CustomersScreen unplaced(main);
    // This screen is never packed and is destroyed at the end of the block, so only open_screen's
    // screen stays on main.
    EXPECT_EQ(unplaced.widget().cget("-padding").str(), "12");
    EXPECT_EQ(unplaced.tree().cget("-show").str(), "headings");
    for (const auto& [id, width] : std::vector<std::pair<const char*, int>>{
             {"code", 90}, {"name", 180}, {"mobile", 120}, {"company", 160}, {"invoices", 80}, {"due", 110}}) {
      EXPECT_EQ(unplaced.tree().column_option(id, "-width").as_int(), width) << id;
    }
  }
  CustomersScreen& s = open_screen();
  struct Column {
    const char* id;
    const char* heading;
  };
  for (const Column& c : std::vector<Column>{{"code", "Code"},
                                             {"name", "Name"},
                                             {"mobile", "Mobile"},
                                             {"company", "Company"},
                                             {"invoices", "Invoices"},
                                             {"due", "Due"}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(s.tree().heading_option(c.id, "-text").str(), c.heading);
    EXPECT_EQ(s.tree().heading_option(c.id, "-anchor").str(), "w");
    EXPECT_EQ(s.tree().column_option(c.id, "-anchor").str(), "w");
  }
  // The tag's colour is read straight from the Tk treeview.
  EXPECT_EQ(interp.call({s.tree().path(), "tag", "configure", "has_due", "-foreground"}).str(), styles::RED_600);

  // Rows sort by name, not by code or by creation order. A missing mobile or company shows as an
  // empty cell, and Zaman, with no invoices, shows 0 and ৳0.00.
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{
                        {"CUS-003", "Anis", "", "", "1", "৳0.01"},
                        {"CUS-002", "Babul", "", "", "1", "৳0.01"},
                        {"CUS-001", "Rahim Traders", "01711000000", "Rahim & Sons", "2", "৳2,235.00"},
                        {"CUS-004", "Zaman", "", "", "0", "৳0.00"},
                    }));
  std::vector<std::vector<std::string>> tags;
  for (const std::string& item : s.tree().items()) tags.push_back(s.tree().item_tags(item));
  // Tags follow the same row order: Anis (0.01) and Rahim (2,235.00) carry has_due, while Babul
  // (0.009) and Zaman (0.00) carry none.
  EXPECT_EQ(tags, (std::vector<std::vector<std::string>>{{"has_due"}, {}, {"has_due"}, {}}));
  expect_row_map_one_to_one();

  // A reload replaces every row and the whole map.
  const std::vector<std::string> before = s.tree().items();
  // Added after the first load, so only refresh_list can bring it in.
  customers::create_customer("CUS-005", "Karim");
  s.refresh_list();
  EXPECT_EQ(names(), (std::vector<std::string>{"Anis", "Babul", "Karim", "Rahim Traders", "Zaman"}));
  // No earlier item id survives, so a reload deletes and reinserts rows instead of updating them
  // in place.
  for (const std::string& item : before) EXPECT_FALSE(s.row_ids().contains(item));
  expect_row_map_one_to_one();
}

TEST_F(CustomersScreenTest, SearchFiltersEveryKeyReleaseWithTheTextAsTyped) {
  // The bracketed name would create this file if any code evaluated it as Tcl. It is removed
  // first, so a file left by an earlier run cannot fail the last check.
  const fs::path touched = fs::current_path() / "customers_screen_injected";
  fs::remove(touched);
  const std::string script_name = "[exec touch customers_screen_injected]";
  const std::string bengali = "রহিম";
  customers::create_customer("CUS-001", "Rahim Traders", "01711000000");
  customers::create_customer("CUS-002", bengali, "01812");
  customers::create_customer("X_1", "Babul 100%");
  customers::create_customer("CUS-004", script_name);
  customers::create_customer("CUS-005", "Anis Khan");
  open_screen();

  struct Case {
    std::string search;
    std::vector<std::string> names;
  };
  // The expected order compares bytes: '[' follows the uppercase ASCII letters, and the Bengali
  // UTF-8 bytes follow all of ASCII.
  const std::vector<std::string> everyone = {"Anis Khan", "Babul 100%", "Rahim Traders", script_name, bengali};
  // The case comments hold the trace for each search. " " matches every name containing a space,
  // and the Bengali name has none. "X_" works because "_" matches any one character, so it also
  // hits the "xe" in "exec".
  const std::vector<Case> cases = {
      {"", everyone},
      {"rahim", {"Rahim Traders"}},  // ASCII letter case is ignored
      {"RAHIM TR", {"Rahim Traders"}},
      {bengali, {bengali}},
      {"018", {bengali}},  // the mobile number
      {"cus-00", {"Anis Khan", "Rahim Traders", script_name, bengali}},  // the code
      {"%", everyone},                                                   // wildcards keep their meaning
      {"b%0", {"Babul 100%"}},
      {"X_", {"Babul 100%", script_name}},  // "X_1" and the "xe" of "exec"
      {" ", {"Anis Khan", "Babul 100%", "Rahim Traders", script_name}},  // not trimmed
      {"  ", {}},
      {"[exec", {script_name}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search \"" + c.search + "\"");
    // Each case sets the text and fires one key release, then checks both the visible names and
    // the row map.
    type_search(c.search);
    EXPECT_EQ(names(), c.names);
    expect_row_map_one_to_one();
  }
  // Neither the searches nor the listing of the bracketed name ran it as a command.
  EXPECT_FALSE(fs::exists(touched));

  // A key that changes no text still reloads.
  type_search("Anis");
  // Added behind the screen's back while the text stays "Anis". A release alone then re-queries,
  // and "Anis Ahmed" sorts before "Anis Khan".
  customers::create_customer("CUS-006", "Anis Ahmed");
  release_key();
  EXPECT_EQ(names(), (std::vector<std::string>{"Anis Ahmed", "Anis Khan"}));
}

TEST_F(CustomersScreenTest, CreateChecksAndStoresTrimmedValues) {
  customers::create_customer("CUS-001", "First");
  const std::string second = customers::create_customer("CUS-002", "Second");
  customers::create_customer("CUS-003", "Third");
  customers::delete_customer(second);  // three customers counted as two: CUS-003 is suggested, and taken
  CustomersScreen& s = open_screen();

  struct Refused {
    std::vector<std::string> form;
    std::string message;
  };
  // A name of only spaces and tabs counts as blank. A typed code is trimmed before the duplicate
  // check, so "  CUS-003 " clashes with CUS-003.
  for (const Refused& c : std::vector<Refused>{
           {{"", "017", "", "", "", ""}, "Enter the customer's name."},
           {{" \t ", "017", "a@b.bd", "Co", "Dhaka", "NEW-1"}, "Enter the customer's name."},
           {{"Karim", "", "", "", "", "CUS-001"}, "This customer code already exists."},
           {{"Karim", "", "", "", "", "  CUS-003 "}, "This customer code already exists."},
       }) {
    SCOPED_TRACE(c.message + " / " + c.form[0] + " / " + c.form[5]);
    // A fresh recorder for each case, so calls() holds exactly this case's one error dialog.
    dialogs = std::make_shared<testing::RecordingDialogs>();
    interp.set_dialogs(dialogs);
    set_form(c.form);
    s.create_button().call({"invoke"});
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].kind, "error");
    EXPECT_EQ(dialogs->calls()[0].title, "Invalid input");
    EXPECT_EQ(dialogs->calls()[0].message, c.message);
    EXPECT_EQ(form(), c.form);  // kept as typed
    // Still two customers: a refused form stores nothing and opens no file.
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM customers"), 2);
    EXPECT_FALSE(s.customer_file_open());
  }

  struct Created {
    std::vector<std::string> form;
    std::string code;
    CustomerRow stored;
  };
  const std::vector<Created> created = {
      // A blank code whose count-based suggestion (CUS-003) is taken gets the next free one.
      {{"  Karim Ahmed ", " 01711 ", " k@x.bd", "Karim Co  ", "  Agrabad, Chattogram ", ""}, "CUS-004",
       CustomerRow{.name = "Karim Ahmed", .mobile = "01711", .email = "k@x.bd", .company = "Karim Co",
                   .address = "Agrabad, Chattogram"}},
      // Blank optional fields are stored as null; a typed code is trimmed.
      {{"Nasir", "   ", "", " ", "\t", "  VIP-7 "}, "VIP-7", CustomerRow{.name = "Nasir"}},
  };
  for (const Created& c : created) {
    SCOPED_TRACE(c.code);
    dialogs = std::make_shared<testing::RecordingDialogs>();
    interp.set_dialogs(dialogs);
    type_search("zzz");  // filters the new customer out: the file opens all the same
    set_form(c.form);
    s.create_button().call({"invoke"});
    // No dialog on success, not even the error seen above.
    EXPECT_TRUE(dialogs->calls().empty());
    ASSERT_TRUE(s.customer_file_open());
    const std::optional<CustomerRow> row = customers::get_by_id(s.current_detail_screen()->customer_id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->customer_code, c.code);
    EXPECT_EQ(row->name, c.stored.name);
    EXPECT_EQ(row->mobile, c.stored.mobile);
    EXPECT_EQ(row->email, c.stored.email);
    EXPECT_EQ(row->company, c.stored.company);
    EXPECT_EQ(row->address, c.stored.address);
    // The new row is stored with dirty = 1.
    EXPECT_EQ(row->dirty, 1);
    // The form clears after a successful create, while the search text stays as typed.
    EXPECT_EQ(form(), (std::vector<std::string>(6, "")));
    EXPECT_EQ(s.search_var().text(), "zzz");
    // The list is hidden and the detail container packed in its place, even though the filter
    // hides the new customer.
    EXPECT_FALSE(s.list_container().widget().is_mapped());
    EXPECT_EQ(s.detail_container().manager(), "pack");
    // Going back and clearing the search lets the next case start from the list and the final
    // check see everyone.
    go_back();
    type_search("");
  }
  // Second is gone, and Karim Ahmed is listed under his trimmed name.
  EXPECT_EQ(names(), (std::vector<std::string>{"First", "Karim Ahmed", "Nasir", "Third"}));
}

TEST_F(CustomersScreenTest, DeleteQuestionTexts) {
  const std::string tail = " This cannot be undone here.";
  // Without invoices only the name and the fixed tail appear. 1 takes "invoice" and 2 takes
  // "invoices". Quotes in a name are inserted as they stand, without escaping.
  EXPECT_EQ(delete_customer_question("Rahim", 0), "Delete customer \"Rahim\"?" + tail);
  EXPECT_EQ(delete_customer_question("Rahim", 1),
            "Delete customer \"Rahim\"? This also deletes their 1 invoice and all payment records." + tail);
  EXPECT_EQ(delete_customer_question(" \"Q\" ", 2),
            "Delete customer \" \"Q\" \"? This also deletes their 2 invoices and all payment records." + tail);
}

TEST_F(CustomersScreenTest, DeleteAsksAndRemovesEverythingWithOneTombstone) {
  const std::string none = customers::create_customer("CUS-001", "No Invoices");
  const std::string one = customers::create_customer("CUS-002", "One Invoice");
  const std::string two = customers::create_customer("CUS-003", "Two Invoices");
  // Three payment rows result: the two nonzero paid_now amounts (200 and 300) and the 100 recorded
  // below. INV-003, created with nothing paid, adds none.
  add_invoice(one, "INV-001", 500, 200);
  const std::string first = add_invoice(two, "INV-002", 1000, 300);
  add_invoice(two, "INV-003", 700);
  invoices::record_payment(first, "2024-05-02", 100, "bKash");
  CustomersScreen& s = open_screen();

  struct Case {
    std::string name;
    std::string question;
  };
  const std::string tail = " This cannot be undone here.";
  const std::vector<Case> cases = {
      {"No Invoices", "Delete customer \"No Invoices\"?" + tail},
      {"One Invoice", "Delete customer \"One Invoice\"? This also deletes their 1 invoice and all payment records." + tail},
      {"Two Invoices",
       "Delete customer \"Two Invoices\"? This also deletes their 2 invoices and all payment records." + tail},
  };
  // "No" changes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder answers the next yes/no question with No.
    dialogs->answer_yes_no(false);
    select(c.name);
    s.delete_button().call({"invoke"});
    // back(), because the recorder keeps every call made across the loop.
    const testing::DialogCall& asked = dialogs->calls().back();
    EXPECT_EQ(asked.kind, "yes_no");
    EXPECT_EQ(asked.title, "Confirm");
    EXPECT_EQ(asked.message, c.question);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"No Invoices", "One Invoice", "Two Invoices"}));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM invoices"), 3);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM payments"), 3);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM pending_deletes"), 0);

  // Only Yes removes a customer. The three No answers above changed nothing.
  dialogs->answer_yes_no(true);
  select("Two Invoices");
  s.delete_button().call({"invoke"});
  EXPECT_EQ(names(), (std::vector<std::string>{"No Invoices", "One Invoice"}));
  expect_row_map_one_to_one();
  EXPECT_FALSE(customers::get_by_id(two));
  // INV-002, INV-003, their items and their two payments are gone, and the remaining item and
  // payment belong to One Invoice. Exactly one tombstone is kept, for the customer alone and not
  // for its invoices.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM invoices WHERE customer_id = ?", {two}), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM invoice_items"), 1);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::CUSTOMER), (std::vector<std::string>{two}));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM pending_deletes"), 1);
  // Every queued answer was used, so no question went unanswered or was asked twice.
  EXPECT_EQ(dialogs->unused_answers(), 0u);

  // A stale row of a customer deleted meanwhile: nothing asked, nothing changed.
  customers::delete_customer(none, false);
  const std::size_t asked = dialogs->calls().size();
  select("No Invoices");
  s.delete_button().call({"invoke"});
  // Nothing was asked, and the list was not reloaded: the stale row is still shown.
  EXPECT_EQ(dialogs->calls().size(), asked);
  EXPECT_EQ(names(), (std::vector<std::string>{"No Invoices", "One Invoice"}));
}

TEST_F(CustomersScreenTest, ActionsWithoutASelection) {
  customers::create_customer("CUS-001", "Rahim");
  CustomersScreen& s = open_screen();
  // Open with no selection does nothing, not even a message.
  s.open_button().call({"invoke"});
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_FALSE(s.customer_file_open());
  // Edit and Delete each show the same info message and change nothing.
  for (const tk::Widget* button : {&s.edit_button(), &s.delete_button()}) {
    button->call({"invoke"});
    ASSERT_FALSE(dialogs->calls().empty());
    EXPECT_EQ(dialogs->calls().back().kind, "info");
    EXPECT_EQ(dialogs->calls().back().title, "Select a customer");
    EXPECT_EQ(dialogs->calls().back().message, "Select a customer first.");
  }
  EXPECT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM customers"), 1);
  // Root has only the screen as a child, so no dialog window was made.
  EXPECT_EQ(interp.call({"winfo", "children", "."}).strings().size(), 1u);  // no dialog window
}

TEST_F(CustomersScreenTest, OpenBackAndOpenAgainKeepsOneFileAndTheSearch) {
  const std::string a = customers::create_customer("CUS-001", "Alpha Traders");
  const std::string b = customers::create_customer("CUS-002", "Beta Freight");
  customers::create_customer("CUS-003", "Gamma");
  CustomersScreen& s = open_screen();
  // The list is packed at first, and the detail container is not managed by any geometry manager.
  EXPECT_EQ(s.list_container().widget().manager(), "pack");
  EXPECT_EQ(s.detail_container().manager(), "");

  type_search("al");
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha Traders"}));
  select("Alpha Traders");
  s.open_button().call({"invoke"});
  interp.update();
  ASSERT_TRUE(s.customer_file_open());
  EXPECT_EQ(s.current_detail_screen()->customer_id(), a);
  EXPECT_EQ(s.list_container().widget().manager(), "");
  EXPECT_EQ(s.detail_container().manager(), "pack");
  EXPECT_TRUE(s.current_detail_screen()->widget().is_mapped());
  // Kept to check later that this file frame survives going back and dies only when another file
  // opens.
  const tk::Widget first_file = s.current_detail_screen()->widget();

  // Added while the file is open, to show that going back reloads the list under the kept filter.
  customers::create_customer("CUS-004", "Dalal Agents");
  go_back();
  interp.update();
  EXPECT_FALSE(s.customer_file_open());
  EXPECT_EQ(s.detail_container().manager(), "");
  EXPECT_TRUE(s.list_container().widget().is_mapped());
  EXPECT_EQ(s.search_var().text(), "al");
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha Traders", "Dalal Agents"}));  // reloaded, still filtered
  // The file is hidden, not destroyed, until the next open.
  EXPECT_EQ(files_in_detail_container().size(), 1u);
  EXPECT_TRUE(first_file.exists());

  type_search("");
  select("Beta Freight");
  s.open_button().call({"invoke"});
  ASSERT_TRUE(s.customer_file_open());
  EXPECT_EQ(s.current_detail_screen()->customer_id(), b);
  // Opening another file destroys the hidden one, so the container holds only the new frame.
  EXPECT_FALSE(first_file.exists());
  ASSERT_EQ(files_in_detail_container().size(), 1u);
  EXPECT_EQ(files_in_detail_container()[0], s.current_detail_screen()->widget());

  // A customer removed since the list was read: its file says so, and its back button returns.
  go_back();
  EXPECT_FALSE(first_file.exists());
  EXPECT_EQ(files_in_detail_container().size(), 1u);
  // The selected row's customer is deleted before Open. The file still opens for that id and
  // reports found() false.
  select("Alpha Traders");
  customers::delete_customer(a, false);
  s.open_button().call({"invoke"});
  ASSERT_TRUE(s.customer_file_open());
  EXPECT_EQ(s.current_detail_screen()->customer_id(), a);
  EXPECT_FALSE(s.current_detail_screen()->found());
  EXPECT_EQ(files_in_detail_container().size(), 1u);
  go_back();
  EXPECT_FALSE(s.customer_file_open());
  // Back reloads the list without the deleted customer.
  EXPECT_EQ(names(), (std::vector<std::string>{"Beta Freight", "Dalal Agents", "Gamma"}));
}

TEST_F(CustomersScreenTest, DoubleClickOnARowOpensIt) {
  customers::create_customer("CUS-001", "Alpha");
  const std::string b = customers::create_customer("CUS-002", "Beta");
  CustomersScreen& s = open_screen();
  // bbox gives nothing until the tree is mapped and laid out, so events are pumped until it is.
  ASSERT_TRUE(pump_until([&] { return s.tree().is_mapped(); }));
  interp.update();
  const std::vector<std::string> box = s.tree().call({"bbox", item_named("Beta")}).strings();
  ASSERT_EQ(box.size(), 4u);
  // The click point lies 20 pixels in from the row's left edge and halfway down its height, inside
  // Beta's row.
  const int x = std::stoi(box[0]) + 20;
  const int y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
  // Two full press-release pairs at the same point, as a user double-clicks.
  for (int click = 0; click < 2; ++click) {
    s.tree().generate("<ButtonPress-1>", {{"-x", x}, {"-y", y}, {"-button", 1}});
    s.tree().generate("<ButtonRelease-1>", {{"-x", x}, {"-y", y}, {"-button", 1}});
  }
  interp.update();
  ASSERT_TRUE(s.customer_file_open());
  EXPECT_EQ(s.current_detail_screen()->customer_id(), b);
}

TEST_F(CustomersScreenTest, ABrokenDatabaseEndsTheReloadWithItsError) {
  customers::create_customer("CUS-001", "Rahim");
  CustomersScreen& s = open_screen();
  database::get_connection().execute("DROP TABLE invoices");
  // The drop makes the query fail, and the error reaches the caller of refresh_list.
  EXPECT_THROW(s.refresh_list(), database::Error);
  // The tree and the map are both empty afterwards: the old rows were cleared before the query
  // that failed.
  EXPECT_TRUE(s.tree().items().empty());
  EXPECT_TRUE(s.row_ids().empty());
}

// The tab's reloads as the main window drives them, with Refresh against the substitute backend.
class CustomersTabTest : public testing::BackendTest {
 protected:
  ~CustomersTabTest() override {
    // Waits for any sync still running before the window and its backend are torn down.
    if (window) pump_until([&] { return !window->sync_in_progress(); });
  }

  // The window builds its own interpreter and screens. One update lays them out.
  AppWindow& open_window() {
    AppWindowOptions options;
    options.dialogs = dialogs;
    window = std::make_unique<AppWindow>(std::move(options));
    window->interp().update();
    return *window;
  }
  void select_tab(Tab tab) {
    window->notebook().select(window->page(tab));
    window->interp().update();
  }
  std::vector<std::string> names() {
    const tk::Treeview& tree = window->customers_screen().tree();
    std::vector<std::string> shown;
    for (const std::string& item : tree.items()) shown.push_back(tree.item_values(item).at(1));
    return shown;
  }
  // Selects the row of that name, if there is one, then invokes Open. Without a match Open acts on
  // whatever was already selected.
  void open_file(const std::string& name) {
    CustomersScreen& s = window->customers_screen();
    for (const std::string& item : s.tree().items()) {
      if (s.tree().item_values(item).at(1) == name) s.tree().select(item);
    }
    s.open_button().call({"invoke"});
    window->interp().update();
  }
  // Refresh runs a sync in the background. Events are pumped until it ends, then once more so the
  // follow-up changes are drawn.
  void refresh() {
    window->refresh_button().call({"invoke"});
    ASSERT_TRUE(pump_until([&] { return !window->sync_in_progress(); }));
    window->interp().update();
  }

  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::unique_ptr<AppWindow> window;
};

TEST_F(CustomersTabTest, TabChangeReloadsTheListOnlyWhileNoFileIsOpen) {
  customers::create_customer("CUS-001", "Alpha");
  AppWindow& w = open_window();
  // The customers page is the screen's own widget, and the window opens on it.
  EXPECT_EQ(w.page(Tab::customers), w.customers_screen().widget());
  EXPECT_EQ(w.notebook().current(), w.page(Tab::customers).path());
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha"}));

  customers::create_customer("CUS-002", "Beta");
  // Leaving the tab does not reload, and coming back does: Beta shows only after the return.
  select_tab(Tab::services);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha"}));
  select_tab(Tab::customers);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));

  open_file("Alpha");
  ASSERT_TRUE(w.customers_screen().customer_file_open());
  customers::create_customer("CUS-003", "Gamma");
  select_tab(Tab::dashboard);
  select_tab(Tab::customers);
  // With a file open, returning to the tab keeps the file and skips the reload, so Gamma is not
  // listed.
  EXPECT_TRUE(w.customers_screen().customer_file_open());
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(CustomersTabTest, RefreshReloadsTheListOrTheFileAndLeavesARemovedFile) {
  const std::string kept = customers::create_customer("CUS-001", "Stays");
  const std::string gone = customers::create_customer("CUS-002", "Deleted on the web");
  // The first sync puts both customers on the backend, so a later removal there can reach the
  // local database.
  ASSERT_TRUE(sync::sync_now().ok);
  AppWindow& w = open_window();
  CustomersScreen& s = w.customers_screen();

  // The list reloads after a Refresh even while another tab is showing it unmapped.
  customers::create_customer("CUS-003", "Local only");
  select_tab(Tab::dashboard);
  // The list reloads while the dashboard is showing, and it keeps the local-only customer after
  // the sync.
  refresh();
  EXPECT_EQ(names(), (std::vector<std::string>{"Deleted on the web", "Local only", "Stays"}));

  // The open file stays open while its customer exists.
  select_tab(Tab::customers);
  open_file("Stays");
  refresh();
  // Refresh leaves the file open while its customer still exists.
  ASSERT_TRUE(s.customer_file_open());
  EXPECT_EQ(s.current_detail_screen()->customer_id(), kept);

  // Its customer removed by the Refresh: back to the reloaded list.
  press_back(s);
  open_file("Deleted on the web");
  ASSERT_TRUE(s.customer_file_open());
  // Removed on the backend, as a delete made elsewhere would be. The next Refresh pulls the
  // removal in.
  backend.remove(testing::SubstituteBackend::CUSTOMERS, gone);
  refresh();
  // The file closes, the reloaded list without the removed customer is shown, and Refresh still
  // ends with its "Refreshed" message.
  EXPECT_FALSE(s.customer_file_open());
  EXPECT_TRUE(s.list_container().widget().is_mapped());
  EXPECT_EQ(names(), (std::vector<std::string>{"Local only", "Stays"}));
  ASSERT_FALSE(dialogs->calls().empty());
  EXPECT_EQ(dialogs->calls().back().title, "Refreshed");
}

}  // namespace
}  // namespace ostrac
