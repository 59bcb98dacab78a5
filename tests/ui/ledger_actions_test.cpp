/*
 * Exercises the ledger of a customer's detail screen against a real Tk interpreter, with message
 * boxes routed to a recording dialogs object so prompts can be answered and checked. The fixture
 * seeds two invoices and two payments through the repositories, then builds the screen and lays it
 * out. Tests select rows, invoke action buttons by index, and inspect the recorded calls, the open
 * toplevel windows, the tree's rows, the summary cards and the repositories. Several tests change
 * the data behind the screen's back to check that actions on rows gone since the last reload do
 * nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/payment_form.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;

// press uses an Action's value as an index into the screen's action_buttons, so the enumerators
// must stay in the same order as those buttons.
enum Action { PRINT, ATTACHMENTS, EDIT_INVOICE, DELETE_INVOICE, EDIT_PAYMENT, DELETE_PAYMENT };

// Text of the "Select a row" info box. Invoice actions show INVOICE_ROW and payment actions show
// PAYMENT_ROW when the topmost selected row is missing or is of the other kind.
constexpr const char* INVOICE_ROW = "Select an invoice row from the ledger.";
constexpr const char* PAYMENT_ROW = "Select a payment row from the ledger.";

// Karim's file; the ledger, oldest first: INV-001 (1000, 2024-02-01), its advance payment of 400,
// INV-002 (500, 2024-02-05), a payment of 200 by "Rocket" without a note (2024-02-06).
class LedgerActionsTest : public testing::DataDirTest {
 protected:
  // Order matters: the dialogs object is installed before anything can open a box, and the data is
  // written before the screen is built, so its first load already shows all four rows.
  LedgerActionsTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    // A fixed window size gives the ledger tree enough height for every row, so bbox in
    // double_click_row finds each one and the space below the last row stays clickable.
    interp.call({"wm", "geometry", ".", "1150x720+0+0"});
    customer = customers::create_customer("CUS-001", "Karim");
    first = invoices::create_invoice({.customer_id = customer,
                                      .invoice_no = "INV-001",
                                      .date = "2024-02-01",
                                      .items = {{"Customs", 1000.0}},
                                      .paid_now = 400.0});
    // paid_now makes create_invoice record one payment for the invoice, so the first listed
    // payment is that advance.
    advance = payments::list_for_invoice(first).at(0).id;
    second = invoices::create_invoice(
        {.customer_id = customer, .invoice_no = "INV-002", .date = "2024-02-05", .items = {{"Transport", 500.0}}});
    rocket = invoices::record_payment(second, "2024-02-06", 200.0, "Rocket");
    screen = std::make_unique<CustomerDetailScreen>(main, customer, [] {});
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    // Processes pending geometry so the tree has real sizes before any test reads bbox or height.
    interp.update();
  }

  // Closes any dialog a test left open, before the screen and interpreter members are destroyed
  // after this body.
  ~LedgerActionsTest() override {
    for (const tk::Widget& window : dialog_windows()) window.destroy();
  }

  const tk::Treeview& tree() const { return screen->ledger_tree(); }
  std::vector<std::string> items() const { return tree().items(); }
  // Rows are indices into the tree's current item list, which is fetched again for each index. An
  // empty list leaves no row selected, which the "nothing" cases rely on.
  void select(const std::vector<std::size_t>& rows) const {
    std::vector<std::string> chosen;
    for (std::size_t row : rows) chosen.push_back(items().at(row));
    tree().call({"selection", "set", tk::Word(chosen)});
  }
  // Invokes the button as a click would, then runs the event loop so any window it opens exists
  // before the test looks.
  void press(Action action) {
    screen->action_buttons().at(action).call({"invoke"});
    interp.update();
  }

  // A child of the root counts as a dialog when Tk reports it as its own toplevel; frames inside
  // the screen report the root instead.
  std::vector<tk::Widget> dialog_windows() {
    std::vector<tk::Widget> found;
    for (const tk::Widget& child : main.children()) {
      if (child.exists() && interp.call({"winfo", "toplevel", child.path()}).str() == child.path()) found.push_back(child);
    }
    return found;
  }
  // The one open dialog window, which must have this title.
  tk::Widget the_dialog(const std::string& title) {
    const std::vector<tk::Widget> windows = dialog_windows();
    EXPECT_EQ(windows.size(), 1u);
    // Returns an empty widget after the failed expectation so that no empty list gets indexed.
    if (windows.empty()) return {};
    EXPECT_EQ(interp.call({"wm", "title", windows[0].path()}).str(), title);
    return windows[0];
  }
  // Searches every themed button under the window by its label text. A miss records a failure and
  // yields an empty widget.
  static tk::Widget button(const tk::Widget& window, const std::string& text) {
    for (const tk::Widget& candidate : testing::descendants_of_class(window, "TButton")) {
      if (candidate.cget("-text").str() == text) return candidate;
    }
    ADD_FAILURE() << "no button " << text;
    return {};
  }
  // Texts of every themed entry under the window, in the order descendants_of_class returns them,
  // which the tests treat as the form's field order.
  static std::vector<std::string> entries(const tk::Widget& window) {
    std::vector<std::string> texts;
    for (const tk::Widget& entry : testing::descendants_of_class(window, "TEntry")) {
      texts.push_back(tk::Entry(entry.interp(), entry.path()).text());
    }
    return texts;
  }

  // Reads the second child of each card in the stats frame, the label holding its value. With the
  // fixture's data the four values are the invoice count, total billed, total paid and total due:
  // 2, 1,500.00, 600.00, 900.00.
  std::vector<std::string> card_values() const {
    std::vector<std::string> values;
    for (const tk::Widget& card : screen->stats_frame().children()) values.push_back(card.children()[1].cget("-text").str());
    return values;
  }
  // Third column of every ledger row, in tree order.
  std::vector<std::string> references() const {
    std::vector<std::string> shown;
    for (const std::string& item : items()) shown.push_back(tree().item_values(item).at(2));
    return shown;
  }

  // Tk's bbox gives the x, y, width and height of a visible row, and nothing otherwise. The click
  // lands 5 pixels in from the left edge, at y plus half the height.
  void double_click_row(std::size_t row) const {
    std::vector<int> box;
    for (const tk::Obj& word : tree().call({"bbox", items().at(row)}).elements()) box.push_back(std::stoi(word.str()));
    // ASSERT only leaves this helper, so the calling test keeps running after a failure here.
    ASSERT_EQ(box.size(), 4u);
    testing::double_click(tree(), box[0] + 5, box[1] + box[3] / 2);
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::string customer, first, advance, second, rocket;
  std::unique_ptr<CustomerDetailScreen> screen;
};

// In fixture order the rows are 0 INV-001, 1 its advance, 2 INV-002 and 3 the payment of 200. Only
// the topmost selected row picks the target. {1, 2} starts with a payment, so invoice actions
// refuse. {1, 2, 3} edits the advance, whose date entry reads 2024-02-01.
TEST_F(LedgerActionsTest, TheTopmostSelectedRowDecidesAndWrongKindsGetTheirBox) {
  struct Case {
    const char* name;
    std::vector<std::size_t> selected;
    Action action;
    std::string box;        // the "Select a row" text, or empty when a dialog opens
    std::string window;     // the dialog's title
    std::string first_entry;  // what its first entry shows
  };
  const std::vector<Case> cases = {
      {"nothing_attachments", {}, ATTACHMENTS, INVOICE_ROW, "", ""},
      {"nothing_edit_invoice", {}, EDIT_INVOICE, INVOICE_ROW, "", ""},
      {"nothing_delete_invoice", {}, DELETE_INVOICE, INVOICE_ROW, "", ""},
      {"nothing_edit_payment", {}, EDIT_PAYMENT, PAYMENT_ROW, "", ""},
      {"nothing_delete_payment", {}, DELETE_PAYMENT, PAYMENT_ROW, "", ""},
      {"payment_over_invoices_edit_invoice", {1, 2}, EDIT_INVOICE, INVOICE_ROW, "", ""},
      {"payment_over_invoices_attachments", {1, 2}, ATTACHMENTS, INVOICE_ROW, "", ""},
      {"payment_over_invoices_delete_invoice", {1, 2}, DELETE_INVOICE, INVOICE_ROW, "", ""},
      {"invoice_over_payments_edit_payment", {2, 3}, EDIT_PAYMENT, PAYMENT_ROW, "", ""},
      {"invoice_over_payments_delete_payment", {0, 1}, DELETE_PAYMENT, PAYMENT_ROW, "", ""},
      {"payment_topmost_edit_payment", {1, 2, 3}, EDIT_PAYMENT, "", "Edit Payment", "2024-02-01"},
      {"lower_payment_edit_payment", {3}, EDIT_PAYMENT, "", "Edit Payment", "2024-02-06"},
      {"invoice_topmost_edit_invoice", {2, 3}, EDIT_INVOICE, "", "Edit Invoice", "INV-002"},
      {"invoice_topmost_attachments", {0, 1, 2}, ATTACHMENTS, "", "Invoice Attachments", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.selected);
    // Counting recorded calls from here keeps earlier cases' boxes out of this case's checks.
    const std::size_t before = dialogs->calls().size();
    press(c.action);
    // A refused action must show exactly one info box and leave no window open.
    if (!c.box.empty()) {
      ASSERT_EQ(dialogs->calls().size(), before + 1);
      EXPECT_EQ(dialogs->calls().back().kind, "info");
      EXPECT_EQ(dialogs->calls().back().title, "Select a row");
      EXPECT_EQ(dialogs->calls().back().message, c.box);
      EXPECT_TRUE(dialog_windows().empty());
      continue;
    }
    // When a dialog opens, no message box may be recorded alongside it.
    EXPECT_EQ(dialogs->calls().size(), before);
    const tk::Widget window = the_dialog(c.window);
    if (!c.first_entry.empty()) {
      ASSERT_FALSE(entries(window).empty());
      EXPECT_EQ(entries(window)[0], c.first_entry);
    }
    // Closing the dialog and running the loop leaves no window, so the next case's the_dialog sees
    // only its own.
    window.destroy();
    interp.update();
  }
}

// A double-click on a payment row shows its details in an info box. An empty note shows as a dash,
// and the amount carries a currency sign and two decimals.
TEST_F(LedgerActionsTest, ADoubleClickShowsAPaymentsDetailsAndNothingForAnInvoice) {
  double_click_row(3);
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "info");
  EXPECT_EQ(dialogs->calls()[0].title, "Payment Details");
  EXPECT_EQ(dialogs->calls()[0].message, "Date: 2024-02-06\nAmount: \u09F3200.00\nMethod: Rocket\nNote: \u2014");

  // On an invoice row the double-click still selects the row, but no box is recorded.
  double_click_row(0);
  EXPECT_EQ(dialogs->calls().size(), 1u) << "an invoice row shows nothing";
  EXPECT_EQ(tree().selection(), std::vector<std::string>{items()[0]});

  double_click_row(1);
  ASSERT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(dialogs->calls()[1].message,
            "Date: 2024-02-01\nAmount: \u09F3400.00\nMethod: cash\nNote: Advance payment at invoice creation");

  // Below the rows, with the payment row still selected: that payment's details.
  testing::double_click(tree(), 20, tree().height() - 5);
  ASSERT_EQ(dialogs->calls().size(), 3u);
  EXPECT_EQ(dialogs->calls()[2].message, dialogs->calls()[1].message);

  // A payment removed since the last reload: nothing.
  payments::delete_payment(advance);
  double_click_row(1);
  EXPECT_EQ(dialogs->calls().size(), 3u);
  // Neither a box nor any window may appear for the vanished payment.
  EXPECT_TRUE(dialog_windows().empty());
}

// One file is attached to both invoices. This lets the test check that the deleted invoice's
// attachment record and file survive, while the other invoice's copy is untouched.
TEST_F(LedgerActionsTest, DeletingAnInvoiceAsksThenTakesItsPaymentsAndKeepsItsAttachments) {
  const fs::path slip = data_dir() / "bl.pdf";
  std::ofstream(slip) << "scan";
  invoice_attachments::add_attachment(first, slip);
  invoice_attachments::add_attachment(second, slip);
  // Before deleting: 2 invoices, 1000 + 500 billed, 400 + 200 paid, 1500 - 600 due.
  EXPECT_EQ(card_values(), (std::vector<std::string>{"2", "\u09F31,500.00", "\u09F3600.00", "\u09F3900.00"}));

  select({0});
  const std::vector<std::string> shown = items();
  // The recording dialogs answer the next yes/no prompt with this value.
  dialogs->answer_yes_no(false);
  press(DELETE_INVOICE);
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "yes_no");
  EXPECT_EQ(dialogs->calls()[0].title, "Confirm");
  EXPECT_EQ(dialogs->calls()[0].message,
            "Delete invoice \"INV-001\" and all its payment records? This cannot be undone here.");
  EXPECT_TRUE(invoices::get_by_id(first));
  EXPECT_EQ(items(), shown) << "not reloaded";
  // Declining records nothing in pending_deletes; confirming below adds the invoice's id there.
  EXPECT_TRUE(pending_deletes::list_ids(pending_deletes::INVOICE).empty());

  dialogs->answer_yes_no(true);
  press(DELETE_INVOICE);
  // Confirming removes the invoice together with its advance payment, records its id as pending,
  // and reloads. The ledger now holds INV-002 and its payment, and the cards read 1, 500.00,
  // 200.00, 300.00.
  EXPECT_FALSE(invoices::get_by_id(first));
  EXPECT_FALSE(payments::get_by_id(advance));
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::INVOICE), std::vector<std::string>{first});
  EXPECT_EQ(invoice_attachments::list_for_invoice(first).size(), 1u);
  EXPECT_TRUE(fs::exists(data_dir() / "attachments" / first / "bl.pdf"));
  EXPECT_TRUE(fs::exists(data_dir() / "attachments" / second / "bl.pdf"));
  EXPECT_EQ(references(), (std::vector<std::string>{"INV-002", second}));  // a payment names its invoice by id
  EXPECT_EQ(card_values(), (std::vector<std::string>{"1", "\u09F3500.00", "\u09F3200.00", "\u09F3300.00"}));
  // With INV-001 gone, the payment form's chosen invoice is INV-002, the only one left.
  EXPECT_EQ(screen->payment_form().chosen_invoice_id(), second);

  // Gone since the last reload (a Refresh): nothing asked, nothing reloaded.
  invoices::delete_invoice(second, false);
  select({0});
  const std::vector<std::string> stale = items();
  press(DELETE_INVOICE);
  // The second confirmation was the last recorded call, so a count of 2 shows that no prompt was
  // raised for a row whose invoice no longer exists.
  EXPECT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(items(), stale);
}

// Deleting the payment of 200 puts INV-002's due back to its full 500. Paid falls from 600 to 400,
// so the cards become 2, 1,500.00, 400.00, 1,100.00.
TEST_F(LedgerActionsTest, DeletingAPaymentAsksThenRestoresTheInvoicesDue) {
  select({3});
  const std::vector<std::string> shown = items();
  dialogs->answer_yes_no(false);
  press(DELETE_PAYMENT);
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].title, "Confirm");
  EXPECT_EQ(dialogs->calls()[0].message,
            "Delete this payment record? The invoice's paid/due balance will be recalculated. This cannot be undone "
            "here.");
  EXPECT_TRUE(payments::get_by_id(rocket));
  EXPECT_EQ(items(), shown);

  dialogs->answer_yes_no(true);
  press(DELETE_PAYMENT);
  EXPECT_FALSE(payments::get_by_id(rocket));
  EXPECT_EQ(invoices::get_by_id(second)->due_amount, 500.0);
  EXPECT_EQ(pending_deletes::list_ids(pending_deletes::PAYMENT), std::vector<std::string>{rocket});
  // After the reload only three rows remain: both invoices and the advance.
  EXPECT_EQ(references().size(), 3u);
  EXPECT_EQ(card_values(), (std::vector<std::string>{"2", "\u09F31,500.00", "\u09F3400.00", "\u09F31,100.00"}));
}

// Cancel closes the dialog without touching the rows; Save closes it and reloads. Raising
// INV-002's line to 650 lifts billed to 1,650.00 and due to 1,050.00. Setting the payment of 200
// to 650 then pays INV-002 off, so paid becomes 1,050.00 and due 600.00.
TEST_F(LedgerActionsTest, EditDialogsReloadTheFileOnlyWhenTheySave) {
  select({2});
  press(EDIT_INVOICE);
  tk::Widget window = the_dialog("Edit Invoice");
  const std::vector<std::string> shown = items();
  button(window, "Cancel").call({"invoke"});
  interp.update();
  EXPECT_TRUE(dialog_windows().empty());
  EXPECT_EQ(items(), shown) << "cancel reloads nothing";

  select({2});
  press(EDIT_INVOICE);
  window = the_dialog("Edit Invoice");
  // Entries: number, date, AWB, AWB date, package, weight, then the line's amount.
  const std::vector<tk::Widget> fields = testing::descendants_of_class(window, "TEntry");
  ASSERT_GE(fields.size(), 7u);
  // Index 6 is the single line item's amount entry, per the order listed above.
  tk::Entry(interp, fields[6].path()).set_text("650");
  button(window, "Save").call({"invoke"});
  interp.update();
  EXPECT_TRUE(dialog_windows().empty());
  EXPECT_EQ(invoices::get_by_id(second)->amount, 650.0);
  EXPECT_EQ(card_values(), (std::vector<std::string>{"2", "\u09F31,650.00", "\u09F3600.00", "\u09F31,050.00"}));

  select({3});
  press(EDIT_PAYMENT);
  window = the_dialog("Edit Payment");
  // In the payment dialog, entry 0 is the date (as the first test's cases show) and entry 1 is the
  // amount.
  tk::Entry(interp, testing::descendants_of_class(window, "TEntry").at(1).path()).set_text("650");
  button(window, "Save").call({"invoke"});
  interp.update();
  EXPECT_EQ(invoices::get_by_id(second)->due_amount, 0.0);
  EXPECT_EQ(card_values(), (std::vector<std::string>{"2", "\u09F31,650.00", "\u09F31,050.00", "\u09F3600.00"}));
  // No info, error or confirm box was recorded across either save.
  EXPECT_TRUE(dialogs->calls().empty());
}

// Destroying the screen must also close its open edit dialog and release that dialog's grab, or
// the customer list would stay blocked.
TEST_F(LedgerActionsTest, AnEditDialogClosesWithTheFileItBelongsTo) {
  select({0});
  press(EDIT_INVOICE);
  ASSERT_EQ(dialog_windows().size(), 1u);
  screen.reset();  // back to the customer list
  interp.update();
  EXPECT_TRUE(dialog_windows().empty());
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
}

}  // namespace
}  // namespace ostrac
