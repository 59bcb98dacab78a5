/*
 * Pins the exact bytes print_receipt sends through a fake spooler for four invoices, and checks
 * how failures at open, write and close turn into a failed PrintResult. The money formatter and
 * the line padder are also tested on their own. The golden streams fix the layout: 42-column lines
 * with the value on the right, each non-ASCII or control character printed as one '?', and lines
 * for empty or absent fields left out. The Due line is dropped when nothing is due.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/printing/constants.h"
#include "app/printing/receipt.h"
#include "tests/support/fake_spooler.h"

namespace ostrac::printing {
namespace {

using testing::FakeSpooler;
using testing::ScopedSpooler;

// Command sequences the expected streams are built from: every receipt opens with INIT and ends
// with CUT.
const std::string INIT{'\x1b', '@'};
const std::string LEFT{'\x1b', 'a', '\0'};
const std::string CENTER{'\x1b', 'a', '\1'};
const std::string BOLD_ON{'\x1b', 'E', '\1'};
const std::string BOLD_OFF{'\x1b', 'E', '\0'};
const std::string DOUBLE_SIZE{'\x1d', '!', '\x11'};
const std::string NORMAL_SIZE{'\x1d', '!', '\0'};
const std::string CUT{'\x1d', 'V', 'A', '\0'};
// Forty-two dashes, the same width as RECEIPT_WIDTH, plus a newline.
const std::string RULE = "------------------------------------------\n";

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The shop name is centred, bold and double size, then INVOICE is centred and bold at normal size.
// Alignment and bold are reset before the first rule.
std::string head(const std::string& shop) {
  return INIT + CENTER + BOLD_ON + DOUBLE_SIZE + shop + "\n" + CENTER + BOLD_ON + NORMAL_SIZE + "INVOICE\n" + LEFT +
         BOLD_OFF + RULE;
}

// Closing rule, centred thanks and FOOTER_BRAND, then three extra newlines before the cut.
std::string tail() { return RULE + CENTER + "Thank you.\n" + FOOTER_BRAND + "\n" + "\n\n\n" + CUT; }

InvoicePrintRequest full_request() {
  InvoicePrintRequest r;
  r.shop_name = "Palvane Cargo";
  r.invoice_no = "INV-001";
  r.date = "2024-05-01";
  r.customer_name = "Rahim Uddin";
  r.customer_company = "Rahim Traders";
  r.customer_address = "Dhaka";
  r.customer_mobile = "01711000000";
  r.awb = "AWB-123";
  r.awb_date = "2024-04-30";
  r.items = {{"Customs clearance", 1500.0}, {"Transport", 234.5}};
  r.total_package = "10";
  r.gross_weight = "250.5 kg";
  r.shipment_mode = "AIR";
  r.amount = 1734.5;
  r.paid_amount = 1000.0;
  r.due_amount = 734.5;
  r.note = "Handle with care";
  return r;
}

// One named request with the whole byte stream print_receipt must send for it.
struct GoldenCase {
  const char* name;
  InvoicePrintRequest request;
  std::string expected;
};

std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;

  // Every line fills 42 columns, for example 12 + 10 + 20 for the AWB line and 13 + 23 + 6 for the
  // package line. A plain package count gains " CTN". Address, shipment mode and note are set on
  // the request but never printed.
  cases.push_back({"every_field_and_a_due", full_request(),
                   head("Palvane Cargo") +
                       "Invoice No: INV-001\n"
                       "Date: 2024-05-01\n"
                       "Customer: Rahim Uddin\n"
                       "Rahim Traders\n"
                       "Mobile: 01711000000\n" +
                       RULE +                                                  //
                       "Shipment/AWB" + spaces(10) + "AWB-123 (2024-04-30)\n" +  //
                       "Total Package" + spaces(23) + "10 CTN\n" +             //
                       "Gross Weight" + spaces(22) + "250.5 kg\n" +            //
                       RULE +                                                  //
                       "Customs clearance" + spaces(14) + "Tk 1,500.00\n" +    //
                       "Transport" + spaces(24) + "Tk 234.50\n" +              //
                       RULE +                                                  //
                       BOLD_ON + "Total" + spaces(26) + "Tk 1,734.50\n" +      //
                       BOLD_OFF + "Paid" + spaces(27) + "Tk 1,000.00\n" +      //
                       BOLD_ON + "Due" + spaces(30) + "Tk 734.50\n" + BOLD_OFF + tail()});

  {
    InvoicePrintRequest r = full_request();
    r.customer_name = "রহিম উদ্দিন";
    r.customer_company = "";
    r.customer_mobile = std::nullopt;
    r.awb_date = std::nullopt;
    r.total_package = std::nullopt;
    r.gross_weight = "";
    // Descriptions are cut to 28 characters: the first has 30 and loses two, the second has
    // exactly 28 and stays whole. The first line then needs 28 + 1 + 15 = 44 columns, so it keeps
    // one space and runs over instead of cutting the amount.
    r.items = {{"Documentation and handling fee", 1000000.0}, {"Exactly twenty-eight chars!!", 5.0}};
    r.amount = 1000005.0;
    r.paid_amount = 1000005.0;
    r.due_amount = 0.0;
    // The empty company, null mobile, null package and empty weight lines are all dropped. The AWB
    // line shows no date, and no Due line appears at zero due.
    cases.push_back({"bengali_name_awb_alone_long_descriptions_nothing_due", r,
                     head("Palvane Cargo") +
                         "Invoice No: INV-001\n"
                         "Date: 2024-05-01\n"
                         "Customer: ???? ??????\n" +
                         RULE +                                                           //
                         "Shipment/AWB" + spaces(23) + "AWB-123\n" +                      //
                         RULE +                                                           //
                         "Documentation and handling f" + " " + "Tk 1,000,000.00\n" +      //
                         "Exactly twenty-eight chars!!" + spaces(7) + "Tk 5.00\n" +       //
                         RULE +                                                           //
                         BOLD_ON + "Total" + spaces(22) + "Tk 1,000,005.00\n" +           //
                         BOLD_OFF + "Paid" + spaces(23) + "Tk 1,000,005.00\n" + tail()});
  }

  {
    InvoicePrintRequest r = full_request();
    // The literal is split so the hex escape stops before 'd', which would otherwise be read as
    // another hex digit.
    r.shop_name = "Shop\x1b" "d\x05";
    // The explicit length of 14 keeps the embedded NUL and the text after it, which a plain
    // C-string constructor would drop.
    r.customer_name = std::string("Evil\x1dVA\0Name\n2", 14);
    r.customer_company = std::nullopt;
    r.customer_mobile = "017\t11";
    r.awb = std::nullopt;
    r.total_package = "10 ctn";
    r.gross_weight = std::nullopt;
    r.items = {{"Drawer\x10\x14\x01 kick", 50.0}};
    r.amount = 50.0;
    r.paid_amount = 49.99;
    r.due_amount = 0.01;
    // Each control byte, the newline included, becomes one '?'. A package that already names a
    // unit gains no " CTN". An AWB date without an AWB prints no shipment line. A due of 0.01
    // still gets its bold Due line.
    cases.push_back({"control_characters_unit_present_awb_date_without_awb", r,
                     head("Shop?d?") +
                         "Invoice No: INV-001\n"
                         "Date: 2024-05-01\n"
                         "Customer: Evil?VA?Name?2\n"
                         "Mobile: 017?11\n" +
                         RULE +                                            //
                         "Total Package" + spaces(23) + "10 ctn\n" +       //
                         RULE +                                            //
                         "Drawer??? kick" + spaces(20) + "Tk 50.00\n" +    //
                         RULE +                                            //
                         BOLD_ON + "Total" + spaces(29) + "Tk 50.00\n" +   //
                         BOLD_OFF + "Paid" + spaces(30) + "Tk 49.99\n" +   //
                         BOLD_ON + "Due" + spaces(32) + "Tk 0.01\n" + BOLD_OFF + tail()});
  }

  {
    InvoicePrintRequest r = full_request();
    r.customer_company = std::nullopt;
    r.customer_mobile = "";
    r.awb = "";
    r.total_package = "";
    r.gross_weight = std::nullopt;
    r.items = {};
    r.amount = 0.0;
    r.paid_amount = 5.0;
    r.due_amount = -5.0;
    // With no shipment lines and no items the three rules stand together, and an overpayment with
    // negative due prints no Due line.
    cases.push_back({"nothing_optional_no_items_overpaid", r,
                     head("Palvane Cargo") +
                         "Invoice No: INV-001\n"
                         "Date: 2024-05-01\n"
                         "Customer: Rahim Uddin\n" +
                         RULE + RULE + RULE +                           //
                         BOLD_ON + "Total" + spaces(30) + "Tk 0.00\n" +  //
                         BOLD_OFF + "Paid" + spaces(31) + "Tk 5.00\n" + tail()});
  }
  return cases;
}

// A fresh fake per case, so each case must produce exactly one job, closed, to Counter, holding
// the expected bytes.
TEST(ReceiptTest, GoldenByteStreams) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.name);
    FakeSpooler spooler;
    spooler.printers = {"Counter"};
    ScopedSpooler scoped(spooler);

    EXPECT_EQ(print_receipt(c.request, "Counter"), (PrintResult{true, std::nullopt, std::nullopt}));

    ASSERT_EQ(spooler.jobs.size(), 1u);
    EXPECT_EQ(spooler.jobs[0].printer, "Counter");
    EXPECT_EQ(spooler.jobs[0].end, FakeSpooler::JobEnd::closed);
    EXPECT_EQ(spooler.jobs[0].bytes(), c.expected);
  }
}

TEST(ReceiptTest, EveryLineBetweenTheRulesIsFortyTwoColumnsWide) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  ScopedSpooler scoped(spooler);
  InvoicePrintRequest r = full_request();
  r.awb = "আমদানি-৭৭";  // nine characters, so nine columns once replaced
  ASSERT_TRUE(print_receipt(r, "Counter").ok);

  const std::string bytes = spooler.jobs.at(0).bytes();
  const std::size_t from = bytes.find("Shipment/AWB");
  ASSERT_NE(from, std::string::npos);
  const std::string line = bytes.substr(from, bytes.find('\n', from) - from);
  EXPECT_EQ(line, "Shipment/AWB" + spaces(8) + "??????" "-?? (2024-04-30)");
  EXPECT_EQ(line.size(), 42u);
}

TEST(ReceiptTest, FailureAtOpenSendsNothing) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  spooler.open_failure = "Printer is offline";
  ScopedSpooler scoped(spooler);

  // An open failure reports the spooler's message after "Print failed: " and leaves no job.
  EXPECT_EQ(print_receipt(full_request(), "Counter"),
            (PrintResult{false, "Print failed: Printer is offline", std::nullopt}));
  EXPECT_TRUE(spooler.jobs.empty());
}

TEST(ReceiptTest, UnknownPrinterNameIsAFailedPrint) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  ScopedSpooler scoped(spooler);

  EXPECT_EQ(print_receipt(full_request(), "   "),
            (PrintResult{false, "Print failed: The printer \"   \" does not exist.", std::nullopt}));
  // The blank name is tried once, untrimmed, and the failure names it in quotes.
  EXPECT_EQ(spooler.open_attempts, std::vector<std::string>{"   "});
}

// Records the writes of a good print, then fails the first, second, thirteenth and last write in
// turn. Each time the job is dropped rather than closed, holding only the writes before the
// failing one.
TEST(ReceiptTest, FailureAtAWriteStopsTheReceiptThereAndEndsTheJob) {
  FakeSpooler reference;
  reference.printers = {"Counter"};
  {
    ScopedSpooler scoped(reference);
    ASSERT_TRUE(print_receipt(full_request(), "Counter").ok);
  }
  const std::vector<std::string>& all_writes = reference.jobs.at(0).writes;
  // The last write is the cut, so failing there shows that a receipt one write short is never
  // closed.
  ASSERT_EQ(all_writes.back(), CUT);

  for (const std::size_t failing : {std::size_t{0}, std::size_t{1}, std::size_t{12}, all_writes.size() - 1}) {
    SCOPED_TRACE(failing);
    FakeSpooler spooler;
    spooler.printers = {"Counter"};
    spooler.failing_write = failing;
    ScopedSpooler scoped(spooler);

    EXPECT_EQ(print_receipt(full_request(), "Counter"),
              (PrintResult{false, "Print failed: The printer went offline.", std::nullopt}));
    ASSERT_EQ(spooler.jobs.size(), 1u);
    EXPECT_EQ(spooler.jobs[0].end, FakeSpooler::JobEnd::dropped);
    EXPECT_EQ(spooler.jobs[0].writes,
              std::vector<std::string>(all_writes.begin(), all_writes.begin() + static_cast<long>(failing)));
  }
}

TEST(ReceiptTest, FailureAtCloseIsAFailedPrint) {
  FakeSpooler spooler;
  spooler.printers = {"Counter"};
  spooler.close_failure = "Job rejected";
  ScopedSpooler scoped(spooler);

  // The close failure's message is passed on after the same prefix.
  EXPECT_EQ(print_receipt(full_request(), "Counter"),
            (PrintResult{false, "Print failed: Job rejected", std::nullopt}));
}

// The cases show two decimals, thousands commas and a "Tk " prefix. 0.125 is exact in binary and
// gives 0.12; 2.675 is stored just below and gives 2.67; -0.001 keeps its sign as "Tk -0.00".
TEST(ReceiptTest, FormatsMoneyInAscii) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {1234.5, "Tk 1,234.50"},        {0.0, "Tk 0.00"},           {-50.0, "Tk -50.00"},
      {1234567.891, "Tk 1,234,567.89"}, {100.0, "Tk 100.00"},     {0.125, "Tk 0.12"},
      {2.675, "Tk 2.67"},             {999999.99, "Tk 999,999.99"}, {-0.001, "Tk -0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_bdt_ascii(c.amount), c.text) << c.amount;
  }
}

// Pads so that left and right fill the width, counting each UTF-8 character once: the
// four-character Bengali word plus 5 spaces plus "x" makes 10. When they do not fit, a single
// space separates them; 20 + 1 + 21 = 42 fits exactly, and a width of 0 gives "a b".
TEST(ReceiptTest, LinePadsToTheWidthInCharacters) {
  const struct {
    const char* left;
    const char* right;
    int width;
    std::string expected;
  } cases[] = {
      {"Total", "Tk 100.00", RECEIPT_WIDTH, "Total" + spaces(28) + "Tk 100.00\n"},
      {"", "", RECEIPT_WIDTH, spaces(42) + "\n"},
      {"abcdefghijklmnopqrstuvwxyz0123", "Tk 1,000,000.00", RECEIPT_WIDTH,
       "abcdefghijklmnopqrstuvwxyz0123 Tk 1,000,000.00\n"},
      {"12345678901234567890", "123456789012345678901", RECEIPT_WIDTH,
       "12345678901234567890 123456789012345678901\n"},
      {"রহিম", "x", 10, "রহিম" + spaces(5) + "x\n"},
      {"a", "b", 0, "a b\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line(c.left, c.right, c.width), c.expected) << c.left;
  }
}

}  // namespace
}  // namespace ostrac::printing
