/*
 * Drives the expenses screen through its Tk widgets as a user would, checking its layout, amount
 * and field validation, adding, editing, deleting and searching against the database.
 * ExpensesDriver wraps a screen and its interpreter: it reads tree rows and the bound form
 * variables, and fires button invokes and widget events so the screen's own handlers run.
 * ExpensesScreenTest installs recording dialogs before any screen exists, so every box and prompt
 * is captured, and dialog answers must be queued before the action that asks. ExpensesTabTest
 * instead builds the whole app window on a backend fixture and waits for any running sync before
 * teardown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/expense_categories.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/ui/app_window.h"
#include "app/ui/expenses/expenses_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"
#include "tests/support/temp_data_dir.h"
#include "tests/sync/backend_fixture.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// The choice's last entry, as the user reads it.
constexpr const char* ADD_NEW = "+ Add new category...";

// Appends the entry the combobox lists after every category name, so expected lists can be written
// as just the names.
Names with_add_entry(Names names) {
  names.emplace_back(ADD_NEW);
  return names;
}

// The single number of a "SELECT COUNT(*) AS n ..." query.
std::int64_t count_of(const std::string& sql) { return database::get_connection().query_one(sql)->integer("n"); }

// The screen's widgets, read and driven as a user would.
class ExpensesDriver {
 public:
  // Holds references only, so the screen and interpreter must outlive the driver; the fixture owns
  // both for the whole test.
  ExpensesDriver(ExpensesScreen& screen, tk::Interpreter& interp) : s(screen), interp_(interp) {}

  // Each row's cell strings in tree order (date, category, amount, note), which is the order the
  // user sees.
  Rows rows() const {
    Rows shown;
    for (const std::string& item : s.tree().items()) shown.push_back(s.tree().item_values(item));
    return shown;
  }
  // Returns the item id of the first row that has any cell exactly equal to text; with no match it
  // records a non-fatal failure and returns an empty id, so the test goes on.
  std::string row_with(const std::string& text) const {
    for (const std::string& item : s.tree().items()) {
      for (const std::string& value : s.tree().item_values(item)) {
        if (value == text) return item;
      }
    }
    ADD_FAILURE() << "no row with " << text;
    return {};
  }
  // Replaces the whole selection; tk::Word(items) passes the ids as one Tcl list argument.
  void select(const std::vector<std::string>& items) const { s.tree().call({"selection", "set", tk::Word(items)}); }
  // Sets the bound variables directly, without events, so no handler runs until a button is
  // clicked.
  void fill(const std::string& date, const std::string& category, const std::string& amount,
            const std::string& note) const {
    s.date_var().set(date);
    s.category_var().set(category);
    s.amount_var().set(amount);
    s.note_var().set(note);
  }
  // Same order as fill, so a result can be compared with the values that were filled.
  std::vector<std::string> fields() const {
    return {s.date_var().text(), s.category_var().text(), s.amount_var().text(), s.note_var().text()};
  }
  // Setting the variable alone does not reach the screen's handler; the virtual event makes it
  // react as to a real pick, which is what opens the prompt for ADD_NEW.
  void choose_category(const std::string& name) const {
    s.category_var().set(name);
    s.category_combo().generate("<<ComboboxSelected>>");
  }
  void search(const std::string& text) const {
    // Tk drops key events while another window on the display has the focus (tests run side by
    // side on one display), so the entry takes it first.
    const tk::Entry& entry = s.search_entry();
    // Focus is forced only when the entry lacks it, then the test waits until Tk reports it and
    // fails out if it never does.
    if (interp_.call({"focus"}).str() != entry.path()) {
      interp_.call({"focus", "-force", entry.path()});
      ASSERT_TRUE(testing::pump_until([&] { return interp_.call({"focus"}).str() == entry.path(); }));
    }
    // The screen searches on key release, so the text is set first and a release is then
    // generated; update runs the resulting handler before the caller reads rows.
    s.search_var().set(text);
    entry.generate("<KeyRelease>", {{"-keysym", "a"}});
    interp_.update();
  }
  // invoke runs the button's command at once, as a click would, even when the button is not
  // visible.
  static void click(const tk::Widget& button) { button.call({"invoke"}); }
  // Joins the form frame title and the save button label, e.g. "Add Daily Expense / Save Expense",
  // to read add or edit mode as one value.
  std::string mode() const { return s.form_frame().cget("-text").str() + " / " + s.save_button().cget("-text").str(); }
  // The cancel button is shown by packing it and hidden by unpacking it, so its geometry manager
  // tells whether it is visible.
  bool cancel_shown() const { return s.cancel_edit_button().manager() == "pack"; }

  // Public so tests can reach widgets the driver has no helper for.
  ExpensesScreen& s;

 private:
  tk::Interpreter& interp_;
};

class ExpensesScreenTest : public testing::DataDirTest {
 protected:
  // Dialogs are set before any screen is built so nothing reaches a real box; the fixed size gives
  // the tree a stable width.
  ExpensesScreenTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
  }

  // Before it is laid out, the list keeps the column widths it was given; then it stretches them.
  ExpensesDriver open(bool place = true) {
    // A second call replaces the earlier screen.
    screen = std::make_unique<ExpensesScreen>(main);
    // With place false no layout pass runs, so FirstStartLayout can still read the column widths
    // as configured.
    if (place) {
      screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
      interp.update();
    }
    return ExpensesDriver(*screen, interp);
  }
  // kind is one of the names the recording dialogs file calls under, as "error", "info", "string"
  // or "yes_no" below.
  std::vector<testing::DialogCall> boxes(const std::string& kind) const { return dialogs->calls_of(kind); }

  tk::Interpreter interp;
  // Built from interp, so it must stay declared after it; members are destroyed in reverse, the
  // screen first.
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::unique_ptr<ExpensesScreen> screen;
};

// The seeded category names in the order the combobox lists them.
const Names DEFAULT_NAMES = {"Advertising/Marketing", "Customs/Duty",  "Fuel/Transport",
                             "Office Expenses",       "Office Rent",   "Other",
                             "Repairs/Maintenance",   "Salaries",      "Utility Bills (Electricity/Water/Internet)",
                             "Warehouse Rent"};

TEST_F(ExpensesScreenTest, FirstStartLayout) {
  // The expense with no note shows an empty note cell.
  expenses::create_expense("2024-05-02", "Office Rent", 12000.0, "May rent");
  expenses::create_expense("2024-05-03", "Other", 1234.5);
  ExpensesDriver d = open(false);
  ExpensesScreen& s = d.s;

  EXPECT_EQ(s.content().cget("-padding").str(), "12");
  EXPECT_EQ(s.form_frame().cget("-text").str(), "Add Daily Expense");
  EXPECT_EQ(testing::texts_of_class(s.content(), "TLabel"),
            (Names{"Date", "Category", "Amount (৳)", "Notes", "Search"}));
  EXPECT_EQ(testing::texts_of_class(s.content(), "TButton"),
            (Names{"Save Expense", "Cancel Edit", "Edit Selected Expense", "Delete Selected Expense"}));
  EXPECT_EQ(s.save_button().cget("-style").str(), "Brand.TButton");
  EXPECT_FALSE(d.cancel_shown());

  // The empty category table was seeded; the first name by sort order is chosen.
  EXPECT_EQ(s.category_combo().values(), with_add_entry(DEFAULT_NAMES));
  EXPECT_EQ(s.category_combo().cget("-state").str(), "readonly");
  // A new form shows today's local date and the first category; amount and note start blank.
  EXPECT_EQ(d.fields(), (Names{ids::today_local(), "Advertising/Marketing", "", ""}));
  EXPECT_EQ(s.date_entry().cget("-width").str(), "14");
  EXPECT_EQ(s.category_combo().cget("-width").str(), "28");
  EXPECT_EQ(s.amount_entry().cget("-width").str(), "14");
  EXPECT_EQ(s.search_entry().cget("-width").str(), "30");

  EXPECT_EQ(s.tree().cget("-show").str(), "headings");
  EXPECT_EQ(s.tree().cget("-height").str(), "12");
  const std::vector<std::pair<std::string, std::string>> headings = {
      {"date", "Date"}, {"category", "Category"}, {"amount", "Amount"}, {"note", "Note"}};
  for (const auto& [column, heading] : headings) {
    EXPECT_EQ(s.tree().heading_option(column, "-text").str(), heading);
    EXPECT_EQ(s.tree().heading_option(column, "-anchor").str(), "w");
    EXPECT_EQ(s.tree().column_option(column, "-anchor").str(), "w");
  }
  EXPECT_EQ(s.tree().column_option("date", "-width").str(), "100");
  EXPECT_EQ(s.tree().column_option("category", "-width").str(), "220");
  EXPECT_EQ(s.tree().column_option("amount", "-width").str(), "110");

  // Newest date first; amounts get the taka sign, digit grouping and two decimals, so 1234.5 shows
  // as ৳1,234.50.
  EXPECT_EQ(d.rows(), (Rows{{"2024-05-03", "Other", "৳1,234.50", ""}, {"2024-05-02", "Office Rent", "৳12,000.00", "May rent"}}));
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ExpensesScreenTest, AmountBox) {
  struct Case {
    std::string amount;
    // Example from the cases: "0.005" is kept as 0.01, while "0.004" rounds to zero and is refused
    // as no amount.
    std::optional<double> stored;  // none: refused with the message
    std::string message;
  };
  const char* NOT_A_NUMBER = "Enter the amount as a number.";
  const char* NO_AMOUNT = "Enter an amount.";
  // Blanks around the text and exponent form are accepted; separators, words, blanks only,
  // infinities, NaN and overflow are not numbers; empty, zero, negative and sub-paisa values count
  // as no amount.
  const std::vector<Case> cases = {
      {" 1e3 ", 1000.0, ""},
      {"250.75", 250.75, ""},
      {"0.005", 0.01, ""},  // rounded to paisa
      {"1,000", std::nullopt, NOT_A_NUMBER},
      {"abc", std::nullopt, NOT_A_NUMBER},
      {"   ", std::nullopt, NOT_A_NUMBER},
      {"inf", std::nullopt, NOT_A_NUMBER},
      {"nan", std::nullopt, NOT_A_NUMBER},
      {"1e999", std::nullopt, NOT_A_NUMBER},
      {"", std::nullopt, NO_AMOUNT},
      {"0", std::nullopt, NO_AMOUNT},
      {"-5", std::nullopt, NO_AMOUNT},
      {"0.004", std::nullopt, NO_AMOUNT},
  };
  ExpensesDriver d = open();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("amount '" + c.amount + "'");
    // A distinct note per case lets list_all find only this case's row, since rows from earlier
    // accepted cases stay in the table.
    const std::string note = "case " + std::to_string(i);
    // Taken before the save so only a box raised by this case is counted.
    const std::size_t errors = boxes("error").size();
    d.fill("2024-06-01", "Other", c.amount, note);
    ExpensesDriver::click(d.s.save_button());
    const std::vector<ExpenseRow> stored = expenses::list_all(500, note);
    if (c.stored) {
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_EQ(stored[0].amount, *c.stored);
      EXPECT_EQ(boxes("error").size(), errors);
    } else {
      EXPECT_TRUE(stored.empty());
      ASSERT_EQ(boxes("error").size(), errors + 1);
      EXPECT_EQ(boxes("error").back().title, "Invalid input");
      EXPECT_EQ(boxes("error").back().message, c.message);
      // A refused save leaves every field exactly as typed.
      EXPECT_EQ(d.fields(), (Names{"2024-06-01", "Other", c.amount, note}));
    }
  }
}

// Each case fails at one field and also at every later one, so the message shows the check order:
// date, then category (blank or ADD_NEW), then amount.
TEST_F(ExpensesScreenTest, ChecksInOrderAndWhatAnAddKeeps) {
  ExpensesDriver d = open();
  struct Case {
    Names fields;  // date, category, amount, note
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"  ", ADD_NEW, "abc", ""}, "Enter a date."},
      {{"2024-06-01", "", "abc", ""}, "Choose a category."},
      {{"2024-06-01", ADD_NEW, "abc", ""}, "Choose a category."},
      {{"2024-06-01", "Other", "abc", ""}, "Enter the amount as a number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    d.fill(c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
    ExpensesDriver::click(d.s.save_button());
    EXPECT_EQ(boxes("error").back().message, c.message);
    EXPECT_EQ(d.fields(), c.fields);
  }
  // Exactly one box per case, so no check raised two.
  EXPECT_EQ(boxes("error").size(), cases.size());
  EXPECT_EQ(count_of("SELECT COUNT(*) AS n FROM expenses"), 0);

  // Any date text is stored trimmed; a blank note is stored as null; only Amount and Notes empty.
  d.search("Fuel");
  d.fill("  1/6/2024 ", "Fuel/Transport", "450", "   ");
  ExpensesDriver::click(d.s.save_button());
  // After an add only amount and note are cleared; the date field keeps its untrimmed text while
  // the stored date is trimmed.
  EXPECT_EQ(d.fields(), (Names{"  1/6/2024 ", "Fuel/Transport", "", ""}));
  EXPECT_EQ(d.s.search_var().text(), "Fuel");
  EXPECT_EQ(d.rows(), (Rows{{"1/6/2024", "Fuel/Transport", "৳450.00", ""}}));
  const std::vector<ExpenseRow> stored = expenses::list_all();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].note, std::nullopt);
  // A newly saved expense is marked unsynced.
  EXPECT_EQ(stored[0].synced, 0);

  d.fill("2024-06-02", "Other", "20", "  tea for guests ");
  ExpensesDriver::click(d.s.save_button());
  // The note is trimmed at both ends before storing.
  EXPECT_EQ(expenses::list_all(500, "tea").at(0).note, "tea for guests");
  // The new "Other" row does not match "Fuel", so it stays hidden.
  EXPECT_EQ(d.rows().size(), 1u);  // the search still applies
}

TEST_F(ExpensesScreenTest, NewCategoryPrompt) {
  // Listing seeds the defaults first, so the added name joins them instead of leaving the table
  // otherwise empty.
  expense_categories::list_active();  // seeds the defaults
  expense_categories::add_category("[exec touch /tmp/ostrac_pwned]");
  ExpensesDriver d = open();
  ExpensesScreen& s = d.s;
  const Names initial = s.category_combo().values();
  EXPECT_EQ(initial.front(), "Advertising/Marketing");
  // Second from last because ADD_NEW always ends the list.
  EXPECT_EQ(initial.at(initial.size() - 2), "[exec touch /tmp/ostrac_pwned]");

  // Picking an ordinary entry asks nothing.
  d.choose_category("Salaries");
  EXPECT_TRUE(dialogs->calls().empty());

  // Cancel, or blanks, give the first category, not the one chosen before.
  dialogs->answer_string(std::nullopt);
  d.choose_category(ADD_NEW);
  ASSERT_EQ(boxes("string").size(), 1u);
  EXPECT_EQ(boxes("string")[0].title, "New Category");
  EXPECT_EQ(boxes("string")[0].message, "Enter the new expense category name:");
  // Falls back to the first category even though "Salaries" had been picked.
  EXPECT_EQ(s.category_var().text(), "Advertising/Marketing");
  d.choose_category("Salaries");
  dialogs->answer_string("   ");
  d.choose_category(ADD_NEW);
  EXPECT_EQ(s.category_var().text(), "Advertising/Marketing");
  EXPECT_EQ(s.category_combo().values(), initial);

  // An existing name, with blanks around it, makes no second row and is selected.
  const std::int64_t categories = count_of("SELECT COUNT(*) AS n FROM expense_categories");
  dialogs->answer_string("  Salaries ");
  d.choose_category(ADD_NEW);
  EXPECT_EQ(s.category_var().text(), "Salaries");
  EXPECT_EQ(count_of("SELECT COUNT(*) AS n FROM expense_categories"), categories);
  EXPECT_EQ(s.category_combo().values(), initial);

  // A new name takes its sorted place and is selected; the list is not reloaded.
  expenses::create_expense("2024-06-01", "Other", 10.0);
  dialogs->answer_string("Bank charges");
  d.choose_category(ADD_NEW);
  EXPECT_EQ(s.category_var().text(), "Bank charges");
  const Names after = s.category_combo().values();
  ASSERT_EQ(after.size(), initial.size() + 1);
  // "Bank charges" sorts right after "Advertising/Marketing".
  EXPECT_EQ(after[1], "Bank charges");
  EXPECT_EQ(after.back(), ADD_NEW);
  EXPECT_TRUE(d.rows().empty());

  // A name that looks like Tcl is stored and shown as text.
  dialogs->answer_string("[exec touch /tmp/ostrac_pwned2]");
  d.choose_category(ADD_NEW);
  EXPECT_EQ(s.category_var().text(), "[exec touch /tmp/ostrac_pwned2]");
  // The Tcl-looking name is saved as an expense category and shown literally in the tree.
  d.fill("2024-06-02", s.category_var().text(), "5", "");
  ExpensesDriver::click(s.save_button());
  EXPECT_EQ(d.rows().at(0).at(1), "[exec touch /tmp/ostrac_pwned2]");
  // Neither file exists, so neither the seeded nor the typed name was ever run as a Tcl command.
  EXPECT_FALSE(std::filesystem::exists("/tmp/ostrac_pwned"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/ostrac_pwned2"));
  // Every queued answer was consumed, so each ADD_NEW pick asked exactly once.
  EXPECT_EQ(dialogs->unused_answers(), 0u);
}

TEST_F(ExpensesScreenTest, EditAnOldExpenseFoundBySearch) {
  std::string old_id;
  // 601 expenses in one transaction; the old one has the earliest date, so it falls past the
  // list's 500-row limit.
  database::transaction([&](database::Connection&) {
    old_id = expenses::create_expense("2020-01-15", "Legacy category", 5000.0, "generator repair");
    for (int i = 0; i < 600; ++i) expenses::create_expense("2024-07-01", "Other", 1.0 + i);
  });
  ExpensesDriver d = open();
  ExpensesScreen& s = d.s;
  EXPECT_EQ(d.rows().size(), 500u);

  // Search reaches rows beyond the shown limit.
  d.search("generator");
  ASSERT_EQ(d.rows().size(), 1u);
  d.select({d.s.tree().items().at(0)});
  ExpensesDriver::click(s.edit_button());
  EXPECT_EQ(s.editing_expense_id(), old_id);
  // The stored 5000.0 is put in the amount field as "5000.0".
  EXPECT_EQ(d.fields(), (Names{"2020-01-15", "Legacy category", "5000.0", "generator repair"}));
  EXPECT_EQ(d.mode(), "Edit Daily Expense / Update Expense");
  ASSERT_TRUE(d.cancel_shown());
  // pack info returns a dict, read here for the button's side and padding.
  const tk::Obj info = interp.call({"pack", "info", s.cancel_edit_button().path()});
  EXPECT_EQ(interp.call({"dict", "get", info, "-side"}).str(), "right");
  EXPECT_EQ(interp.call({"dict", "get", info, "-padx"}).str(), "0 8");
  // The category list was read anew; the inactive name still shows as chosen.
  EXPECT_EQ(s.category_combo().values(), with_add_entry(DEFAULT_NAMES));

  // Saving untouched keeps the category; the form goes back to add mode with today's date.
  s.amount_var().set("5200.5");
  ExpensesDriver::click(s.save_button());
  const std::optional<ExpenseRow> saved = expenses::get_by_id(old_id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->category, "Legacy category");
  EXPECT_EQ(saved->amount, 5200.5);
  EXPECT_EQ(saved->synced, 0);
  // After an update the date resets to today while the category stays.
  EXPECT_EQ(d.fields(), (Names{ids::today_local(), "Legacy category", "", ""}));
  EXPECT_EQ(d.mode(), "Add Daily Expense / Save Expense");
  EXPECT_FALSE(d.cancel_shown());
  // The "generator" search still filters the list after the save.
  EXPECT_EQ(d.rows(), (Rows{{"2020-01-15", "Legacy category", "৳5,200.50", "generator repair"}}));

  // Nothing selected: the box; several selected: the topmost.
  ExpensesDriver::click(s.edit_button());
  ASSERT_EQ(boxes("info").size(), 1u);
  EXPECT_EQ(boxes("info")[0].title, "Select an expense");
  EXPECT_EQ(boxes("info")[0].message, "Select an expense first.");
  d.search("");
  const std::vector<std::string> items = s.tree().items();
  // items[7] is selected before items[3], yet items[3] is edited, so the pick follows tree order,
  // not selection order.
  d.select({items[7], items[3]});
  ExpensesDriver::click(s.edit_button());
  ASSERT_TRUE(s.expense_of_row(items[3]));
  EXPECT_EQ(s.editing_expense_id(), s.expense_of_row(items[3]));
  // The amount field holds the stored amount passed through format_number.
  EXPECT_EQ(s.amount_var().text(), numbers::format_number(expenses::get_by_id(*s.expense_of_row(items[3]))->amount));

  // Cancel Edit drops the typed text, keeps the category.
  s.amount_var().set("1");
  s.category_var().set("Salaries");
  ExpensesDriver::click(s.cancel_edit_button());
  EXPECT_EQ(d.fields(), (Names{ids::today_local(), "Salaries", "", ""}));
  EXPECT_FALSE(s.editing_expense_id());
}

TEST_F(ExpensesScreenTest, UpdateOfAVanishedExpenseKeepsTheTypedValues) {
  // Deleted between Edit and Save, so the update finds no row.
  const std::string id = expenses::create_expense("2024-06-01", "Other", 75.0, "courier");
  ExpensesDriver d = open();
  d.select({d.row_with("courier")});
  ExpensesDriver::click(d.s.edit_button());
  d.fill("2024-06-03", "Fuel/Transport", "80", "courier, corrected");
  expenses::delete_expense(id, false);  // as a Refresh does

  ExpensesDriver::click(d.s.save_button());
  // The update fails with one box, leaves edit mode and keeps every typed value; nothing is
  // inserted.
  ASSERT_EQ(boxes("error").size(), 1u);
  EXPECT_EQ(boxes("error")[0].title, "Not saved");
  EXPECT_EQ(boxes("error")[0].message, "This expense no longer exists; the changes were not saved.");
  EXPECT_EQ(d.mode(), "Add Daily Expense / Save Expense");
  EXPECT_FALSE(d.cancel_shown());
  EXPECT_EQ(d.fields(), (Names{"2024-06-03", "Fuel/Transport", "80", "courier, corrected"}));
  EXPECT_TRUE(d.rows().empty());
  EXPECT_EQ(count_of("SELECT COUNT(*) AS n FROM expenses"), 0);

  // The kept values save as a new expense.
  ExpensesDriver::click(d.s.save_button());
  EXPECT_EQ(d.rows(), (Rows{{"2024-06-03", "Fuel/Transport", "৳80.00", "courier, corrected"}}));
  // The second save raises no new box.
  EXPECT_EQ(boxes("error").size(), 1u);
}

TEST_F(ExpensesScreenTest, EditOfAnExpenseGoneBeforeLoadingDoesNothing) {
  const std::string id = expenses::create_expense("2024-06-01", "Other", 75.0, "courier");
  ExpensesDriver d = open();
  // The row stays listed while its expense is gone; Edit then does nothing and asks nothing.
  expenses::delete_expense(id, false);
  d.select({d.row_with("courier")});
  ExpensesDriver::click(d.s.edit_button());
  EXPECT_FALSE(d.s.editing_expense_id());
  EXPECT_EQ(d.mode(), "Add Daily Expense / Save Expense");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ExpensesScreenTest, DeleteAsksAndLeavesATombstone) {
  const std::string tea = expenses::create_expense("2024-06-02", "Other", 20.0, "tea");
  const std::string rent = expenses::create_expense("2024-06-01", "Office Rent", 9000.0, "rent");
  ExpensesDriver d = open();
  ExpensesScreen& s = d.s;

  // With nothing selected, Delete shows the info box and no confirmation.
  ExpensesDriver::click(s.delete_button());
  ASSERT_EQ(boxes("info").size(), 1u);
  EXPECT_EQ(boxes("info")[0].title, "Select an expense");

  d.select({d.row_with("tea")});
  // Answering no deletes nothing and adds no pending-delete id.
  dialogs->answer_yes_no(false);
  ExpensesDriver::click(s.delete_button());
  ASSERT_EQ(boxes("yes_no").size(), 1u);
  EXPECT_EQ(boxes("yes_no")[0].title, "Confirm");
  EXPECT_EQ(boxes("yes_no")[0].message, "Delete this expense?");
  EXPECT_EQ(d.rows().size(), 2u);
  EXPECT_TRUE(pending_deletes::list_ids(pending_deletes::EXPENSE).empty());

  // Deleting another expense keeps the edit in progress.
  d.select({d.row_with("rent")});
  ExpensesDriver::click(s.edit_button());
  s.amount_var().set("9500");
  d.select({d.row_with("tea")});
  dialogs->answer_yes_no(true);
  ExpensesDriver::click(s.delete_button());
  EXPECT_EQ(d.rows(), (Rows{{"2024-06-01", "Office Rent", "৳9,000.00", "rent"}}));
  // A confirmed delete records the expense id under pending_deletes::EXPENSE.
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::EXPENSE), (Names{tea}));
  EXPECT_EQ(s.editing_expense_id(), rent);
  // The typed amount of the edit survives the reload after deleting another row.
  EXPECT_EQ(s.amount_var().text(), "9500");

  // Deleting the one being edited returns to add mode.
  d.select({d.row_with("rent")});
  dialogs->answer_yes_no(true);
  ExpensesDriver::click(s.delete_button());
  EXPECT_TRUE(d.rows().empty());
  EXPECT_EQ(d.mode(), "Add Daily Expense / Save Expense");
  // Back to add mode with today's date; the category of the deleted edit stays chosen.
  EXPECT_EQ(d.fields(), (Names{ids::today_local(), "Office Rent", "", ""}));
  // Both deleted ids are now recorded.
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::EXPENSE).size(), 2u);
}

TEST_F(ExpensesScreenTest, SearchUsesTheTextAsTyped) {
  expenses::create_expense("2024-06-01", "Office Rent", 9000.0, "June 100% paid");
  expenses::create_expense("2024-05-01", "Fuel/Transport", 300.0, "diesel");
  expenses::create_expense("2024-04-01", "Other", 5.0, "tip");
  ExpensesDriver d = open();
  const auto notes = [&] {
    Names shown;
    for (const auto& row : d.rows()) shown.push_back(row.at(3));
    return shown;
  };
  struct Case {
    std::string text;
    Names notes;
  };
  // Matches cover date, category regardless of case, and note; "%" and "_" act as wildcards, so
  // "0%" matches every row because each date holds a 0, and "t_p" matches "tip"; quote text
  // matches nothing and the table survives for the last case.
  const std::vector<Case> cases = {
      {"2024-05", {"diesel"}},
      {"RENT", {"June 100% paid"}},
      {" ", {"June 100% paid"}},  // not trimmed: only texts holding a blank
      {"0%", {"June 100% paid", "diesel", "tip"}},
      {"t_p", {"tip"}},
      {"'; DROP TABLE expenses; --", {}},
      {"", {"June 100% paid", "diesel", "tip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search '" + c.text + "'");
    d.search(c.text);
    EXPECT_EQ(notes(), c.notes);
  }
}

TEST_F(ExpensesScreenTest, FailedSaveKeepsTheForm) {
  ExpensesDriver d = open();
  // With the table gone the insert fails, and the form must keep every typed value.
  database::get_connection().execute("DROP TABLE expenses");
  d.fill("2024-06-01", "Other", "10", "x");
  ExpensesDriver::click(d.s.save_button());
  EXPECT_EQ(d.fields(), (Names{"2024-06-01", "Other", "10", "x"}));
}

// The main window reloads the tab when it is selected and after a Refresh.
class ExpensesTabTest : public testing::BackendTest {
 protected:
  // Waits for any running sync so the window is not destroyed while one is underway.
  ~ExpensesTabTest() override {
    if (window) testing::pump_until([&] { return !window->sync_in_progress(); });
  }
  AppWindow& open_window() {
    AppWindowOptions options;
    options.dialogs = dialogs;
    window = std::make_unique<AppWindow>(std::move(options));
    // update lays out the window and shows its first tab.
    window->interp().update();
    return *window;
  }
  Names notes() {
    const tk::Treeview& tree = window->expenses_screen().tree();
    Names shown;
    for (const std::string& item : tree.items()) shown.push_back(tree.item_values(item).at(3));
    return shown;
  }

  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::unique_ptr<AppWindow> window;
};

// An expense added after opening stays hidden until the Expenses tab is selected, which reloads
// the list.
TEST_F(ExpensesTabTest, SelectingTheTabReloadsTheList) {
  AppWindow& w = open_window();
  EXPECT_EQ(w.page(Tab::expenses), w.expenses_screen().widget());
  EXPECT_EQ(w.page(Tab::services), w.services_screen().widget());
  expenses::create_expense("2024-06-01", "Other", 10.0, "added elsewhere");
  EXPECT_TRUE(notes().empty());
  w.notebook().select(w.page(Tab::expenses));
  w.interp().update();
  EXPECT_EQ(notes(), (Names{"added elsewhere"}));
}

TEST_F(ExpensesTabTest, ARefreshThatRemovesExpensesReloadsTheTab) {
  const std::string kept = expenses::create_expense("2024-06-01", "Other", 10.0, "kept");
  const std::string gone = expenses::create_expense("2024-06-02", "Other", 20.0, "deleted on the web");
  // The first sync sends both expenses, so the backend holds them before one is removed there.
  ASSERT_TRUE(sync::sync_now().ok);
  AppWindow& w = open_window();
  EXPECT_EQ(notes(), (Names{"deleted on the web", "kept"}));

  backend.remove(testing::SubstituteBackend::EXPENSES, gone);
  // Refresh syncs in the background; the test pumps events until it ends.
  w.refresh_button().call({"invoke"});
  ASSERT_TRUE(testing::pump_until([&] { return !w.sync_in_progress(); }));
  EXPECT_EQ(w.sync_status_var().text(), "Refreshed");
  // The removed expense is deleted locally and the tab reloaded; one info box reports the count.
  EXPECT_EQ(notes(), (Names{"kept"}));
  ASSERT_EQ(dialogs->calls_of("info").size(), 1u);
  EXPECT_EQ(dialogs->calls_of("info")[0].message,
            "1 expense entry deleted on the web dashboard have been removed here too.");
  EXPECT_TRUE(expenses::get_by_id(kept));
}

}  // namespace
}  // namespace ostrac
