/*
 * Exercises the payment edit dialog on one invoice, editing one of its two payments, with message
 * boxes captured by RecordingDialogs. open() launches the dialog from a button on the root and
 * remembers it in last. Its on_saved callback records whether that dialog was still open when the
 * callback ran. set_method writes a method straight into the payments table, so tests can seed
 * values the dialog does not offer. The tests cover prefilling, the method combobox and its custom
 * entry, the order and text of refused saves, repository errors shown as they come, and a save
 * that recomputes the invoice's paid and due amounts.
 */
#include "app/ui/invoices/edit_payment_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

// Invoice of 1000 with a payment of 500 (the one edited) and another of 300.
class EditPaymentDialogTest : public testing::DataDirTest {
 protected:
  // Only the first payment's id is kept, since that is the one edited. The second payment of 300
  // limits the edited amount to 1000 - 300 = 700.
  EditPaymentDialogTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    interp.call({"wm", "geometry", ".", "600x400+0+0"});
    opener.pack();
    interp.update();
    customer = customers::create_customer("CUS-001", "Karim");
    invoice = invoices::create_invoice(
        {.customer_id = customer, .invoice_no = "INV-001", .date = "2024-03-01", .items = {{"Customs", 1000.0}}});
    payment = invoices::record_payment(invoice, "2024-03-02", 500.0, "bKash", "first part");
    invoices::record_payment(invoice, "2024-03-03", 300.0);
  }

  std::shared_ptr<EditPaymentDialog> open(const std::string& payment_id) {
    auto dialog = EditPaymentDialog::open(opener, payment_id, [this] {
      // last is set after open returns. The callback runs later during a save, when last is that
      // same dialog, so false means the window had closed first.
      open_at_save.push_back(last && last->is_open());
      ++saved;
    });
    last = dialog;
    interp.update();
    return dialog;
  }

  void set_method(const std::string& method) {
    // Writes the method with raw SQL, so values outside the combobox's presets can be stored.
    database::get_connection().execute("UPDATE payments SET method = ? WHERE id = ?", {method, payment});
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  tk::Widget opener = tk::button(main, {{"-text", "Edit Selected Payment"}});
  // Records each message box the dialog shows, with kind, title, message and parent.
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::string customer, invoice, payment;
  std::shared_ptr<EditPaymentDialog> last;
  int saved = 0;
  std::vector<bool> open_at_save;
};

TEST_F(EditPaymentDialogTest, AMissingPaymentLeavesNoWindowAndNoMessage) {
  const auto dialog = open("no-such-payment");
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(main.children().size(), 1u);  // the opener only
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(saved, 0);
}

TEST_F(EditPaymentDialogTest, OpensModalWithTheStoredValues) {
  const auto dialog = open(payment);
  const std::string path = dialog->modal().path();
  EXPECT_EQ(interp.call({"wm", "title", path}).str(), "Edit Payment");
  EXPECT_EQ(interp.call({"wm", "minsize", path}).str(), "320 260");
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == path; }));
  EXPECT_EQ(dialog->date_var().text(), "2024-03-02");
  // The stored amount of 500 is shown as "500.0".
  EXPECT_EQ(dialog->amount_var().text(), "500.0");
  EXPECT_EQ(dialog->note_var().text(), "first part");
  // The readonly combobox offers only these presets, with "other" last, and "other" enables the
  // custom entry.
  EXPECT_EQ(dialog->method_combo().values(), (std::vector<std::string>{"cash", "bank", "bKash", "Nagad", "other"}));
  EXPECT_EQ(dialog->method_combo().cget("-state").str(), "readonly");

  dialog->cancel_button().call({"invoke"});
  interp.update();
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
  EXPECT_EQ(saved, 0);
}

TEST_F(EditPaymentDialogTest, MethodPrefillAndTheCustomEntry) {
  struct Case {
    std::string stored;
    std::string method;
    std::string custom;
    std::string entry_state;
  };
  // Any stored method outside the presets, matched case-sensitively and untrimmed, opens as
  // "other" with the stored text kept exactly in the custom field. A stored "other" opens with an
  // empty custom field. A preset opens as itself, with the custom entry disabled.
  for (const Case& c : std::vector<Case>{{"Rocket", "other", "Rocket", "normal"},
                                         {"Cash", "other", "Cash", "normal"},
                                         {" upay ", "other", " upay ", "normal"},
                                         {"other", "other", "", "normal"},
                                         {"bKash", "bKash", "", "disabled"}}) {
    SCOPED_TRACE(c.stored);
    set_method(c.stored);
    const auto dialog = open(payment);
    EXPECT_EQ(dialog->method_var().text(), c.method);
    EXPECT_EQ(dialog->method_custom_var().text(), c.custom);
    EXPECT_EQ(dialog->method_custom_entry().cget("-state").str(), c.entry_state);
    // Each dialog is closed before the next case opens another.
    dialog->modal().close();
  }

  // Picking a preset greys the custom text out and keeps it; picking "other" again brings it back.
  set_method("Rocket");
  const auto dialog = open(payment);
  dialog->method_combo().select_index(1);
  // Selecting by index does not fire the virtual event, so the test generates it to run the
  // dialog's binding.
  dialog->method_combo().generate("<<ComboboxSelected>>");
  EXPECT_EQ(dialog->method_custom_entry().cget("-state").str(), "disabled");
  EXPECT_EQ(dialog->method_custom_var().text(), "Rocket");
  // Index 4 is "other", which re-enables the entry with the earlier custom text still in it.
  dialog->method_combo().select_index(4);
  dialog->method_combo().generate("<<ComboboxSelected>>");
  EXPECT_EQ(dialog->method_custom_entry().cget("-state").str(), "normal");
  EXPECT_EQ(dialog->method_custom_var().text(), "Rocket");
}

TEST_F(EditPaymentDialogTest, ChecksAndRuleTextsKeepTheDialogOpen) {
  const PaymentRow before = *payments::get_by_id(payment);
  const auto dialog = open(payment);
  struct Case {
    const char* name;
    std::function<void()> set;
    std::string message;
  };
  // The loop first resets the date and amount to valid values, so each case breaks one rule. The
  // blank date is reported before the invalid amount. Text and whitespace give the number message,
  // while empty, zero and negative give the amount message. 700.01 exceeds the 700 left after the
  // other payment.
  const std::vector<Case> cases = {
      {"blank_date_first", [&] { dialog->date_var().set("  "); dialog->amount_var().set("abc"); }, "Enter the date."},
      {"words", [&] { dialog->amount_var().set("abc"); }, "Enter the amount as a number."},
      {"blanks", [&] { dialog->amount_var().set("   "); }, "Enter the amount as a number."},
      {"empty", [&] { dialog->amount_var().set(""); }, "Enter an amount."},
      {"zero", [&] { dialog->amount_var().set("0"); }, "Enter an amount."},
      {"negative", [&] { dialog->amount_var().set("-5"); }, "Enter an amount."},
      {"over_paid", [&] { dialog->amount_var().set("700.01"); },
       "This amount would make the invoice's total paid exceed its total amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog->date_var().set("2024-03-05");
    dialog->amount_var().set("600");
    c.set();
    const std::string typed = dialog->amount_var().text();
    const std::size_t calls = dialogs->calls().size();
    dialog->save_button().call({"invoke"});
    ASSERT_EQ(dialogs->calls().size(), calls + 1);
    EXPECT_EQ(dialogs->calls().back().kind, "error");
    EXPECT_EQ(dialogs->calls().back().title, "Invalid input");
    EXPECT_EQ(dialogs->calls().back().message, c.message);
    EXPECT_EQ(dialogs->calls().back().parent, dialog->modal().path());
    EXPECT_TRUE(dialog->is_open());
    EXPECT_EQ(dialog->amount_var().text(), typed);
    // The stored payment must equal the snapshot taken before the dialog opened.
    EXPECT_EQ(*payments::get_by_id(payment), before);
  }

  // The invoice went, the payment stayed: the repository's own text.
  dialog->date_var().set("2024-03-05");
  dialog->amount_var().set("600");
  // Deleting the invoice row directly leaves the payment in place, so the save fails inside the
  // repository and its message is shown unchanged.
  database::get_connection().execute("DELETE FROM invoices WHERE id = ?", {invoice});
  dialog->save_button().call({"invoke"});
  EXPECT_EQ(dialogs->calls().back().message, "Invoice not found");
  // Removed by a Refresh while open.
  payments::delete_payment(payment);
  dialog->save_button().call({"invoke"});
  EXPECT_EQ(dialogs->calls().back().message, "Payment not found");
  // Repository failures also keep the dialog open and never call on_saved.
  EXPECT_TRUE(dialog->is_open());
  EXPECT_EQ(saved, 0);
}

TEST_F(EditPaymentDialogTest, SaveUpdatesThePaymentAndTheInvoiceThenReloadsOnce) {
  set_method("Rocket");
  const auto dialog = open(payment);
  dialog->date_var().set(" 2024-04-01 ");
  // 700.004 is stored as 700.0, so paid becomes 700 + 300 = 1000 and due 0.
  dialog->amount_var().set(" 700.004 ");
  // The stored method is outside the presets, so the dialog opens on "other", and the trimmed
  // custom text becomes the stored method.
  dialog->method_custom_var().set("  Upay  ");
  // A whitespace-only note is stored as NULL.
  dialog->note_var().set("   ");
  dialog->save_button().call({"invoke"});

  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(open_at_save, std::vector<bool>{false}) << "on_saved runs after the window is gone";
  const PaymentRow stored = *payments::get_by_id(payment);
  EXPECT_EQ(stored.date, "2024-04-01");
  EXPECT_EQ(stored.amount, 700.0);
  EXPECT_EQ(stored.method, "Upay");
  EXPECT_EQ(stored.note, std::nullopt);
  // The save clears synced on the payment.
  EXPECT_EQ(stored.synced, 0);
  const InvoiceRow recomputed = *invoices::get_by_id(invoice);
  EXPECT_EQ(recomputed.paid_amount, 1000.0);
  EXPECT_EQ(recomputed.due_amount, 0.0);

  // Unchanged values, a preset chosen over a typed custom text, and blank custom text under "other".
  struct Case {
    std::string method;
    std::string custom;
    std::string stored;
  };
  // A preset wins over any custom text, a blank custom text under "other" stores "other", and a
  // custom text under "other" stores that text.
  for (const Case& c : std::vector<Case>{{"bank", "Rocket", "bank"}, {"other", "   ", "other"}, {"other", "Rocket", "Rocket"}}) {
    SCOPED_TRACE(c.stored);
    const auto again = open(payment);
    // Each reopen shows the amount saved earlier, and every save here keeps it at 700.
    EXPECT_EQ(again->amount_var().text(), "700.0");
    again->method_var().set(c.method);
    again->method_custom_var().set(c.custom);
    again->save_button().call({"invoke"});
    EXPECT_EQ(payments::get_by_id(payment)->method, c.stored);
    EXPECT_EQ(payments::get_by_id(payment)->amount, 700.0);
  }
  // One save before the loop and three inside it give four on_saved calls.
  EXPECT_EQ(saved, 4);
  EXPECT_TRUE(dialogs->calls().empty());
}

}  // namespace
}  // namespace ostrac
