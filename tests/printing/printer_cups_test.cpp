/*
 * Runs the printing layer against a real CUPS scheduler that the suite starts for itself, and
 * skips every test if it cannot start. Expected receipt bytes come from the same receipt code run
 * under a fake spooler, and are compared with what the session's listener receives. The tests
 * cover listing queues with an instance and the default, one unchanged job per print, failed
 * prints to unusable names, and a scheduler that does not answer.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/print_spooler.h"
#include "app/printing/print_invoice.h"
#include "app/printing/printers.h"
#include "app/printing/receipt.h"
#include "tests/support/cups_session.h"
#include "tests/support/fake_spooler.h"

namespace ostrac::printing {
namespace {

using namespace std::chrono_literals;

// The customer name carries an escape byte, which the receipt layer must print as '?';
// ReceiptBytesArriveUnchangedAsOneJob checks this before comparing.
InvoicePrintRequest sample_invoice() {
  InvoicePrintRequest r;
  r.shop_name = "Palvane Cargo";
  r.invoice_no = "INV-042";
  r.date = "2024-06-01";
  r.customer_name = "Rahim \x1b" "Uddin";
  r.customer_company = "Rahim Traders";
  r.awb = "AWB-9";
  r.awb_date = "2024-05-30";
  r.total_package = "3";
  r.gross_weight = "40";
  r.items = {{"Customs clearance", 1500.0}, {"Transport", 234.5}};
  r.amount = 1734.5;
  r.paid_amount = 1000.0;
  r.due_amount = 734.5;
  return r;
}

// The bytes the receipt layer sends for a request, as recorded by the fake spooler.
std::string receipt_bytes(const InvoicePrintRequest& request) {
  // The fake spooler, installed only for this scope, records the job, so the expected bytes need
  // no printer. jobs.at(0) throws if no job was recorded.
  testing::FakeSpooler fake;
  fake.printers = {"any"};
  testing::ScopedSpooler scoped(fake);
  EXPECT_TRUE(print_receipt(request, "any").ok);
  return fake.jobs.at(0).bytes();
}

// One private cupsd for the whole suite, with a raw queue that prints into a socket
// listener here, a second queue, a user instance of the first, and the first as default.
class CupsPrintingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // start returns null and fills skip_reason_ when cupsd cannot run; SetUp then skips each test
    // with that reason.
    cups_ = testing::CupsSession::start(skip_reason_);
    if (!cups_) return;
    cups_->cupsd().add_raw_queue("Office_Laser", "socket://127.0.0.1:9");
    cups_->cupsd().set_default("Receipt");
    // The lpoptions file in the server root defines the kitchen instance of Receipt, which the
    // listing must report as "Receipt/kitchen".
    std::ofstream(cups_->cupsd().server_root() / "lpoptions") << "Dest Receipt/kitchen\n";
  }

  static void TearDownTestSuite() { cups_.reset(); }

  void SetUp() override {
    if (!cups_) GTEST_SKIP() << "Real CUPS test skipped: cupsd could not be started: " << skip_reason_;
    platform::set_print_spooler(nullptr);  // the real CUPS layer
  }

  static std::unique_ptr<testing::CupsSession> cups_;
  static std::string skip_reason_;
};

std::unique_ptr<testing::CupsSession> CupsPrintingTest::cups_;
std::string CupsPrintingTest::skip_reason_;

TEST_F(CupsPrintingTest, ListsTheQueuesWithInstancesAndTheDefault) {
  EXPECT_TRUE(printing_available());
  // The names must come back in exactly this order, with the instance after its queue; the
  // scheduler log is printed on a mismatch.
  EXPECT_EQ(list_printer_names(), (std::vector<std::string>{"Office_Laser", "Receipt", "Receipt/kitchen"}))
      << cups_->cupsd().logs();
  EXPECT_EQ(get_default_printer_name(), "Receipt");
}

TEST_F(CupsPrintingTest, ReceiptBytesArriveUnchangedAsOneJob) {
  const std::string expected = receipt_bytes(sample_invoice());
  // Guards the comparison: the escape byte in the name must already be replaced in the expected
  // bytes.
  ASSERT_NE(expected.find("Rahim ?Uddin"), std::string::npos);

  for (const char* printer : {"Receipt", "Receipt/kitchen"}) {
    SCOPED_TRACE(printer);
    InvoicePrintRequest request = sample_invoice();
    request.printer_name = printer;
    // A print to the queue and a print to its instance must both succeed and reach the same
    // listener.
    ASSERT_EQ(print_invoice(request), (PrintResult{true, std::nullopt, std::nullopt}));

    // Waits up to the timeout for one job from the listener and gives nullopt if none arrives.
    const std::optional<std::string> received = cups_->sink().next_job(30s);
    ASSERT_TRUE(received) << "nothing reached the printer port\n" << cups_->cupsd().logs();
    EXPECT_EQ(*received, expected);
  }
  // Once both jobs have been taken, any further job within half a second means a receipt was split
  // or sent twice.
  EXPECT_FALSE(cups_->sink().next_job(500ms)) << "a receipt arrived twice or in pieces";
}

TEST_F(CupsPrintingTest, UnknownPrinterIsAFailedPrintAndSendsNothing) {
  // Covers an unknown queue, a blank name, an unknown instance and an empty queue name before the
  // slash.
  for (const char* printer : {"No_Such_Printer", "   ", "Receipt/no-such-instance", "/Receipt"}) {
    SCOPED_TRACE(printer);
    InvoicePrintRequest request = sample_invoice();
    request.printer_name = printer;
    const PrintResult result = print_invoice(request);
    EXPECT_FALSE(result.ok);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->starts_with("Print failed: ")) << *result.error;
  }
  // Checked once after the loop, so none of the four failed prints may have sent anything.
  EXPECT_FALSE(cups_->sink().next_job(1s));
}

TEST_F(CupsPrintingTest, SchedulerThatDoesNotAnswerGivesNoPrintersAndAFailedPrint) {
  // Points the CUPS client at a socket path where nothing listens, so every call fails to connect.
  // The real server is restored before any assertion, so a failed ASSERT cannot return early and
  // leave later tests pointed at the dead socket.
  const std::string gone = (cups_->cupsd().server_root() / "nobody-listens.sock").string();
  cupsSetServer(gone.c_str());
  const std::vector<std::string> names = list_printer_names();
  const std::optional<std::string> default_name = get_default_printer_name();
  InvoicePrintRequest request = sample_invoice();
  request.printer_name = "Receipt";
  const PrintResult result = print_invoice(request);
  cupsSetServer(cups_->cupsd().socket_path().c_str());

  EXPECT_TRUE(names.empty());
  EXPECT_EQ(default_name, std::nullopt);
  EXPECT_FALSE(result.ok);
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error->starts_with("Print failed: ")) << *result.error;
}

}  // namespace
}  // namespace ostrac::printing
