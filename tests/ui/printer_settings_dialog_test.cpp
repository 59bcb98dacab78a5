/*
 * Tests the printer settings dialog, a modal window transient to the root with a read-only printer
 * combobox, Save and Test Print buttons, a hint for printers that get a PDF instead of direct
 * printing, and a status line. The fixture puts a FakeSpooler in place of the platform spooler and
 * RecordingDialogs in place of message boxes, so printer lists, printing support and print
 * failures are scripted, and any PDF lands in the temporary data directory. Stored choices go
 * through printing::set_configured_printer and get_configured_printer, which lets the tests show
 * that opening, choosing and test printing store nothing and only Save does. A second fixture
 * starts a real cupsd once for its suite and skips its test when that cannot start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_layout.h"
#include "app/db/database.h"
#include "app/platform/print_spooler.h"
#include "app/printing/constants.h"
#include "app/printing/print_invoice.h"
#include "app/printing/print_settings.h"
#include "app/printing/shop_profile.h"
#include "app/ui/settings/printer_settings_dialog.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/opener_stub.h"
#include "tests/support/cups_session.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Compared verbatim against the hint label; the label holds an empty string whenever the selected
// printer gets no hint.
constexpr const char* HINT =
    "This isn't a thermal printer — the invoice will be saved as a PDF named after the invoice number instead of "
    "printing directly.";
// Shown in row 2 above the hint, and only when the spooler lists no printers.
constexpr const char* NO_PRINTERS_NOTE =
    "No printers found — check that a printer is installed in this system's printer settings (CUPS).";

class PrinterSettingsDialogTest : public testing::DataDirTest {
 protected:
  // The recorder must be installed before any dialog opens so warnings reach it instead of the
  // screen; the theme defines style names such as Brand.TButton and Muted.TLabel that the tests
  // read back.
  PrinterSettingsDialogTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
    interp.update();
  }

  // One update lets the new window map and its first selection handling run before a test reads
  // any widget.
  std::shared_ptr<PrinterSettingsDialog> open_dialog() {
    auto dialog = PrinterSettingsDialog::open(main);
    interp.update();
    return dialog;
  }

  // The labels in the form's row 2, in stacking order (the last one lies on top).
  std::vector<std::string> row_two(const PrinterSettingsDialog& dialog) {
    std::vector<std::string> texts;
    for (const tk::Widget& child : dialog.form().children()) {
      // Only grid-managed children have a "-row" in their grid info, so the rest are skipped
      // before asking.
      if (child.manager() != "grid") continue;
      const tk::Obj info = interp.call({"grid", "info", child.path()});
      // Both the no-printers note and the hint label sit in row 2, so with no printers two texts
      // come back, the hint last.
      if (interp.call({"dict", "get", info, "-row"}).str() == "2") texts.push_back(child.cget("-text").str());
    }
    return texts;
  }

  std::string hint(const PrinterSettingsDialog& dialog) { return dialog.hint_label().cget("-text").str(); }
  std::string status(const PrinterSettingsDialog& dialog) { return dialog.status_label().cget("-text").str(); }

  // Selecting by index does not fire the combobox's binding on its own, so the virtual event is
  // raised by hand, and the update runs the handler that redraws the hint.
  void choose(const PrinterSettingsDialog& dialog, int index) {
    dialog.combo().select_index(index);
    dialog.combo().generate("<<ComboboxSelected>>");
    interp.update();
  }

  // Shared with the interpreter through set_dialogs, so the test keeps a handle to every call the
  // dialog makes.
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  testing::FakeSpooler spooler;
  // Puts the fake spooler in place for the fixture's life; declared after spooler, so it is
  // destroyed first and never leaves a dead spooler installed.
  testing::ScopedSpooler scoped_spooler{spooler};
};

TEST_F(PrinterSettingsDialogTest, ModalWindowThatReturnsAtOnce) {
  spooler.printers = {"Receipt"};
  // Called without open_dialog's update, to show that open returns with the window already built.
  const auto dialog = PrinterSettingsDialog::open(main);
  const std::string path = dialog->modal().path();
  // Built and returned without waiting for the user.
  EXPECT_TRUE(dialog->modal().window().exists());
  EXPECT_EQ(interp.call({"wm", "title", path}).str(), "Printer Settings");
  EXPECT_EQ(interp.call({"wm", "transient", path}).str(), ".");
  EXPECT_EQ(interp.call({"wm", "minsize", path}).strings(), (std::vector<std::string>{"320", "200"}));

  // The grab may only be taken once the window is viewable, so events are pumped until the dialog
  // holds it; its size is read after that.
  ASSERT_TRUE(testing::pump_until([&] { return interp.call({"grab", "current"}).str() == path; }));
  EXPECT_EQ(interp.call({"winfo", "width", path}).as_int(), 380);
  EXPECT_EQ(interp.call({"winfo", "height", path}).as_int(), 220);

  // The window's own close button ends it and gives the input back.
  const std::string on_close = interp.call({"wm", "protocol", path, "WM_DELETE_WINDOW"}).str();
  // With no WM_DELETE_WINDOW handler, destroy does what the window manager's close would;
  // otherwise the handler runs at global level, as the window manager runs it.
  if (on_close.empty()) {
    interp.call({"destroy", path});
  } else {
    interp.call({"uplevel", "#0", on_close});
  }
  interp.update();
  // Closing must release the grab, and nothing along the way may have shown a message box.
  EXPECT_EQ(interp.call({"grab", "current"}).str(), "");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(PrinterSettingsDialogTest, Layout) {
  spooler.printers = {"Receipt", "Office_Laser"};
  const auto dialog = open_dialog();
  EXPECT_EQ(dialog->form().cget("-padding").str(), "16");
  // With "Receipt" chosen first, the status and hint labels both start blank and there is no
  // no-printers note, so only three labels exist.
  EXPECT_EQ(testing::texts_of_class(dialog->form(), "TLabel"),
            (std::vector<std::string>{"Choose an invoice printer", "", ""}));
  EXPECT_EQ(dialog->combo().cget("-state").str(), "readonly");
  const auto grid = [&](const tk::Widget& w, const char* key) {
    return interp.call({"dict", "get", interp.call({"grid", "info", w.path()}), key}).str();
  };
  EXPECT_EQ(grid(dialog->combo(), "-row"), "1");
  EXPECT_EQ(grid(dialog->combo(), "-sticky"), "ew");
  EXPECT_EQ(grid(dialog->combo(), "-pady"), "4");
  EXPECT_EQ(grid(dialog->status_label(), "-row"), "4");
  EXPECT_EQ(grid(dialog->status_label(), "-pady"), "8 0");
  EXPECT_EQ(dialog->combo().values(), spooler.printers);
  // The combobox and printer_var share one Tk variable, so a value set on either shows in the
  // other.
  EXPECT_EQ(dialog->combo().cget("-textvariable").str(), dialog->printer_var().name());
  EXPECT_EQ(dialog->save_button().cget("-text").str(), "Save");
  EXPECT_EQ(dialog->save_button().cget("-style").str(), "Brand.TButton");
  EXPECT_EQ(dialog->test_print_button().cget("-text").str(), "Test Print");
  EXPECT_EQ(dialog->status_label().cget("-style").str(), "Muted.TLabel");
  EXPECT_EQ(dialog->hint_label().cget("-wraplength").str(), "320");
}

TEST_F(PrinterSettingsDialogTest, PreselectionAndHint) {
  // What the dialog should show: selected is the expected combobox text, note says whether the
  // no-printers note appears, hint whether the hint text does.
  struct Case {
    std::string what;
    std::vector<std::string> printers;
    std::optional<std::string> stored;
    std::string selected;
    bool note;
    bool hint;
  };
  // A stored name is kept only when it is listed exactly as stored; "laser" against "Laser" falls
  // back to the first printer, as a vanished name does. With no stored name the first printer is
  // chosen. With no printers at all a stored name is still shown, so the last case gets the note
  // and the hint together.
  const std::vector<Case> cases = {
      {"stored and listed", {"Receipt", "Microsoft Print to PDF"}, "Microsoft Print to PDF", "Microsoft Print to PDF",
       false, true},
      {"stored but no longer installed", {"Receipt", "Laser"}, "Gone", "Receipt", false, false},
      {"differs only in letter case", {"Receipt", "Laser"}, "laser", "Receipt", false, false},
      {"none stored", {"Office XPS", "Receipt"}, std::nullopt, "Office XPS", false, true},
      {"no printers, none stored", {}, std::nullopt, "", true, false},
      {"no printers, a stored name", {}, "Fax Line", "Fax Line", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.printers = c.printers;
    // Set before each open so the preselection reads this case's value; nullopt clears it.
    printing::set_configured_printer(c.stored);
    const auto dialog = open_dialog();
    EXPECT_EQ(dialog->printer_var().text(), c.selected);
    EXPECT_EQ(dialog->combo().text(), c.selected);
    EXPECT_EQ(dialog->combo().values(), c.printers);
    EXPECT_EQ(hint(*dialog), c.hint ? HINT : "");
    std::vector<std::string> expected_row_two;
    if (c.note) expected_row_two.push_back(NO_PRINTERS_NOTE);
    expected_row_two.push_back(c.hint ? HINT : "");
    EXPECT_EQ(row_two(*dialog), expected_row_two);
    // Opening stores nothing.
    EXPECT_EQ(printing::get_configured_printer(), c.stored);
    // Closed each round so the next open builds a new dialog from the new printer list and stored
    // value.
    dialog->modal().close();
    interp.update();
  }
}

TEST_F(PrinterSettingsDialogTest, HintFollowsTheChoice) {
  spooler.printers = {"Receipt", "PDFCreator", "OneNote for Windows", "HP Fax", "XPS Writer", "Kitchen"};
  const auto dialog = open_dialog();
  EXPECT_EQ(hint(*dialog), "");
  // Only the first and last names, indices 0 and 5, leave the hint blank; the other four must show
  // it after being chosen.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(spooler.printers[i]);
    choose(*dialog, i);
    EXPECT_EQ(hint(*dialog), i == 0 || i == 5 ? "" : HINT);
  }
}

TEST_F(PrinterSettingsDialogTest, SaveStoresTheSelectionOnly) {
  spooler.printers = {"Receipt", "Laser"};
  // A stored name that is not listed: the dialog shows "Receipt", yet the store keeps "Gone" until
  // Save is pressed.
  printing::set_configured_printer("Gone");
  auto dialog = open_dialog();
  EXPECT_EQ(printing::get_configured_printer(), "Gone");
  dialog->save_button().call({"invoke"});
  EXPECT_EQ(printing::get_configured_printer(), "Receipt");
  EXPECT_EQ(status(*dialog), "Saved.");

  choose(*dialog, 1);
  EXPECT_EQ(printing::get_configured_printer(), "Receipt");  // a choice alone stores nothing
  dialog->save_button().call({"invoke"});
  EXPECT_EQ(printing::get_configured_printer(), "Laser");
  EXPECT_TRUE(dialog->modal().window().exists());  // Save does not close
  dialog->modal().close();

  // Nothing to choose: Save clears the stored printer.
  spooler.printers = {};
  printing::set_configured_printer(std::nullopt);
  dialog = open_dialog();
  dialog->save_button().call({"invoke"});
  // A non-null default is passed, so the nullopt expected here cannot come from the default.
  EXPECT_EQ(database::get_config(printing::PRINTER_NAME_KEY, "absent"), std::nullopt);
  EXPECT_EQ(status(*dialog), "Saved.");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(PrinterSettingsDialogTest, TestPrintWithoutASelectionWarnsAndChangesNothing) {
  // No printers are set, so nothing is selected; Save runs first so the status already reads
  // "Saved." and Test Print can be seen to leave it alone.
  const auto dialog = open_dialog();
  dialog->save_button().call({"invoke"});
  dialog->test_print_button().call({"invoke"});
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "warning");
  EXPECT_EQ(dialogs->calls()[0].title, "No printer");
  EXPECT_EQ(dialogs->calls()[0].message, "Choose a printer first.");
  EXPECT_EQ(dialogs->calls()[0].parent, dialog->modal().path());
  EXPECT_EQ(status(*dialog), "Saved.");
  // The warning box is the only effect: the spooler was never opened and no documents folder was
  // made.
  EXPECT_TRUE(spooler.open_attempts.empty());
  EXPECT_FALSE(fs::exists(data_dir() / "documents"));
}

TEST_F(PrinterSettingsDialogTest, TestPrintGoesToTheShownChoiceAndStoresNothing) {
  spooler.printers = {"Receipt", "Kitchen"};
  printing::set_configured_printer("Receipt");
  // The stored shop name is null rather than missing.
  database::set_config("shop_name", std::nullopt);  // null: the default name prints
  auto dialog = open_dialog();
  choose(*dialog, 1);
  // Prints to the printer shown in the combobox, "Kitchen", while the stored "Receipt" stays
  // untouched.
  dialog->test_print_button().call({"invoke"});
  EXPECT_EQ(status(*dialog), "Test print sent.");
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].printer, "Kitchen");
  const std::string receipt = spooler.jobs[0].bytes();
  EXPECT_NE(receipt.find("TEST-0001"), std::string::npos);
  EXPECT_EQ(printing::get_configured_printer(), "Receipt");
  // The null name prints exactly as the default name stored as text would.
  database::set_config("shop_name", printing::DEFAULT_SHOP_NAME);
  // test_print_request builds the same test invoice the button prints, so a second job with the
  // default name stored as text must be byte-identical to the first.
  ASSERT_TRUE(printing::print_invoice(test_print_request("Kitchen")).ok);
  ASSERT_EQ(spooler.jobs.size(), 2u);
  EXPECT_EQ(receipt, spooler.jobs[1].bytes());
  // A different shop name must change the bytes, which shows the name reaches the printed output.
  database::set_config("shop_name", "Other Name");
  ASSERT_TRUE(printing::print_invoice(test_print_request("Kitchen")).ok);
  EXPECT_NE(receipt, spooler.jobs.at(2).bytes());
  dialog->modal().close();

  // Reopened: the stored printer, not the tested one.
  dialog = open_dialog();
  EXPECT_EQ(dialog->printer_var().text(), "Receipt");

  // A failed print shows the result's own text in the status line, no box.
  spooler.open_failure = "The printer is out of paper.";
  dialog->test_print_button().call({"invoke"});
  EXPECT_EQ(status(*dialog), "Print failed: The printer is out of paper.");
  EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(PrinterSettingsDialogTest, TestPrintToADocumentPrinterSavesThePdf) {
  // Stands in for the system's file opener so the saved PDF is not shown on screen, and records
  // the paths it is asked to open.
  const testing::OpenerStub opener;
  spooler.printers = {"Receipt", "PDF"};
  // "PDF" is stored and chosen, and it gets the PDF path: a file named after the invoice number
  // under the data directory's documents folder.
  printing::set_configured_printer("PDF");
  const auto dialog = open_dialog();
  dialog->test_print_button().call({"invoke"});
  const fs::path pdf = data_dir() / "documents" / "TEST-0001.pdf";
  EXPECT_EQ(status(*dialog), "PDF saved: " + pdf.string());
  ASSERT_TRUE(fs::exists(pdf));
  std::ifstream in(pdf, std::ios::binary);
  // The first five bytes of any PDF file are "%PDF-", so reading them checks the file really is
  // one.
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_TRUE(spooler.open_attempts.empty());
  // Waits for one open request and expects it to name the saved file.
  EXPECT_EQ(opener.wait_for(1), (std::vector<std::string>{pdf.string()}));
}

TEST_F(PrinterSettingsDialogTest, WithoutPrintingSupportOnlyANote) {
  // With printing support off, the form holds nothing but the support-missing note, and the window
  // has no buttons at all.
  spooler.support = false;
  spooler.printers = {"Receipt"};
  const auto dialog = open_dialog();
  const std::vector<tk::Widget> children = dialog->form().children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].cget("-text").str(), printing::PRINTING_SUPPORT_MISSING);
  EXPECT_EQ(children[0].cget("-style").str(), "Muted.TLabel");
  EXPECT_TRUE(testing::descendants_of_class(dialog->modal().window(), "TButton").empty());
}

TEST_F(PrinterSettingsDialogTest, TheTestInvoice) {
  struct ShopNameCase {
    // Outer nullopt makes the loop write nothing, so that case relies on the key never having been
    // written in the fresh data directory.
    std::optional<std::optional<std::string>> stored;  // outer empty: no entry at all
    std::string printed;
  };
  const std::vector<ShopNameCase> names = {
      {std::nullopt, printing::DEFAULT_SHOP_NAME},
      {std::optional<std::string>(std::nullopt), printing::DEFAULT_SHOP_NAME},
      {std::optional<std::string>(""), ""},
      {std::optional<std::string>("Rahman Cargo"), "Rahman Cargo"},
  };
  // Order matters: the first case needs no entry yet, and each later case overwrites the previous
  // one.
  for (const ShopNameCase& c : names) {
    if (c.stored) database::set_config("shop_name", *c.stored);
    // A null entry gives the default name just as a missing one does, while an empty string stays
    // empty.
    EXPECT_EQ(test_print_request("X").shop_name, c.printed);
  }

  database::set_config("shop_address", "Agrabad, Chattogram");
  // Set but empty, so the request gets nullopt for the phone rather than an empty string.
  database::set_config("shop_phone", "");
  database::set_config("shop_email", "office@example.com");
  database::set_config("shop_website", "example.com");
  database::set_config("shop_bank_details", "Bank A\n---\nBank B");
  // A null signatory name comes through as nullopt, while the designation set beside it is kept.
  database::set_config("shop_signatory_name", std::nullopt);
  database::set_config("shop_signatory_designation", "Manager");
  printing::set_configured_theme_color("#1a2b3c");
  printing::set_configured_contact_placement("footer");
  custom_layout::CustomLayoutConfig layout = custom_layout::default_layout();
  layout["top_margin_px"] = 120;
  custom_layout::set_custom_layout(layout);

  // Everything but the printer name is fixed: one "Test Service" line of 100 paid in full, so the
  // due amount is 0.
  const printing::InvoicePrintRequest r = test_print_request("Office PDF");
  EXPECT_EQ(r.invoice_no, "TEST-0001");
  EXPECT_EQ(r.date, "2026-01-01");
  EXPECT_EQ(r.customer_name, "Test Customer");
  EXPECT_EQ(r.customer_company, std::nullopt);
  EXPECT_EQ(r.awb, "TEST-AWB");
  EXPECT_EQ(r.awb_date, std::nullopt);
  EXPECT_EQ(r.items, (std::vector<InvoiceItem>{{"Test Service", 100.0}}));
  EXPECT_EQ(r.total_package, "1");
  EXPECT_EQ(r.gross_weight, "1.00");
  EXPECT_EQ(r.amount, 100.0);
  EXPECT_EQ(r.paid_amount, 100.0);
  EXPECT_EQ(r.due_amount, 0.0);
  EXPECT_EQ(r.payments, std::nullopt);
  EXPECT_EQ(r.printer_name, "Office PDF");
  EXPECT_EQ(r.company_address, "Agrabad, Chattogram");
  EXPECT_EQ(r.company_phone, std::nullopt);
  EXPECT_EQ(r.company_email, std::nullopt);  // never on the test invoice
  EXPECT_EQ(r.company_website, std::nullopt);
  EXPECT_EQ(r.bank_details, "Bank A\n---\nBank B");
  EXPECT_EQ(r.logo_path, std::nullopt);
  EXPECT_EQ(r.signatory_name, std::nullopt);
  EXPECT_EQ(r.signatory_designation, "Manager");
  EXPECT_EQ(r.theme_color, "#1a2b3c");
  EXPECT_EQ(r.contact_placement, "footer");
  ASSERT_TRUE(r.custom_layout);
  // The layout override stored above is carried into the request as it was stored.
  EXPECT_EQ((*r.custom_layout)["top_margin_px"], 120);
}

// The real print system: a private cupsd whose raw queue prints into a port here.
class PrinterSettingsCupsTest : public testing::DataDirTest {
 protected:
  // Runs once for the whole suite; on failure start leaves a null session and puts the reason in
  // skip_reason_.
  static void SetUpTestSuite() { cups_ = testing::CupsSession::start(skip_reason_); }

  static void TearDownTestSuite() { cups_.reset(); }

  void SetUp() override {
    // Each test skips on its own when the shared cupsd never started, giving the stored reason.
    if (!cups_) GTEST_SKIP() << "Real CUPS test skipped: cupsd could not be started: " << skip_reason_;
    // No fake spooler in this fixture: nullptr is installed so that printing uses the system's
    // print path to the session's cupsd.
    platform::set_print_spooler(nullptr);
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
  }

  static std::unique_ptr<testing::CupsSession> cups_;
  static std::string skip_reason_;

  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
};

// Out-of-class definitions for the static members shared by every test in the suite.
std::unique_ptr<testing::CupsSession> PrinterSettingsCupsTest::cups_;
std::string PrinterSettingsCupsTest::skip_reason_;

TEST_F(PrinterSettingsCupsTest, TestReceiptReachesTheQueue) {
  database::set_config("shop_name", "Rahman Cargo");
  const auto dialog = PrinterSettingsDialog::open(main);
  interp.update();
  // The cupsd logs are added to the failure message, as that is the only view of why the queue did
  // not appear.
  EXPECT_EQ(dialog->combo().values(), (std::vector<std::string>{"Receipt"})) << cups_->cupsd().logs();
  EXPECT_EQ(dialog->printer_var().text(), "Receipt");

  dialog->test_print_button().call({"invoke"});
  EXPECT_EQ(dialog->status_label().cget("-text").str(), "Test print sent.") << cups_->cupsd().logs();
  // Waits up to 30 seconds for the raw job bytes to reach the sink's port; they must carry the
  // invoice number, the shop name and the item text.
  const std::optional<std::string> received = cups_->sink().next_job(30s);
  ASSERT_TRUE(received) << "nothing reached the printer port\n" << cups_->cupsd().logs();
  EXPECT_NE(received->find("TEST-0001"), std::string::npos);
  EXPECT_NE(received->find("Rahman Cargo"), std::string::npos);
  EXPECT_NE(received->find("Test Service"), std::string::npos);
  EXPECT_TRUE(dialogs->calls().empty());
}

}  // namespace
}  // namespace ostrac
