/*
 * Exercises the invoice and payment forms inside the customer detail screen: the order of the
 * input checks, what a valid save stores through the repositories, how each form resets
 * afterwards, and how the screen reloads its ledger and cards. The fixture creates one customer
 * and sends message boxes to a recorder. errors() collects the error messages and checks that each
 * one carries the "Invalid input" title. Each test fills the form's variables and line rows,
 * presses a save button, then reads back both the repositories and the form. PaymentCheckTest
 * calls the check function directly, with no widgets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/invoice_form.h"
#include "app/ui/customers/payment_form.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/utils/ids.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

class CustomerFileFormsTest : public testing::DataDirTest {
 protected:
  CustomerFileFormsTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    interp.call({"wm", "geometry", ".", "1150x720"});
    // Every test in this fixture works on this one customer.
    customer = customers::create_customer("CUS-001", "Karim");
  }

  std::unique_ptr<CustomerDetailScreen> open() {
    // The back callback is unused in these tests.
    auto screen = std::make_unique<CustomerDetailScreen>(main, customer, [] {});
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
    return screen;
  }

  std::vector<std::string> errors() const {
    std::vector<std::string> messages;
    for (const testing::DialogCall& call : dialogs->calls_of("error")) {
      EXPECT_EQ(call.title, "Invalid input");
      messages.push_back(call.message);
    }
    return messages;
  }

  static void fill_rows(InvoiceForm& form, const std::vector<line_items::RowText>& rows) {
    // Replaces the line-item grid with rows of particular and amount text, as if the user had
    // typed them.
    form.line_items().load_rows(rows);
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::string customer;
};

// A named change, applied on top of a valid form, and the error message it must raise.
struct InvoiceCase {
  const char* name;
  std::function<void(InvoiceForm&)> set;
  std::string message;
};

TEST_F(CustomerFileFormsTest, InvoiceChecksInOrderStoreNothingAndKeepTheInput) {
  const std::string other = customers::create_customer("CUS-002", "Rahim");
  // INV-900 belongs to another customer, so an invoice number must be unique across all customers,
  // not only within one.
  invoices::create_invoice({.customer_id = other, .invoice_no = "INV-900", .date = "2024-01-01", .items = {{"X", 1.0}}});
  const auto screen = open();
  InvoiceForm& form = screen->invoice_form();
  // The cases follow the check order: number and date, then the number's uniqueness, the line
  // items, the paid text, and last the paid amount's range against the total of 100.
  const std::vector<InvoiceCase> cases = {
      {"blank_number", [](InvoiceForm& f) { f.number_var().set("  "); }, "Enter the invoice number and date."},
      {"blank_date", [](InvoiceForm& f) { f.date_var().set(" "); }, "Enter the invoice number and date."},
      {"number_of_another_customer_before_bad_items",
       [](InvoiceForm& f) {
         // The padded number still collides, so it is trimmed before the lookup. The bad amount
         // "abc" is never reached because uniqueness is checked first.
         f.number_var().set(" INV-900 ");
         fill_rows(f, {{"Customs", "abc"}});
       },
       "This invoice number already exists."},
      {"no_line", [](InvoiceForm& f) { fill_rows(f, {{" ", " "}}); }, "Add at least one line item."},
      {"line_without_amount", [](InvoiceForm& f) { fill_rows(f, {{"Customs", ""}}); }, "Enter an amount for 'Customs'."},
      {"paid_blanks", [](InvoiceForm& f) { f.paid_var().set("  "); }, "Enter the paid amount as a number."},
      {"paid_words", [](InvoiceForm& f) { f.paid_var().set("half"); }, "Enter the paid amount as a number."},
      {"paid_negative", [](InvoiceForm& f) { f.paid_var().set("-1"); },
       "The amount paid now must be between 0 and the invoice total."},
      {"paid_above_total", [](InvoiceForm& f) { f.paid_var().set("100.01"); },
       "The amount paid now must be between 0 and the invoice total."},
  };
  for (const InvoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same valid form, so exactly one field is wrong and the message
    // shows which check fires.
    form.number_var().set("INV-001");
    form.date_var().set("2024-03-01");
    form.paid_var().set("0");
    fill_rows(form, {{"Customs", "100"}});
    c.set(form);
    const std::string number = form.number_var().text();
    const std::vector<line_items::RowText> typed = form.line_items().texts();
    const std::size_t before = dialogs->calls().size();

    form.save_button().call({"invoke"});
    // Each failed save opens exactly one new dialog.
    ASSERT_EQ(dialogs->calls().size(), before + 1);
    EXPECT_EQ(errors().back(), c.message);
    EXPECT_EQ(invoices::list_for_customer(customer).size(), 0u);
    // Nothing the user typed is cleared when a save fails.
    EXPECT_EQ(form.number_var().text(), number);
    EXPECT_EQ(form.line_items().texts().size(), typed.size());
    EXPECT_EQ(form.line_items().texts()[0].amount, typed[0].amount);
  }
}

TEST_F(CustomerFileFormsTest, ValidSaveStoresLinesAndAdvanceThenResets) {
  const auto screen = open();
  InvoiceForm& form = screen->invoice_form();
  // A customer with no invoices is offered INV-001 and today's local date.
  EXPECT_EQ(form.number_var().text(), "INV-001");
  EXPECT_EQ(form.date_var().text(), ids::today_local());
  // The empty first mode lets the shipment mode stay unset.
  EXPECT_EQ(form.mode_combo().values(), (std::vector<std::string>{"", "AIR", "SEA", "ROAD"}));

  form.date_var().set(" 2024-03-01 ");
  form.awb_var().set("  AWB-1 ");
  form.awb_date_var().set("   ");
  form.mode_var().set("AIR");
  form.package_var().set(" 5 ");
  form.weight_var().set("12.5");
  // 600.004 rounds to 600.00, exactly the total, so it passes the upper bound.
  form.paid_var().set("600.004");
  form.note_text().set_text("  Deliver [exec ls] \n\n");
  // The blank middle row is dropped. The amounts 500 and 100.004 round to 500.00 and 100.00, for a
  // total of 600.00.
  fill_rows(form, {{"  Customs ", "500"}, {"", ""}, {"Transport", " 100.004 "}});

  form.save_button().call({"invoke"});
  EXPECT_TRUE(dialogs->calls().empty());
  const std::vector<InvoiceRow> stored = invoices::list_for_customer(customer);
  ASSERT_EQ(stored.size(), 1u);
  const InvoiceRow& invoice = stored[0];
  EXPECT_EQ(invoice.invoice_no, "INV-001");
  EXPECT_EQ(invoice.date, "2024-03-01");
  EXPECT_EQ(invoice.awb, "AWB-1");
  // A blank AWB date is stored as null, not as an empty string.
  EXPECT_EQ(invoice.awb_date, std::nullopt);
  EXPECT_EQ(invoice.shipment_mode, "AIR");
  EXPECT_EQ(invoice.total_package, "5");
  EXPECT_EQ(invoice.gross_weight, "12.5");
  // The note is trimmed, trailing newlines included, and stored as literal text.
  EXPECT_EQ(invoice.note, "Deliver [exec ls]");
  EXPECT_EQ(invoice.amount, 600.0);
  EXPECT_EQ(invoice.paid_amount, 600.0);
  const std::vector<InvoiceItemRow> lines = invoice_items::list_for_invoice(invoice.id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].particular, "Customs");
  EXPECT_EQ(lines[1].amount, 100.0);
  const std::vector<PaymentRow> paid = payments::list_for_invoice(invoice.id);
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(paid[0].amount, 600.0);
  // The advance is stored as a payment of the paid amount, dated on the invoice date, with the
  // cash method.
  EXPECT_EQ(paid[0].date, "2024-03-01");
  EXPECT_EQ(paid[0].method, "cash");

  // Reset: the next number, the optional fields emptied, one empty row; the date stays.
  EXPECT_EQ(form.number_var().text(), "INV-002");
  // The date keeps its untrimmed text, since the reset does not touch it.
  EXPECT_EQ(form.date_var().text(), " 2024-03-01 ");
  for (const tk::Variable* var : {&form.awb_var(), &form.awb_date_var(), &form.mode_var(), &form.package_var(),
                                  &form.weight_var()}) {
    EXPECT_EQ(var->text(), "");
  }
  EXPECT_EQ(form.paid_var().text(), "0");
  EXPECT_EQ(form.note_text().text(), "");
  ASSERT_EQ(form.line_items().rows().size(), 1u);
  EXPECT_EQ(form.total_label().cget("-text").str(), "\u09F30.00");
  // Reloaded: the invoice and its advance in the ledger, the cards counting it.
  EXPECT_EQ(screen->ledger_tree().items().size(), 2u);
  EXPECT_EQ(screen->stats_frame().children()[0].children()[1].cget("-text").str(), "1");
  // The invoice row's detail joins its line particulars with ", ".
  EXPECT_EQ(screen->ledger_tree().item_values(screen->ledger_tree().items()[0])[3], "Customs, Transport");

  // An empty paid-now stores no advance payment.
  form.paid_var().set("");
  fill_rows(form, {{"Port", "10"}});
  EXPECT_TRUE(form.save().has_value());
  // Only the first invoice's advance exists.
  EXPECT_EQ(payments::list_for_customer(customer).size(), 1u);
}

TEST_F(CustomerFileFormsTest, DoubleClickOnSaveStoresOneInvoice) {
  const auto screen = open();
  InvoiceForm& form = screen->invoice_form();
  fill_rows(form, {{"Customs", "100"}});
  const tk::Widget& button = form.save_button();
  // Waits until the button is mapped, so the synthetic pointer events reach a widget that is on
  // screen.
  ASSERT_TRUE(testing::pump_until([&] { return button.is_mapped(); }));
  // Both clicks are queued before the first is handled.
  for (int i = 0; i < 2; ++i) {
    // The Enter makes the button active, so the press and release that follow count as a click.
    // -when tail queues each event instead of handling it at once.
    button.generate("<Enter>", {{"-when", "tail"}});
    button.generate("<ButtonPress-1>", {{"-when", "tail"}});
    button.generate("<ButtonRelease-1>", {{"-when", "tail"}});
  }
  interp.update();  // handles every queued event, however long the first save takes
  EXPECT_EQ(invoices::list_for_customer(customer).size(), 1u);
  // The second click finds the form reset to one empty row and fails the line-item check, which is
  // why only one invoice exists.
  EXPECT_EQ(errors(), (std::vector<std::string>{"Add at least one line item."}));
}

TEST_F(CustomerFileFormsTest, SuggestedNumberStepsPastTakenOnes) {
  const std::string first = invoices::create_invoice(
      {.customer_id = customer, .invoice_no = "INV-001", .date = "2024-01-01", .items = {{"X", 1.0}}});
  invoices::create_invoice({.customer_id = customer, .invoice_no = "INV-002", .date = "2024-01-02", .items = {{"X", 1.0}}});
  invoices::create_invoice({.customer_id = customer, .invoice_no = "INV-003", .date = "2024-01-02", .items = {{"X", 1.0}}});
  // Deleting INV-001 leaves two invoices, while INV-003 is still taken.
  invoices::delete_invoice(first);
  // Two invoices: the count suggests INV-003, which is taken.
  EXPECT_EQ(invoices::next_invoice_no_suggestion(), "INV-003");
  const auto screen = open();
  InvoiceForm& form = screen->invoice_form();
  // The form steps past taken numbers until it reaches a free one.
  EXPECT_EQ(form.number_var().text(), "INV-004");
  fill_rows(form, {{"Customs", "100"}});
  EXPECT_TRUE(form.save().has_value());
  // After INV-004 is saved, three invoices exist and INV-004 itself is taken, so the form moves on
  // to INV-005.
  EXPECT_EQ(form.number_var().text(), "INV-005");
}

TEST_F(CustomerFileFormsTest, SaveAndPrintWithoutPrinterKeepsTheInvoice) {
  const auto screen = open();
  InvoiceForm& form = screen->invoice_form();
  fill_rows(form, {{"Customs", "100"}});
  // The save happens before the printer check, so with no printer the invoice is kept and the form
  // still resets.
  form.save_print_button().call({"invoke"});
  EXPECT_EQ(invoices::list_for_customer(customer).size(), 1u);
  EXPECT_EQ(form.number_var().text(), "INV-002");
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "warning");
  EXPECT_EQ(dialogs->calls()[0].title, "No printer");
}

// Raw input for check(), which is the chosen invoice id, date, amount, method, custom method and
// note texts, along with the error expected and, on success, the payment it should yield.
struct PaymentCase {
  const char* name;
  payment_form::Input input;
  std::string error;
  payment_form::Payment payment{};
};

TEST(PaymentCheckTest, ChecksInOrder) {
  // Checks run in the order invoice, date, amount. An empty amount, or one that rounds to 0.00 or
  // less (0.004), asks for an amount, while blank or non-numeric text asks for a number. Amounts
  // round to two places (50.005 becomes 50.01), texts are trimmed and a blank note becomes null.
  // The custom method replaces "other" only when the method is "other" and the custom text is
  // non-blank. The date is checked only for being non-blank.
  const std::vector<PaymentCase> cases = {
      {"no_invoice", {std::nullopt, "", "", "cash", "", ""}, "Choose an invoice."},
      {"blank_date", {"i", "  ", "5", "cash", "", ""}, "Enter the date."},
      {"empty_amount", {"i", "2024-01-01", "", "cash", "", ""}, "Enter an amount."},
      {"zero", {"i", "2024-01-01", "0", "cash", "", ""}, "Enter an amount."},
      {"negative", {"i", "2024-01-01", "-3", "cash", "", ""}, "Enter an amount."},
      {"below_half_a_paisa", {"i", "2024-01-01", "0.004", "cash", "", ""}, "Enter an amount."},
      {"blanks", {"i", "2024-01-01", "   ", "cash", "", ""}, "Enter the amount as a number."},
      {"words", {"i", "2024-01-01", "ten", "cash", "", ""}, "Enter the amount as a number."},
      {"trimmed_with_blank_note", {"i", " 2024-01-01 ", " 50.005 ", "bKash", "ignored", "  "}, "",
       {"i", "2024-01-01", 50.01, "bKash", std::nullopt}},
      {"other_blank", {"i", "x", "1", "other", "   ", "n"}, "", {"i", "x", 1.0, "other", "n"}},
      {"other_custom", {"i", "x", "1", "other", " Rocket ", ""}, "", {"i", "x", 1.0, "Rocket", std::nullopt}},
  };
  for (const PaymentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const payment_form::Checked checked = payment_form::check(c.input);
    EXPECT_EQ(checked.error, c.error);
    // A payment is present exactly when there is no error.
    ASSERT_EQ(checked.payment.has_value(), c.error.empty());
    if (!checked.payment) continue;
    EXPECT_EQ(checked.payment->invoice_id, c.payment.invoice_id);
    EXPECT_EQ(checked.payment->date, c.payment.date);
    EXPECT_EQ(checked.payment->amount, c.payment.amount);
    EXPECT_EQ(checked.payment->method, c.payment.method);
    EXPECT_EQ(checked.payment->note, c.payment.note);
  }
}

TEST_F(CustomerFileFormsTest, PaymentFormRecordsAgainstTheChosenInvoice) {
  const auto screen = open();
  PaymentForm& form = screen->payment_form();
  form.amount_var().set("10");
  // No invoice exists yet, so the first check fails.
  form.save_button().call({"invoke"});
  EXPECT_EQ(errors(), (std::vector<std::string>{"Choose an invoice."}));

  const std::string older = invoices::create_invoice(
      {.customer_id = customer, .invoice_no = "INV-001", .date = "2024-01-01", .items = {{"X", 0.01}}});
  const std::string newer = invoices::create_invoice(
      {.customer_id = customer, .invoice_no = "INV-002", .date = "2024-02-01", .items = {{"Y", 1000.0}}});
  // refresh() loads the new invoices into the choices, newest first, and preselects the newer one.
  screen->refresh();
  ASSERT_EQ(form.invoice_ids(), (std::vector<std::string>{newer, older}));

  // Over the due balance: the repository's message, every input kept.
  form.date_var().set("2024-02-02");
  form.amount_var().set("1000.01");
  form.method_var().set("other");
  // Setting the variable does not fire the combobox event, so the event is generated here to run
  // the handler that toggles the custom entry.
  form.method_combo().generate("<<ComboboxSelected>>");
  EXPECT_EQ(form.custom_method_entry().cget("-state").str(), "normal");
  form.custom_method_var().set("Rocket");
  form.note_var().set("first");
  // 1000.01 passes check() but exceeds the due of 1000, so the repository refuses it and its
  // message is shown as it stands.
  form.save_button().call({"invoke"});
  EXPECT_EQ(errors().back(), "Payment amount exceeds the invoice's due balance");
  EXPECT_EQ(form.amount_var().text(), "1000.01");
  EXPECT_EQ(form.note_var().text(), "first");
  EXPECT_TRUE(payments::list_for_customer(customer).empty());

  // Choosing "bank" disables the free text but keeps it; the payment goes as "bank".
  form.method_var().set("bank");
  form.method_combo().generate("<<ComboboxSelected>>");
  EXPECT_EQ(form.custom_method_entry().cget("-state").str(), "disabled");
  EXPECT_EQ(form.custom_method_var().text(), "Rocket");
  // This rounds to 1000.00, exactly the due, which settles the newer invoice.
  form.amount_var().set("1000.004");
  form.save_button().call({"invoke"});
  std::vector<PaymentRow> stored = payments::list_for_customer(customer);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].invoice_id, newer);
  EXPECT_EQ(stored[0].method, "bank");
  EXPECT_EQ(stored[0].amount, 1000.0);
  EXPECT_EQ(stored[0].note, "first");
  // After a successful save the amount and note are cleared, while the date and method stay for
  // the next entry.
  EXPECT_EQ(form.amount_var().text(), "");
  EXPECT_EQ(form.note_var().text(), "");
  EXPECT_EQ(form.date_var().text(), "2024-02-02");
  EXPECT_EQ(form.method_var().text(), "bank");
  // The settled invoice left the choices; the one-paisa invoice is now chosen and payable.
  ASSERT_EQ(form.invoice_ids(), (std::vector<std::string>{older}));
  EXPECT_EQ(form.invoice_var().text(), "INV-001 \u2014 due \u09F30.01");
  form.amount_var().set("0.01");
  form.save_button().call({"invoke"});
  EXPECT_TRUE(form.invoice_ids().empty());
  EXPECT_EQ(form.invoice_var().text(), "");
  // Two invoices and their two payments.
  EXPECT_EQ(screen->ledger_tree().items().size(), 4u);
}

}  // namespace
}  // namespace ostrac
