/*
 * Tests line-item entry in two layers. The first is the pure functions collect, running_total and
 * price_text, which turn row texts into validated items, a live total and a price string. The
 * second is the LineItems widget, whose rows each have a pick-list of active services, an amount
 * entry and a remove button. Widget tests run on a real Tk interpreter whose prompts are answered
 * from a queue by ActingDialogs, which can also act while a prompt is open. Services are seeded
 * through the repository before make() builds the widget, because the pick-lists are filled from
 * that catalogue.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/db/repositories/services.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/line_items.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

using line_items::RowText;

// The pick-lists' last entry, as the user reads it.
constexpr const char* ADD_NEW = "+ Add new service...";

// Runs one action while the next input prompt is open, as a click that reaches the form would.
class ActingDialogs : public testing::RecordingDialogs {
 public:
  // Runs at most once: ask_string clears it before calling it, so the action cannot fire again for
  // a later prompt or for a prompt opened from within it.
  std::function<void()> while_asking;

  // The action runs before the queued answer is taken, so the widget receives the answer only
  // after the row may already have changed.
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        const std::string& parent) override {
    if (while_asking) std::exchange(while_asking, nullptr)();
    return RecordingDialogs::ask_string(title, prompt, parent);
  }
};

// One collect input with its expected outcome. On success error is empty and items holds the
// parsed rows; on failure items is empty and error holds the message.
struct CollectCase {
  const char* name;
  std::vector<RowText> rows;
  std::vector<InvoiceItem> items;
  std::string error;
};

// Amounts must read as finite numbers. Exponents, underscores between digits and the non-ASCII
// digits in "Port" (read as 500) all parse, but commas do not. A value that rounds below one
// paisa, such as 0, -5 or 0.004, gets the same message as an empty amount, while 0.005 rounds up
// to 0.01. Rows are checked top to bottom and the first bad one names the error. A sum that
// overflows to infinity blames the row that caused it.
TEST(LineItemsCollectTest, ChecksRowsInOrderAndStoresPaisa) {
  const std::vector<CollectCase> cases = {
      {"trimmed_texts_and_number_forms",
       {{"  Customs  ", " 100 "}, {"Freight", "1e3"}, {"Port", "\u09EB\u09E6\u09E6"}, {"Tax", "1_000"}},
       {{"Customs", 100.0}, {"Freight", 1000.0}, {"Port", 500.0}, {"Tax", 1000.0}},
       ""},
      {"blank_rows_skipped_anywhere", {{" ", ""}, {"Freight", "5"}, {"", "  "}}, {{"Freight", 5.0}}, ""},
      {"every_row_blank", {{"", ""}, {"  ", " "}}, {}, "Add at least one line item."},
      {"amount_without_particular", {{"  ", "100"}}, {}, "Enter a particular/description for each line item."},
      {"words_are_not_amounts", {{"Freight", "abc"}}, {}, "Enter a valid amount for 'Freight'."},
      {"thousands_separator", {{"Freight", "1,500"}}, {}, "Enter a valid amount for 'Freight'."},
      {"infinity", {{"Freight", "inf"}}, {}, "Enter a valid amount for 'Freight'."},
      {"empty_amount", {{" Freight ", ""}}, {}, "Enter an amount for 'Freight'."},
      {"zero", {{"Freight", "0"}}, {}, "Enter an amount for 'Freight'."},
      {"negative", {{"Freight", "-5"}}, {}, "Enter an amount for 'Freight'."},
      {"below_half_a_paisa", {{"Freight", "0.004"}}, {}, "Enter an amount for 'Freight'."},
      {"half_paisas_stored_rounded", {{"A", "0.005"}, {"B", "0.005"}, {"C", "0.005"}},
       {{"A", 0.01}, {"B", 0.01}, {"C", 0.01}}, ""},
      {"first_bad_row_wins", {{"Good", "1"}, {"Second", "x"}, {"", "3"}}, {}, "Enter a valid amount for 'Second'."},
      {"sum_beyond_any_number", {{"Big", "1e308"}, {"Bigger", "1e308"}}, {}, "Enter a valid amount for 'Bigger'."},
  };
  for (const CollectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // collect returns both fields every time, so each case checks the error and the items
    // together.
    const line_items::Collected collected = line_items::collect(c.rows);
    EXPECT_EQ(collected.error, c.error);
    EXPECT_EQ(collected.items, c.items);
  }
}

// Unreadable or non-positive amounts add nothing: -5 and 0 drop out, leaving 10 + 2.5 = 7.5. Each
// amount is rounded to paisa before summing, so three 0.005 rows make 0.03 rather than 0.015.
// price_text writes 500 as 500.0 and 1500.5 unchanged.
TEST(LineItemsCollectTest, RunningTotalCountsWhatReads) {
  EXPECT_EQ(line_items::running_total({{"", ""}, {"x", "abc"}, {"", "  "}, {"", "1,5"}}), 0.0);
  EXPECT_EQ(line_items::running_total({{"", "-5"}, {"", "0"}, {"", " 10 "}, {"", "2.5"}}), 7.5);
  EXPECT_DOUBLE_EQ(line_items::running_total({{"", "0.005"}, {"", "0.005"}, {"", "0.005"}}), 0.03);
  EXPECT_EQ(line_items::price_text(500.0), "500.0");
  EXPECT_EQ(line_items::price_text(1500.5), "1500.5");
}

class LineItemsTest : public testing::DataDirTest {
 protected:
  // Installing the dialogs object before any widget exists sends every prompt and error box to the
  // queue.
  LineItemsTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
  }

  // Services must exist before this call, because the pick-lists read the catalogue when rows are
  // built. load_rows with no rows still leaves one blank row.
  std::unique_ptr<LineItems> make() {
    auto items = std::make_unique<LineItems>(main, "");
    items->container().pack({{"-fill", "x"}});
    items->load_rows({});
    return items;
  }

  // Setting the variable alone fires nothing, as the typed-name check shows; the event makes it
  // count as a choice from the list.
  static void pick(const LineItems::Row& row, const std::string& text) {
    row.particular->set(text);
    row.combo.generate("<<ComboboxSelected>>");
  }

  // Expected pick-list values: the names, followed by the add-new entry, which comes last.
  static std::vector<std::string> with_sentinel(std::vector<std::string> names) {
    names.emplace_back(ADD_NEW);
    return names;
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<ActingDialogs> dialogs = std::make_shared<ActingDialogs>();
};

// Names appear once each, in name order. Inactive services are left out, and the add-new entry
// ends even an empty list.
TEST_F(LineItemsTest, PickListsOfferTheCatalogueOnceByName) {
  {
    const auto empty = make();
    ASSERT_EQ(empty->rows().size(), 1u);
    EXPECT_EQ(empty->rows()[0]->combo.values(), with_sentinel({}));
  }
  services::create_service("Transport", 100.0);
  services::create_service("Customs", std::nullopt);
  services::create_service("Transport", 250.0);
  const std::string gone = services::create_service("Archived", 1.0);
  services::deactivate_service(gone);

  const auto items = make();
  EXPECT_EQ(items->service_names(), (std::vector<std::string>{"Customs", "Transport"}));
  EXPECT_EQ(items->rows()[0]->combo.values(), with_sentinel({"Customs", "Transport"}));
  EXPECT_EQ(items->rows()[0]->combo.cget("-width").str(), "24");
  EXPECT_EQ(items->rows()[0]->amount_entry.cget("-width").str(), "10");
  EXPECT_EQ(items->rows()[0]->remove_button.cget("-text").str(), "\u2715");
  // The later of two same-named services is the one looked up.
  EXPECT_EQ(items->service_by_label().at("Transport").default_price, 250.0);
}

// make gives one row and three more are added, so rows 0 to 3 exist. Only a pick fills the
// default, and only into an amount that is exactly empty. Whitespace counts as text, a typed 200
// is kept, and a service without a price leaves the amount blank. The total ends at 500 + 200 =
// 700.00.
TEST_F(LineItemsTest, DefaultPriceFillsOnlyAnEmptyAmount) {
  services::create_service("Customs", 500.0);
  services::create_service("Transport", std::nullopt);
  const auto items = make();
  items->add_row();
  items->add_row();
  items->add_row();
  const auto& rows = items->rows();

  pick(*rows[0], "Customs");
  EXPECT_EQ(rows[0]->amount->text(), "500.0");
  EXPECT_EQ(items->total_var().text(), "\u09F3500.00");

  rows[1]->amount->set("  ");
  pick(*rows[1], "Customs");
  EXPECT_EQ(rows[1]->amount->text(), "  ");

  rows[2]->amount->set("200");
  pick(*rows[2], "Customs");
  EXPECT_EQ(rows[2]->amount->text(), "200");

  pick(*rows[3], "Transport");
  EXPECT_EQ(rows[3]->amount->text(), "");
  // Typing a name fills nothing: only a pick from the list does.
  rows[3]->particular->set("Customs");
  EXPECT_EQ(rows[3]->amount->text(), "");
  EXPECT_EQ(items->total_var().text(), "\u09F3700.00");
}

// Each queued string answers one prompt in order: a name, then a price. A cancelled or blank name
// clears the row's particular and asks for no price. A non-numeric price stores the service
// without one, reports an error and leaves the amount alone. A good price, trimmed, fills the
// empty amount and becomes the default, and the new name reaches every row's list.
TEST_F(LineItemsTest, NewServicePrompt) {
  services::create_service("Transport", std::nullopt);
  const auto items = make();
  items->add_row();
  const auto& rows = items->rows();

  // Cancelled, then blank: the sentinel leaves the row and nothing is stored.
  dialogs->answer_string(std::nullopt);
  pick(*rows[0], ADD_NEW);
  EXPECT_EQ(rows[0]->particular->text(), "");
  dialogs->answer_string("   ");
  pick(*rows[0], ADD_NEW);
  EXPECT_EQ(rows[0]->particular->text(), "");
  EXPECT_EQ(services::list_active().size(), 1u);
  ASSERT_EQ(dialogs->calls_of("string").size(), 2u);
  EXPECT_EQ(dialogs->calls()[0].title, "New Service");
  EXPECT_EQ(dialogs->calls()[0].message, "Enter the new service name:");

  // A price that is not a number: the service is stored without one and the amount stays.
  dialogs->answer_string("  Air Freight ");
  dialogs->answer_string("abc");
  pick(*rows[0], ADD_NEW);
  EXPECT_EQ(rows[0]->particular->text(), "Air Freight");
  EXPECT_EQ(rows[0]->amount->text(), "");
  const std::vector<testing::DialogCall> asked = dialogs->calls_of("string");
  EXPECT_EQ(asked.back().message, "Default price for this service (\u09F3, optional \u2014 leave blank to skip):");
  ASSERT_EQ(dialogs->calls_of("error").size(), 1u);
  EXPECT_EQ(dialogs->calls_of("error")[0].title, "Invalid input");
  EXPECT_EQ(dialogs->calls_of("error")[0].message, "Default price must be a number \u2014 service saved without one.");

  // A good price fills the empty amount; the new name reaches every row's list in name order.
  dialogs->answer_string("Customs");
  dialogs->answer_string(" 1500.50 ");
  pick(*rows[1], ADD_NEW);
  EXPECT_EQ(rows[1]->particular->text(), "Customs");
  EXPECT_EQ(rows[1]->amount->text(), "1500.5");
  EXPECT_EQ(items->total_var().text(), "\u09F31,500.50");
  for (const auto& row : rows) {
    EXPECT_EQ(row->combo.values(), with_sentinel({"Air Freight", "Customs", "Transport"}));
  }
  // list_active returns the services in name order here: Air Freight without a price, Customs at
  // 1500.5, then Transport.
  const std::vector<ServiceRow> stored = services::list_active();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].default_price, std::nullopt);
  EXPECT_EQ(stored[1].default_price, 1500.5);
  // Every queued answer was consumed, so no prompt was skipped or added.
  EXPECT_EQ(dialogs->unused_answers(), 0u);
}

// The asking row is removed from inside the prompt. A blank name needs only one answer, while Port
// also needs a price answer, which is empty. Either way the removed row's Tcl variable must not be
// recreated by writing the answer into it. Port is still stored as a service, hence one active
// service at the end.
TEST_F(LineItemsTest, ARowRemovedWhilePromptingIsLeftAlone) {
  const auto items = make();
  items->load_rows({{"Keep", "1"}});
  for (const std::optional<std::string>& name : {std::optional<std::string>("  "), std::optional<std::string>("Port")}) {
    SCOPED_TRACE(name.value_or("cancelled"));
    items->add_row("Other", "2");
    const LineItems::Row& asking = *items->rows().back();
    const std::string gone_var = asking.particular->name();
    // Invoking the row's remove button does what a click during the prompt would do.
    dialogs->while_asking = [&] { asking.remove_button.call({"invoke"}); };
    dialogs->answer_string(name);
    if (name->find_first_not_of(' ') != std::string::npos) dialogs->answer_string("");
    pick(asking, ADD_NEW);
    ASSERT_EQ(items->rows().size(), 1u);
    EXPECT_EQ(items->rows()[0]->particular->text(), "Keep");
    EXPECT_EQ(interp.call({"info", "exists", gone_var}).str(), "0") << "nothing is written for the removed row";
  }
  EXPECT_EQ(services::list_active().size(), 1u);
}

// Removing the only row is ignored. With three rows (blank, 300, 25.5), removing the middle one
// destroys its frame and drops the total from 325.50 to 25.50. The last two removals take the
// blank first row, and then the second is refused.
TEST_F(LineItemsTest, RemoveNeverTakesTheLastRow) {
  const auto items = make();
  items->rows()[0]->remove_button.call({"invoke"});
  ASSERT_EQ(items->rows().size(), 1u);
  items->add_row("Transport", "300");
  items->add_row("Port", "25.5");
  ASSERT_EQ(items->total_var().text(), "\u09F3325.50");
  const tk::Widget middle_frame = items->rows()[1]->frame;
  items->rows()[1]->remove_button.call({"invoke"});
  ASSERT_EQ(items->rows().size(), 2u);
  EXPECT_FALSE(middle_frame.exists());
  EXPECT_EQ(items->rows()[1]->particular->text(), "Port");
  EXPECT_EQ(items->total_var().text(), "\u09F325.50");
  items->rows()[0]->remove_button.call({"invoke"});
  items->rows()[0]->remove_button.call({"invoke"});
  ASSERT_EQ(items->rows().size(), 1u);
  EXPECT_EQ(items->rows()[0]->particular->text(), "Port");
}

// Key events only reach a mapped, focused entry, so the test waits for both. The total is
// recomputed on KeyPress, as the final check without a release shows. "12." reads as 12.00, each
// BackSpace removes one character, and "1x" is unreadable.
TEST_F(LineItemsTest, TotalFollowsEveryKeystroke) {
  const auto items = make();
  items->container().interp().call({"wm", "geometry", ".", "600x200"});
  const tk::Entry entry = items->rows()[0]->amount_entry;
  ASSERT_TRUE(testing::pump_until([&] { return entry.is_mapped(); }));
  interp.call({"focus", "-force", entry.path()});
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"focus"}).str() == entry.path(); }));

  const std::vector<std::pair<std::string, std::string>> keys = {
      {"1", "\u09F31.00"}, {"2", "\u09F312.00"}, {"period", "\u09F312.00"}, {"5", "\u09F312.50"},
      {"BackSpace", "\u09F312.00"}, {"BackSpace", "\u09F312.00"}, {"BackSpace", "\u09F31.00"},
  };
  for (const auto& [key, total] : keys) {
    SCOPED_TRACE(key);
    entry.generate("<KeyPress>", {{"-keysym", key}});
    entry.generate("<KeyRelease>", {{"-keysym", key}});
    EXPECT_EQ(items->total_var().text(), total);
  }
  EXPECT_EQ(items->rows()[0]->amount->text(), "1");
  // A letter makes the row unreadable: it drops out of the total until it reads again.
  entry.generate("<KeyPress>", {{"-keysym", "x"}});
  EXPECT_EQ(items->total_var().text(), "\u09F30.00");
}

TEST_F(LineItemsTest, LoadRowsReplacesEveryRow) {
  const auto items = make();
  items->add_row("Old", "1");
  // Texts with Tcl brackets are shown literally, not evaluated as commands. The old rows' frames
  // are gone, leaving two frames under the container, and 5000 + 12.5 gives 5,012.50.
  items->load_rows({{"Customs", "5000.0"}, {"Transport [exec ls]", "12.5"}});
  ASSERT_EQ(items->rows().size(), 2u);
  EXPECT_EQ(items->rows()[0]->combo.text(), "Customs");
  EXPECT_EQ(items->rows()[1]->combo.text(), "Transport [exec ls]");
  EXPECT_EQ(items->total_var().text(), "\u09F35,012.50");
  EXPECT_EQ(items->container().children().size(), 2u);
  items->load_rows({});
  ASSERT_EQ(items->rows().size(), 1u);
  EXPECT_EQ(items->texts()[0].particular, "");
  EXPECT_EQ(items->total_var().text(), "\u09F30.00");
}

}  // namespace
}  // namespace ostrac
