/*
 * Exercises the invoice edit dialog over a real database and Tk interpreter, with message boxes
 * recorded by ActingDialogs. The fixture creates one customer, and invoice() builds invoices for
 * it with default number, date and two lines unless a test supplies them. open() launches the
 * dialog from a button on the root and passes an on_saved callback. That callback counts its calls
 * and snapshots the top-level windows still present at that moment. The tests cover prefilled
 * fields, package and weight shown without units, invoices stored with no lines, every refused
 * save and its message, number uniqueness, the fields written by a save and the recomputed totals,
 * an invoice removed while the dialog is open, and destruction of the owner.
 */
#include "app/ui/invoices/edit_invoice_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoice_items.h"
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

class EditInvoiceDialogTest : public testing::DataDirTest {
 protected:
  // Each test begins with a themed root of fixed size and one customer, whose id every invoice()
  // call fills in.
  EditInvoiceDialogTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    interp.call({"wm", "geometry", ".", "900x700+0+0"});
    opener.pack();
    interp.update();
    customer = customers::create_customer("CUS-001", "Karim");
  }

  // Fills only the fields a test leaves empty. Numbers run INV-1, INV-2 and so on in creation
  // order through made, or are skipped when the test sets its own. The default lines are 5000 and
  // 1234.5, so the total is 6234.5.
  std::string invoice(invoices::NewInvoice fields) {
    fields.customer_id = customer;
    if (fields.invoice_no.empty()) fields.invoice_no = "INV-" + std::to_string(++made);
    if (fields.date.empty()) fields.date = "2024-03-01";
    if (fields.items.empty()) fields.items = {{"Customs", 5000.0}, {"Transport", 1234.5}};
    return invoices::create_invoice(fields);
  }

  std::shared_ptr<EditInvoiceDialog> open(const std::string& invoice_id) {
    auto dialog = EditInvoiceDialog::open(opener, invoice_id, [this] {
      // The owner's reload finds no dialog.
      windows_at_save.push_back(toplevels());
      ++saved;
    });
    interp.update();
    return dialog;
  }

  // A direct child of the root is a top-level window exactly when winfo toplevel returns its own
  // path. The opener button's top level is ".", so it is never counted.
  std::vector<std::string> toplevels() {
    std::vector<std::string> found;
    for (const tk::Widget& child : main.children()) {
      if (interp.call({"winfo", "toplevel", child.path()}).str() == child.path()) found.push_back(child.path());
    }
    return found;
  }

  std::vector<std::string> errors() const {
    std::vector<std::string> messages;
    for (const testing::DialogCall& call : dialogs->calls_of("error")) messages.push_back(call.message);
    return messages;
  }

  // The rows as (particular, amount text).
  static std::vector<std::pair<std::string, std::string>> texts(const EditInvoiceDialog& dialog) {
    std::vector<std::pair<std::string, std::string>> shown;
    // Amounts are compared as the text shown in each row, such as "5000.0", not as parsed numbers.
    for (const line_items::RowText& row : dialog.line_items().texts()) shown.emplace_back(row.particular, row.amount);
    return shown;
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  // The opener is a plain button on the root, and every dialog in these tests is opened from it
  // unless a test makes its own owner frame.
  tk::Widget opener = tk::button(main, {{"-text", "Edit Selected Invoice"}});
  std::shared_ptr<testing::ActingDialogs> dialogs = std::make_shared<testing::ActingDialogs>();
  std::string customer;
  // Counter behind the default invoice numbers, so that invoices in one test never collide.
  int made = 0;
  int saved = 0;
  // One entry per on_saved call, each listing the windows open at that moment.
  std::vector<std::vector<std::string>> windows_at_save;
};

TEST_F(EditInvoiceDialogTest, AMissingInvoiceLeavesNoWindowAndNoMessage) {
  // An unknown id yields a closed dialog object, with no window and no message box.
  const auto dialog = open("no-such-invoice");
  EXPECT_FALSE(dialog->is_open());
  EXPECT_TRUE(toplevels().empty());
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(saved, 0);
}

TEST_F(EditInvoiceDialogTest, OpensModalWithTheStoredFields) {
  const std::string id = invoice({.awb = "AWB-7", .awb_date = "2024-02-28", .shipment_mode = "SEA", .paid_now = 1000.0,
                                  .note = "Urgent [exec rm]"});
  const auto dialog = open(id);
  ASSERT_TRUE(dialog->is_open());
  const std::string path = dialog->modal().path();
  EXPECT_EQ(interp.call({"wm", "title", path}).str(), "Edit Invoice");
  // The minimum size is read back from the window manager as width and height.
  EXPECT_EQ(interp.call({"wm", "minsize", path}).str(), "420 320");
  // The grab may need further event processing before it lands, so the test polls for it.
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == path; }));

  EXPECT_EQ(dialog->number_var().text(), "INV-1");
  EXPECT_EQ(dialog->date_var().text(), "2024-03-01");
  EXPECT_EQ(dialog->awb_var().text(), "AWB-7");
  EXPECT_EQ(dialog->awb_date_var().text(), "2024-02-28");
  EXPECT_EQ(dialog->mode_var().text(), "SEA");
  // The empty first value lets the user clear the mode. The readonly state limits input to the
  // listed values.
  EXPECT_EQ(dialog->mode_combo().values(), (std::vector<std::string>{"", "AIR", "SEA", "ROAD"}));
  EXPECT_EQ(dialog->mode_combo().cget("-state").str(), "readonly");
  EXPECT_EQ(dialog->note_text().text(), "Urgent [exec rm]");
  // Lines as number text, the total their sum.
  EXPECT_EQ(texts(*dialog), (std::vector<std::pair<std::string, std::string>>{{"Customs", "5000.0"}, {"Transport", "1234.5"}}));
  // 5000 + 1234.5 = 6234.5, shown with a thousands separator and two decimals after the symbol.
  EXPECT_EQ(dialog->line_items().total_var().text(), "\u09F36,234.50");
  // The label is bound to the total variable by name, so it follows every change to the lines
  // without being refreshed.
  EXPECT_EQ(dialog->total_label().cget("-textvariable").str(), dialog->line_items().total_var().name());
  // The 1000 paid at creation is shown only as text, and the dialog has no field to change it.
  EXPECT_EQ(dialog->paid_label().cget("-text").str(),
            "Already paid: \u09F31,000.00 (unchanged here \u2014 record a payment separately to change it)");
  // The last choice in each row's combobox is the entry for adding a new service.
  EXPECT_EQ(dialog->line_items().rows()[0]->combo.values().back(), "+ Add new service...");

  dialog->cancel_button().call({"invoke"});
  interp.update();
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
  EXPECT_EQ(saved, 0);
}

TEST_F(EditInvoiceDialogTest, PackageAndWeightShowTheNumberWithoutItsUnit) {
  struct Case {
    std::optional<std::string> stored_package;
    std::optional<std::string> stored_weight;
    std::string package_shown;
    std::string weight_shown;
  };
  // Each case gives the stored package and weight and what the fields must show. A trailing unit
  // is dropped only when what remains is a number, with commas allowed and case ignored. Otherwise
  // the whole text is shown, and NULL shows as empty.
  for (const Case& c : std::vector<Case>{
           {"10 ctn", "12.5 Kg", "10", "12.5"},
           {"10", "12.5", "10", "12.5"},
           {" 1,200 CTN ", "3 kg", "1,200", "3"},
           {"about 10 cartons", "heavy", "about 10 cartons", "heavy"},
           {std::nullopt, std::nullopt, "", ""},
       }) {
    SCOPED_TRACE(c.stored_package.value_or("null"));
    const std::string id = invoice({.total_package = c.stored_package, .gross_weight = c.stored_weight});
    const auto dialog = open(id);
    EXPECT_EQ(dialog->package_var().text(), c.package_shown);
    EXPECT_EQ(dialog->weight_var().text(), c.weight_shown);
    // Each dialog is closed before the next case opens another.
    dialog->modal().close();
  }
  // Nulls show as empty fields.
  const auto dialog = open(invoice({}));
  // An invoice made with no AWB, AWB date or mode must show all three as empty.
  for (const tk::Variable* var : {&dialog->awb_var(), &dialog->awb_date_var(), &dialog->mode_var()}) {
    EXPECT_EQ(var->text(), "");
  }
  EXPECT_EQ(dialog->note_text().text(), "");
}

TEST_F(EditInvoiceDialogTest, AnInvoiceWithoutLinesOpensAsTheOneLineItPrintsAs) {
  struct Case {
    std::optional<std::string> service;
    std::string particular;
  };
  for (const Case& c : std::vector<Case>{{"Customs clearance, Transport", "Customs clearance, Transport"},
                                         {std::nullopt, "Service"},
                                         {"", "Service"}}) {
    // Each case stores a service text, a NULL or an empty string on an invoice that has no lines.
    // The dialog must show one line named after the service, or "Service" when none is stored.
    SCOPED_TRACE(c.particular);
    const std::string id = invoice({.items = {{"x", 1.0}}});
    // As pulled from the server: no lines, the joined text and the amount only.
    database::get_connection().execute("DELETE FROM invoice_items WHERE invoice_id = ?", {id});
    database::get_connection().execute("UPDATE invoices SET service = ?, amount = 1500.5, due_amount = 1500.5 WHERE id = ?",
                                       {c.service ? database::Value(*c.service) : database::Value(), id});
    const auto dialog = open(id);
    // The single line takes the invoice's stored amount, 1500.5, as its amount.
    EXPECT_EQ(texts(*dialog), (std::vector<std::pair<std::string, std::string>>{{c.particular, "1500.5"}}));
    EXPECT_EQ(dialog->line_items().total_var().text(), "\u09F31,500.50");

    // Saving unchanged writes that single line back as a real item, while the amount stays 1500.5.
    dialog->save_button().call({"invoke"});
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(invoices::get_by_id(id)->amount, 1500.5) << "saved unchanged, the total stays";
    ASSERT_EQ(invoice_items::list_for_invoice(id).size(), 1u);
    EXPECT_EQ(invoice_items::list_for_invoice(id)[0].particular, c.particular);
  }
}

TEST_F(EditInvoiceDialogTest, RefusedSavesKeepTheDialogAndWriteNothing) {
  // Holds INV-900, so that choosing that number on the edited invoice triggers the uniqueness
  // check.
  const std::string other = invoice({.invoice_no = "INV-900"});
  // The 1000 paid here sets the floor for the total in the last case.
  const std::string id = invoice({.invoice_no = "INV-100", .paid_now = 1000.0});
  const InvoiceRow before = *invoices::get_by_id(id);
  const auto dialog = open(id);
  struct Case {
    const char* name;
    std::function<void()> set;
    std::string message;
  };
  // Each case breaks one rule after the loop has reset the form to valid values, so exactly one
  // message is expected. Order matters: a blank date is reported before a taken number, and the
  // number is trimmed before it is looked up.
  const std::vector<Case> cases = {
      {"blank_number", [&] { dialog->number_var().set("   "); }, "Enter the invoice number and date."},
      {"blank_date_before_a_taken_number",
       [&] {
         dialog->number_var().set("INV-900");
         dialog->date_var().set(" ");
       },
       "Enter the invoice number and date."},
      {"number_of_another_invoice", [&] { dialog->number_var().set(" INV-900 "); }, "This invoice number already exists."},
      {"particular_missing", [&] { dialog->line_items().load_rows({{"  ", "100"}}); },
       "Enter a particular/description for each line item."},
      {"all_rows_blank", [&] { dialog->line_items().load_rows({{"", ""}, {" ", " "}}); }, "Add at least one line item."},
      {"amount_words", [&] { dialog->line_items().load_rows({{" Customs ", "1,500"}}); },
       "Enter a valid amount for 'Customs'."},
      {"amount_rounds_to_zero", [&] { dialog->line_items().load_rows({{"Customs", "0.004"}}); },
       "Enter an amount for 'Customs'."},
      {"total_below_paid", [&] { dialog->line_items().load_rows({{"Customs", "600"}, {"Duty", "399.99"}}); },
       "The total cannot be less than the amount already paid (\u09F31,000.00). Edit or delete a payment first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog->number_var().set("INV-100");
    dialog->date_var().set("2024-03-01");
    // Resets the number, date and lines each time, so a case that replaces them starts from the
    // same valid form.
    dialog->line_items().load_rows({{"Customs", "5000"}});
    c.set();
    // Captured after the case's change, to prove a refused save leaves the typed number as it was.
    const std::string typed_number = dialog->number_var().text();
    const std::size_t before_calls = dialogs->calls().size();
    dialog->save_button().call({"invoke"});
    ASSERT_EQ(dialogs->calls().size(), before_calls + 1);
    const testing::DialogCall& call = dialogs->calls().back();
    EXPECT_EQ(call.kind, "error");
    EXPECT_EQ(call.title, "Invalid input");
    EXPECT_EQ(call.message, c.message);
    EXPECT_EQ(call.parent, dialog->modal().path());
    EXPECT_TRUE(dialog->is_open());
    EXPECT_EQ(dialog->number_var().text(), typed_number);
    // The whole stored invoice must equal the snapshot taken before the dialog opened.
    EXPECT_EQ(*invoices::get_by_id(id), before);
  }
  EXPECT_EQ(saved, 0);
  // The other invoice must still exist after all the refused saves.
  EXPECT_TRUE(invoices::get_by_id(other));

  // Exactly what was paid is allowed.
  dialog->line_items().load_rows({{"Customs", "1000"}});
  dialog->save_button().call({"invoke"});
  EXPECT_EQ(saved, 1);
  // 1000 total minus 1000 paid leaves a due of exactly 0.
  EXPECT_EQ(invoices::get_by_id(id)->due_amount, 0.0);
}

TEST_F(EditInvoiceDialogTest, AnUnchangedNumberIsNotTestedForUniqueness) {
  // Two invoices share one number here, so a uniqueness lookup would fail if the edited invoice's
  // own number were checked.
  invoice({.invoice_no = "INV-DUP"});
  const std::string id = invoice({.invoice_no = "INV-DUP"});
  const auto dialog = open(id);
  // The number, once trimmed, equals the stored one, so no uniqueness check runs and the save goes
  // through.
  dialog->number_var().set("  INV-DUP ");
  dialog->save_button().call({"invoke"});
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(saved, 1);
}

TEST_F(EditInvoiceDialogTest, SaveWritesTheFieldsThenClosesThenReloadsOnce) {
  const std::string id = invoice({.awb = "AWB-1", .awb_date = "2024-02-01", .total_package = "4",
                                  .gross_weight = "7", .shipment_mode = "AIR", .paid_now = 200.0, .note = "old"});
  const auto dialog = open(id);
  dialog->number_var().set(" INV-777 ");
  // A date in a different format is stored as typed.
  dialog->date_var().set("12/05/2024");
  // Whitespace-only and empty optional fields below all store NULL.
  dialog->awb_var().set("   ");
  dialog->awb_date_var().set("");
  // The package is stored trimmed but with its unit, and it shows as the bare number only when
  // reopened.
  dialog->package_var().set(" 5 CTN ");
  dialog->weight_var().set("");
  dialog->mode_var().set("");
  // A note of only newlines and spaces also counts as blank.
  dialog->note_text().set_text("\n\n  \n");
  // The blank second row is skipped. 100.005 is stored as 100.0, the digits in another script as
  // 500, and 1e3 as 1000, so the total is 1600.
  dialog->line_items().load_rows({{" Clearing ", " 100.005 "}, {"", ""}, {"Duty", "\u09EB\u09E6\u09E6"}, {"Fee", "1e3"}});

  dialog->save_button().call({"invoke"});
  EXPECT_TRUE(dialogs->calls().empty());
  EXPECT_EQ(saved, 1);
  ASSERT_EQ(windows_at_save.size(), 1u);
  EXPECT_TRUE(windows_at_save[0].empty()) << "on_saved runs after the window is gone";
  EXPECT_FALSE(dialog->is_open());

  const InvoiceRow stored = *invoices::get_by_id(id);
  EXPECT_EQ(stored.invoice_no, "INV-777");
  EXPECT_EQ(stored.date, "12/05/2024");
  EXPECT_EQ(stored.awb, std::nullopt);
  EXPECT_EQ(stored.awb_date, std::nullopt);
  EXPECT_EQ(stored.total_package, "5 CTN");
  EXPECT_EQ(stored.gross_weight, std::nullopt);
  EXPECT_EQ(stored.shipment_mode, std::nullopt);
  EXPECT_EQ(stored.note, std::nullopt);
  EXPECT_EQ(stored.amount, 1600.0);
  EXPECT_EQ(stored.paid_amount, 200.0);
  // Paid stays 200, so due = 1600 - 200 = 1400.
  EXPECT_EQ(stored.due_amount, 1400.0);
  std::vector<std::pair<std::string, double>> lines;
  for (const InvoiceItemRow& line : invoice_items::list_for_invoice(id)) lines.emplace_back(line.particular, line.amount);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, double>>{{"Clearing", 100.0}, {"Duty", 500.0}, {"Fee", 1000.0}}));

  // Reopened, the package typed with its unit shows as the number.
  const auto again = open(id);
  EXPECT_EQ(again->package_var().text(), "5");
}

TEST_F(EditInvoiceDialogTest, AnInvoiceRemovedMeanwhileIsReportedNotWrittenAndTheOwnerReloads) {
  const std::string id = invoice({});
  const auto dialog = open(id);
  // The invoice is deleted after the dialog has opened, so the save finds it gone.
  invoices::delete_invoice(id, false);  // as a Refresh does
  dialog->number_var().set("INV-2");
  dialog->save_button().call({"invoke"});

  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "error");
  EXPECT_EQ(dialogs->calls()[0].title, "Not saved");
  EXPECT_EQ(dialogs->calls()[0].message, "This invoice no longer exists; the changes were not saved.");
  // The Not saved box is parented to the dialog window that was open when the save was pressed.
  EXPECT_EQ(dialogs->calls()[0].parent, dialog->modal().path());
  EXPECT_FALSE(dialog->is_open());
  // on_saved still runs once, so the owner reloads and drops the stale invoice.
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(invoices::get_by_id(id));
  // No items are written back for the vanished invoice.
  EXPECT_TRUE(invoice_items::list_for_invoice(id).empty()) << "nothing written back";
}

TEST_F(EditInvoiceDialogTest, ClosingTheOwnerClosesTheDialogWithoutItsCallback) {
  // A separate frame serves as owner here, so destroying it leaves the fixture's opener button
  // intact.
  const tk::Widget owner = tk::frame(main);
  owner.pack();
  interp.update();
  // This callback counts saves only and records no window snapshots.
  const auto dialog = EditInvoiceDialog::open(owner, invoice({}), [this] { ++saved; });
  interp.update();
  ASSERT_TRUE(dialog->is_open());
  owner.destroy();
  interp.update();
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(saved, 0);
}

TEST_F(EditInvoiceDialogTest, AnOwnerGoneWhileTheNotSavedBoxIsOpenIsNotReloaded) {
  const tk::Widget owner = tk::frame(main);
  owner.pack();
  interp.update();
  const std::string id = invoice({});
  const auto dialog = EditInvoiceDialog::open(owner, id, [this] { ++saved; });
  interp.update();
  invoices::delete_invoice(id, false);
  // The owner is destroyed while the error box is showing, so the dialog must skip on_saved.
  dialogs->while_showing_error = [&] { owner.destroy(); };

  dialog->save_button().call({"invoke"});
  ASSERT_EQ(dialogs->calls_of("error").size(), 1u);
  EXPECT_EQ(dialogs->calls_of("error")[0].title, "Not saved");
  EXPECT_FALSE(dialog->is_open());
  EXPECT_EQ(saved, 0) << "the owner's reload ran for an owner that is gone";
}

}  // namespace
}  // namespace ostrac
