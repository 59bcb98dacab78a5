/*
 * Tests how print_invoice picks a route and which check refuses first. It uses a FakeSpooler that
 * lists the printers Counter and Desk and records open attempts and jobs. A route table runs each
 * case in a fresh data folder, stores a configured printer when the case has one, and checks the
 * result and the spooler's record. The four routes are support refused, no printer, a virtual
 * document printer kept away from the spooler, and a receipt job on the chosen printer. Separate
 * tests show that a given name skips the settings store, and pin down virtual-printer detection
 * and printing_available.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/printing/print_invoice.h"
#include "app/printing/print_settings.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::printing {
namespace {

using testing::FakeSpooler;
using testing::ScopedSpooler;

// A fully paid invoice with one item; only the printer name varies between cases.
InvoicePrintRequest request_for(std::optional<std::string> printer_name) {
  InvoicePrintRequest r;
  r.shop_name = "Palvane Cargo";
  r.invoice_no = "INV-007";
  r.date = "2024-05-01";
  r.customer_name = "Karim";
  r.items = {{"Customs clearance", 100.0}};
  r.amount = 100.0;
  r.paid_amount = 100.0;
  r.printer_name = std::move(printer_name);
  return r;
}

class PrintInvoiceTest : public testing::DataDirTest {
 protected:
  PrintInvoiceTest() { spooler_.printers = {"Counter", "Desk"}; }

  FakeSpooler spooler_;
  ScopedSpooler scoped_{spooler_};
  // The A4 route must not start a viewer from a test.
  testing::TempDir empty_path_;
  testing::ScopedEnv path_{"PATH", empty_path_.path().c_str()};
};

enum class Route { support_refused, no_printer, document, receipt };

struct RouteCase {
  const char* name;
  std::optional<std::string> given;
  std::optional<std::string> configured;  // stored only when set
  bool support;
  Route route;
  // The printer the spooler should be asked to open; receipt_ok is false where that name is not
  // one the spooler lists.
  std::string receipt_printer = "";
  bool receipt_ok = true;
};

TEST_F(PrintInvoiceTest, RoutesAndRefusesInTheFixedOrder) {
  // Missing support refuses before any printer check, even for a PDF printer. Next, a non-empty
  // given name wins and an empty one falls back to the configured name. A name containing a
  // document-printer marker skips the spooler, and any other name is opened as a receipt printer.
  // Blanks are not trimmed, so "   " is tried and fails.
  const std::vector<RouteCase> cases = {
      {"given_name", "Counter", std::nullopt, true, Route::receipt, "Counter"},
      {"configured_when_none_given", std::nullopt, "Counter", true, Route::receipt, "Counter"},
      {"configured_when_given_empty", "", "Counter", true, Route::receipt, "Counter"},
      {"given_wins_over_configured", "Desk", "Counter", true, Route::receipt, "Desk"},
      {"blanks_are_a_name_used_unchanged", "   ", "Counter", true, Route::receipt, "   ", false},
      {"no_printer_anywhere", std::nullopt, std::nullopt, true, Route::no_printer},
      {"configured_empty", "", "", true, Route::no_printer},
      {"support_missing_and_no_printer", std::nullopt, std::nullopt, false, Route::support_refused},
      {"support_missing_for_a_pdf_printer", "Microsoft Print to PDF", std::nullopt, false, Route::support_refused},
      {"support_missing_for_a_receipt_printer", std::nullopt, "Counter", false, Route::support_refused},
      {"pdf_printer_given", "Microsoft Print to PDF", "Counter", true, Route::document},
      {"fax_inside_a_word_configured", std::nullopt, "Telefax Desk", true, Route::document},
      {"marker_in_mixed_case", "Office oneNOTE", std::nullopt, true, Route::document},
  };

  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case closes the database connection and points PALVANE_DATA_DIR at a new temporary
    // folder before storing its printer, then closes the connection again at the end.
    database::close_connection();
    testing::TempDir data;
    testing::ScopedEnv data_env("PALVANE_DATA_DIR", data.path().c_str());
    if (c.configured) set_configured_printer(*c.configured);
    spooler_.support = c.support;
    spooler_.jobs.clear();
    spooler_.open_attempts.clear();

    const PrintResult result = print_invoice(request_for(c.given));

    switch (c.route) {
      case Route::support_refused:
        EXPECT_EQ(result, (PrintResult{false, PRINTING_SUPPORT_MISSING, std::nullopt}));
        EXPECT_TRUE(spooler_.open_attempts.empty());
        break;
      case Route::no_printer:
        EXPECT_EQ(result, (PrintResult{false, "No printer selected. Choose one in Printer Settings.", std::nullopt}));
        EXPECT_TRUE(spooler_.open_attempts.empty());
        break;
      // The document route is checked only for what it must not do: open a spooler printer or
      // return one of the receipt-route errors. Any other result is accepted.
      case Route::document:
        EXPECT_TRUE(spooler_.open_attempts.empty());
        EXPECT_NE(result.error, std::optional<std::string>(PRINTING_SUPPORT_MISSING));
        EXPECT_NE(result.error, std::optional<std::string>(NO_PRINTER_SELECTED));
        EXPECT_FALSE(result.error && result.error->starts_with("Print failed: "));
        break;
      case Route::receipt:
        EXPECT_EQ(spooler_.open_attempts, std::vector<std::string>{c.receipt_printer});
        if (c.receipt_ok) {
          EXPECT_EQ(result, (PrintResult{true, std::nullopt, std::nullopt}));
          ASSERT_EQ(spooler_.jobs.size(), 1u);
          EXPECT_EQ(spooler_.jobs[0].end, FakeSpooler::JobEnd::closed);
        } else {
          EXPECT_FALSE(result.ok);
          ASSERT_TRUE(result.error);
          EXPECT_TRUE(result.error->starts_with("Print failed: ")) << *result.error;
          EXPECT_FALSE(result.saved_path);
        }
        break;
    }
    database::close_connection();
  }
}

TEST_F(PrintInvoiceTest, SupportMessageSaysSupportIsNotInstalled) {
  EXPECT_NE(std::string(PRINTING_SUPPORT_MISSING).find("not installed"), std::string::npos);
}

TEST_F(PrintInvoiceTest, GivenPrinterNeverReadsTheSettingsStore) {
  // A data folder that cannot exist: any read of the settings store fails.
  const std::filesystem::path blocker = data_dir() / "not-a-folder";
  // A plain file named not-a-folder makes any path below it impossible to create.
  std::ofstream(blocker) << "x";
  database::close_connection();
  testing::ScopedEnv broken("PALVANE_DATA_DIR", (blocker / "data").c_str());

  // The given name succeeds, so the store was not read. Without a name, the failed read comes back
  // as a "Print failed: " error, and the spooler holds only the first job.
  EXPECT_EQ(print_invoice(request_for("Counter")), (PrintResult{true, std::nullopt, std::nullopt}));
  const PrintResult unreadable = print_invoice(request_for(std::nullopt));
  EXPECT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.error->rfind("Print failed: ", 0), 0u) << *unreadable.error;
  EXPECT_EQ(spooler_.jobs.size(), 1u);
}

TEST(VirtualDocumentPrinterTest, RecognisesTheMarkersAnywhereInAnyCase) {
  // The true cases contain PDF, XPS, OneNote or Fax in any letter case and position, inside words
  // too, as in Telefax and pdfwriter. Letters split by spaces, as in "P D F" or "One Note", do not
  // match, and neither do empty or blank names.
  const struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"Microsoft Print to PDF", true}, {"Microsoft XPS Document Writer", true},
      {"Send To OneNote 2016", true},   {"Fax", true},
      {"Telefax Desk", true},           {"cups-pdfwriter", true},
      {"ONENOTE", true},                {"EPSON TM-T20II", false},
      {"", false},                      {"   ", false},
      {"P D F", false},                 {"Xerox One Note", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_virtual_document_printer(c.name), c.expected) << c.name;
  }
}

// printing_available follows the spooler's support flag, which it reads again on each call.
TEST(PrintingAvailableTest, FollowsTheSpoolerLayer) {
  FakeSpooler spooler;
  ScopedSpooler scoped(spooler);
  spooler.support = false;
  EXPECT_FALSE(printing_available());
  spooler.support = true;
  EXPECT_TRUE(printing_available());
}

}  // namespace
}  // namespace ostrac::printing
