/*
 * Checks how the customer detail screen prints an invoice. With no printer the user gets a
 * warning, the PDF printer writes and opens a one-page PDF, and a receipt printer gets a spooled
 * byte job. The fixture installs a fake spooler listing two printers, a stub that records opened
 * paths, a dialog recorder and one customer whose name holds Tcl brackets. Tests choose the
 * printer with set_configured_printer, print through the action button, print_invoice or the
 * form's save-and-print, then inspect the dialogs and the spooled bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/printing/print_settings.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/invoice_form.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/opener_stub.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

// Counts non-overlapping occurrences of part, resuming each search just past the previous match.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class CustomerFilePrintTest : public testing::DataDirTest {
 protected:
  CustomerFilePrintTest() {
    styles::apply_theme(main);
    interp.set_dialogs(dialogs);
    spooler.printers = {"Counter", "Microsoft Print to PDF"};
    customer = customers::create_customer("CUS-001", "Karim [exec ls]", "01711", std::nullopt, "Karim & Sons");
  }

  std::unique_ptr<CustomerDetailScreen> open() {
    auto screen = std::make_unique<CustomerDetailScreen>(main, customer, [] {});
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    return screen;
  }

  std::string seeded_invoice() {
    return invoices::create_invoice({.customer_id = customer,
                                     .invoice_no = "INV-001",
                                     .date = "2024-03-01",
                                     .items = {{"Customs clearance", 1500.0}, {"Freight [exec ls]", 250.5}},
                                     .shipment_mode = "AIR",
                                     .paid_now = 500.0});
  }

  std::string receipt() const {
    EXPECT_EQ(spooler.jobs.size(), 1u);
    // Expects exactly one job. It returns empty text when there is none, so the caller's checks
    // fail instead of reading past the end.
    return spooler.jobs.empty() ? "" : spooler.jobs.back().bytes();
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  testing::FakeSpooler spooler;
  // Declared after spooler, so it is built once the spooler exists and torn down before the
  // spooler is.
  testing::ScopedSpooler scoped{spooler};
  testing::OpenerStub opener;
  std::string customer;
};

TEST_F(CustomerFilePrintTest, WithoutPrinterNothingIsReadAndTheUserIsTold) {
  const auto screen = open();
  // An empty name and no setting at all both count as no printer.
  for (const std::optional<std::string>& configured : {std::optional<std::string>(""), std::optional<std::string>()}) {
    printing::set_configured_printer(configured);
    // The warning comes before the invoice is looked up, so even an unknown id produces it.
    screen->print_invoice("no-such-invoice");
  }
  ASSERT_EQ(dialogs->calls().size(), 2u);
  for (const testing::DialogCall& call : dialogs->calls()) {
    EXPECT_EQ(call.kind, "warning");
    EXPECT_EQ(call.title, "No printer");
    EXPECT_EQ(call.message, "Choose a printer in Printer Settings.");
  }
  EXPECT_TRUE(spooler.jobs.empty());
  // With a printer, an invoice that has gone ends silently.
  printing::set_configured_printer("Counter");
  // With a printer set, an unknown invoice gives no dialog and no job.
  screen->print_invoice("no-such-invoice");
  EXPECT_EQ(dialogs->calls().size(), 2u);
  EXPECT_TRUE(spooler.jobs.empty());
}

TEST_F(CustomerFilePrintTest, PdfPrinterSavesAndOpensTheDocument) {
  printing::set_configured_printer("Microsoft Print to PDF");
  const std::string id = seeded_invoice();
  const auto screen = open();
  screen->ledger_tree().select(screen->ledger_tree().items()[0]);
  screen->action_buttons()[0].call({"invoke"});

  ASSERT_EQ(dialogs->calls().size(), 1u);
  const testing::DialogCall& told = dialogs->calls()[0];
  EXPECT_EQ(told.kind, "info");
  EXPECT_EQ(told.title, "Print");
  // The message starts with this prefix, and the rest of it is the saved path.
  ASSERT_EQ(told.message.rfind("PDF saved:\n", 0), 0u);
  const std::string path = told.message.substr(std::string("PDF saved:\n").size());
  // The file is named after the invoice number.
  EXPECT_EQ(std::filesystem::path(path).filename(), "INV-001.pdf");
  const std::string info = testing::run_command({"pdfinfo", path}).output;
  // pdfinfo must report a single page.
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+1\b)"))) << info;
  EXPECT_EQ(opener.wait_for(1), (std::vector<std::string>{path}));
  EXPECT_TRUE(spooler.jobs.empty());
}

TEST_F(CustomerFilePrintTest, ReceiptPrinterGetsTheReceiptBytes) {
  printing::set_configured_printer("Counter");
  // Removing the shop name setting makes the receipt fall back to its default name.
  database::set_config("shop_name", std::nullopt);  // a null name prints the default
  const std::string id = seeded_invoice();
  const auto screen = open();
  screen->print_invoice(id);
  ASSERT_EQ(dialogs->calls().size(), 1u);
  EXPECT_EQ(dialogs->calls()[0].kind, "info");
  EXPECT_EQ(dialogs->calls()[0].title, "Print");
  EXPECT_EQ(dialogs->calls()[0].message, "Invoice sent to the printer.");
  const std::string bytes = receipt();
  EXPECT_EQ(spooler.jobs[0].printer, "Counter");
  EXPECT_NE(bytes.find("Palvane OSTRAC"), std::string::npos);
  EXPECT_NE(bytes.find("Karim [exec ls]"), std::string::npos);
  EXPECT_NE(bytes.find("Customs clearance"), std::string::npos);
  EXPECT_NE(bytes.find("Freight [exec ls]"), std::string::npos);
  // The total of the two lines: 1500 + 250.5 = 1,750.50.
  EXPECT_NE(bytes.find("Tk 1,750.50"), std::string::npos);

  // A failure of the printer comes back in the "Print failed" box unchanged.
  spooler.open_failure = "The printer is out of paper.";
  screen->print_invoice(id);
  ASSERT_EQ(dialogs->calls().size(), 2u);
  EXPECT_EQ(dialogs->calls()[1].kind, "error");
  EXPECT_EQ(dialogs->calls()[1].title, "Print failed");
  EXPECT_NE(dialogs->calls()[1].message.find("The printer is out of paper."), std::string::npos);
}

TEST_F(CustomerFilePrintTest, PulledInvoicePrintsAsOneLine) {
  printing::set_configured_printer("Counter");
  // A row pulled from the server carries one service text instead of line items, and an empty or
  // null service prints as "Service".
  const struct {
    const char* id;
    nlohmann::json service;
    const char* line;
  } cases[] = {
      {"srv-1", "Air freight [exec ls]", "Air freight [exec ls]"},
      {"srv-2", "", "Service"},
      {"srv-3", nullptr, "Service"},
  };
  const auto screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Cleared so that receipt() sees only this case's job.
    spooler.jobs.clear();
    invoices::upsert_from_server({{"id", c.id},
                                  {"customerId", customer},
                                  {"invoiceNo", std::string("S-") + c.id},
                                  {"date", "2024-05-01"},
                                  {"service", c.service},
                                  {"amount", 777.0},
                                  {"paidAmount", 0.0},
                                  {"dueAmount", 777.0},
                                  {"updatedAt", "2024-05-01T00:00:00+00:00"}});
    screen->print_invoice(c.id);
    const std::string bytes = receipt();
    // The service text must appear exactly once in the receipt.
    EXPECT_EQ(count_of(bytes, c.line), 1u);
    EXPECT_NE(bytes.find("Tk 777.00"), std::string::npos);
  }
}

TEST_F(CustomerFilePrintTest, SaveAndPrintIncludesTheAdvancePayment) {
  printing::set_configured_printer("Counter");
  const auto screen = open();
  InvoiceForm& form = screen->invoice_form();
  form.line_items().load_rows({{"Customs clearance", "1000"}});
  form.paid_var().set("400");
  form.save_print_button().call({"invoke"});
  ASSERT_EQ(invoices::list_for_customer(customer).size(), 1u);
  const std::string bytes = receipt();
  EXPECT_NE(bytes.find("Paid"), std::string::npos);
  EXPECT_NE(bytes.find("Tk 400.00"), std::string::npos);
  // The total of 1000, less the 400 advance, leaves 600 due.
  EXPECT_NE(bytes.find("Tk 600.00"), std::string::npos);
  EXPECT_EQ(dialogs->calls().back().message, "Invoice sent to the printer.");
}

}  // namespace
}  // namespace ostrac
