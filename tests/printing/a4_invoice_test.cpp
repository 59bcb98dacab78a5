/*
 * Tests for A4 invoice printing, checked at three levels. The block tests turn a request into an
 * InvoiceDocument with build_invoice_document and compare the describe_blocks strings row by row.
 * The fixture tests drive print_invoice through a fake spooler and an opener stub, then inspect
 * the PDFs saved under the data directory. The last test renders pages and locates the
 * generated-by line by pixel differences. Every test starts from full_request or minimal_request
 * and changes only the fields it is about, so each expectation reflects that one change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/platform/fonts.h"
#include "app/printing/invoice_document.h"
#include "app/printing/pagination.h"
#include "app/printing/print_invoice.h"
#include "app/text_shaping.h"
#include "tests/printing/block_fixtures.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::printing {
namespace {

namespace fs = std::filesystem;
using ostrac::testing::describe_blocks;
using Rows = std::vector<std::string>;

// Only the text half of the pair is kept, so the expected rows follow whatever wording the builder
// itself produces.
const std::string GENERATED_BY = get_generated_by_text_and_size().first;

// Several fields hold deliberately awkward values: a Bengali name, a note with a leading newline
// and a blank line, an address with padded and empty lines, payments with null or empty parts, and
// bank details with a "---" line. The first block test shows how each one is normalised.
InvoicePrintRequest full_request() {
  InvoicePrintRequest r;
  r.shop_name = "Palvane Cargo";
  r.invoice_no = "INV-0042";
  r.date = "2026-01-05";
  r.customer_name = "রহিম";
  r.customer_company = "Rahim Traders";
  r.customer_address = "House 5, Road 2, Dhaka";
  r.customer_mobile = "01711000000";
  r.awb = "AWB-77";
  r.awb_date = "2026-01-03";
  r.items = {{"Customs duty", 1000.0}, {"Freight", 500.0}};
  r.total_package = "12";
  r.gross_weight = "150.5 kg";
  r.shipment_mode = "air";
  r.amount = 1500.0;
  r.paid_amount = 500.0;
  r.due_amount = 1000.0;
  // The expected rows show this becoming "Note: first note line" and "second": the leading break
  // and surrounding blanks are trimmed and the empty line is dropped.
  r.note = "\n  first note line \n\nsecond";
  // An empty method and a null or empty note each print as "-". The rows alternate between white
  // and grey 235 backgrounds.
  r.payments = std::vector<PrintedPayment>{{"2026-01-05", 300.0, "Cash", std::nullopt},
                                           {"2026-01-06", 200.0, "", "advance"},
                                           {"2026-01-07", 0.0, "bKash", ""}};
  // Each address line is trimmed and the empty one is dropped, which gives three letterhead lines.
  r.company_address = "House 1\n  Road 2  \n\nDhaka";
  r.company_phone = "+880 2 555";
  r.company_email = "info@example.test";
  r.company_website = "example.test";
  // The "---" line splits the bullets into two shaded groups separated by a 6 px spacer; the
  // separator itself is not printed.
  r.bank_details = "Dhaka Bank\nA/C 123\n---\nbKash 01711";
  r.logo_path = "/x/logo.png";
  r.signature_path = "/x/sig.png";
  r.signatory_name = "Karim";
  r.signatory_designation = "Manager";
  // Parsed as hex pairs 14, 5A and A0, which gives Rgb{20, 90, 160} in the first test.
  r.theme_color = "#145AA0";
  return r;
}

// Only the required fields are set. There are no items, no logo and no contacts, so this request
// exercises the empty table and the header without a logo column.
InvoicePrintRequest minimal_request() {
  InvoicePrintRequest r;
  r.shop_name = "Palvane Cargo";
  r.invoice_no = "INV-1";
  r.date = "2026-01-05";
  r.customer_name = "Karim";
  r.amount = 0.0;
  return r;
}

// Starts from the default layout and overwrites only the listed JSON keys. Keys that are not
// listed keep their default values.
custom_layout::CustomLayoutConfig layout_with(std::initializer_list<std::pair<const char*, nlohmann::json>> values) {
  custom_layout::CustomLayoutConfig config = custom_layout::default_layout();
  for (const auto& [key, value] : values) config[key] = value;
  return config;
}

Rows rows_of(const InvoicePrintRequest& request) { return describe_blocks(build_invoice_document(request).rows); }

// In the default contact placement, the phone, email and web lines are prefixed and stacked under
// the shop name beside the logo. Amounts use the taka sign with thousands separators, and the due
// row is bold and filled red.
TEST(A4InvoiceBlocksTest, FullInvoiceWithTheContactsInTheLetterhead) {
  const InvoiceDocument document = build_invoice_document(full_request());
  const Rows expected = {
      "two_col130+20[logo:/x/logo.png | header:Palvane Cargo, line:House 1, line:Road 2, line:Dhaka, "
      "line:Phone: +880 2 555, line:Email: info@example.test, line:Web: example.test]",
      "rule",
      "line:Bill No.: INV-0042",
      "line:Date: 2026-01-05",
      "spacer:14",
      "utitle:Q & V BILL BY AIR",
      "spacer:14",
      "line:Importer: Rahim Traders",
      "line:AWB No: AWB-77, Date: 2026-01-03",
      "line:Total Package: 12 CTN",
      "line:Gross Weight: 150.5 kg",
      "line:House 5, Road 2, Dhaka",
      "line:Mobile: 01711000000",
      "spacer:14",
      "box14[cols3:SL|Particulars|Amount BDT./b, rule, cols3:01|Customs duty|৳1,000.00, cols3:02|Freight|৳500.00, "
      "rule, cols3:|Total Amount:|৳1,500.00/b]",
      "spacer:14",
      "kv:Paid=৳500.00",
      "kv:Due=৳1,000.00/b/fill200,30,30",
      "spacer:14",
      "line:Payment History:/b",
      "spacer:4",
      "box14[cols4:Date|Method|Amount|Note/b, rule, bg255,255,255[cols4:2026-01-05|Cash|৳300.00|-], "
      "bg235,235,235[cols4:2026-01-06|-|৳200.00|advance], bg255,255,255[cols4:2026-01-07|bKash|৳0.00|-]]",
      "line:In Word: Taka One Thousand Five Hundred Only.",
      "line:Note: first note line",
      "line:second",
      "spacer:28",
      "two_col550+30[line:Thanking You, line:Yours faithfully,, spacer:7, signature:/x/sig.png, line:Karim/b, "
      "line:Manager, line:Palvane Cargo | box16[line:Payment Account Details:/b, bg255,255,255[bullet:Dhaka Bank, "
      "bullet:A/C 123], spacer:6, bg235,235,235[bullet:bKash 01711]]]",
      "spacer:21",
      "rule",
      "line:" + GENERATED_BY + "/c",
  };
  // Comparing the whole list pins the exact order and spacing of every block, not just the
  // presence of rows.
  EXPECT_EQ(describe_blocks(document.rows), expected);
  // Without a custom layout there is no background, no padding override and no pinned text, and
  // the saved document is opened after printing.
  EXPECT_EQ(document.options.page_height_px, PAGE_HEIGHT_PX);
  EXPECT_EQ(document.options.theme_color, (Rgb{20, 90, 160}));
  EXPECT_FALSE(document.options.background_image_path);
  EXPECT_FALSE(document.options.top_padding);
  EXPECT_FALSE(document.options.bottom_padding);
  EXPECT_TRUE(document.options.overlay_texts.empty());
  EXPECT_TRUE(document.options.open_after);
  EXPECT_EQ(document.options.resolution, PAGE_DPI);
}

// With "footer", the letterhead keeps only the logo and the name. The contacts move below the
// footer rule as labelled rows, followed by a 6 px spacer before the generated-by line.
TEST(A4InvoiceBlocksTest, ContactsInTheFooter) {
  InvoicePrintRequest request = full_request();
  request.contact_placement = "footer";
  const Rows rows = rows_of(request);
  EXPECT_EQ(rows.front(), "two_col130+20[logo:/x/logo.png | header:Palvane Cargo]");
  // The last ten rows run from the footer spacer to the generated-by line.
  const Rows tail(rows.end() - 10, rows.end());
  const Rows expected_tail = {
      "spacer:21",          "rule",
      "labeled:Address:|House 1", "line:Road 2",
      "line:Dhaka",         "labeled:Phone:|+880 2 555",
      "labeled:Email:|info@example.test", "labeled:Website:|example.test",
      "spacer:6",           "line:" + GENERATED_BY + "/c",
  };
  EXPECT_EQ(tail, expected_tail);

  // An empty phone counts the same as an absent one. With no contact left, the footer block and
  // its 6 px spacer both disappear.
  request.company_address = std::nullopt;
  request.company_phone = "";
  request.company_email = std::nullopt;
  request.company_website = std::nullopt;
  const Rows bare = rows_of(request);
  const Rows bare_tail(bare.end() - 3, bare.end());
  EXPECT_EQ(bare_tail, (Rows{"spacer:21", "rule", "line:" + GENERATED_BY + "/c"})) << "no contacts, no 6 px spacer";

  // Only the exact lower-case word moves the contacts.
  request = full_request();
  // The placement match is case-sensitive, so "Footer" leaves the contacts in the letterhead and
  // the output is unchanged.
  request.contact_placement = "Footer";
  EXPECT_EQ(rows_of(request), rows_of(full_request()));
}

// Without a logo the letterhead stack is not wrapped in a two-column row, and it is followed
// directly by the rule.
TEST(A4InvoiceBlocksTest, LetterheadWithoutALogoAndWithoutTheCompanyName) {
  InvoicePrintRequest request = full_request();
  request.logo_path = "";
  Rows rows = rows_of(request);
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 8),
            (Rows{"header:Palvane Cargo", "line:House 1", "line:Road 2", "line:Dhaka", "line:Phone: +880 2 555",
                  "line:Email: info@example.test", "line:Web: example.test", "rule"}));

  request = full_request();
  request.contact_placement = "footer";
  // Hiding the company name still keeps the two-column row for the logo, with an empty right
  // column. Footer contacts are unaffected by this switch.
  request.custom_layout = layout_with({{"enabled", true}, {"show_company_name", false}});
  rows = rows_of(request);
  EXPECT_EQ(rows.front(), "two_col130+20[logo:/x/logo.png | ]") << "a logo beside an empty stack";
  EXPECT_NE(std::find(rows.begin(), rows.end(), "labeled:Address:|House 1"), rows.end());
}

// With every switch off, the document opens at the bill number. The signature column stands alone
// as plain rows because the bank box is hidden, and only the 21 px spacer precedes the
// generated-by line.
TEST(A4InvoiceBlocksTest, ActiveLayoutWithEverySwitchOff) {
  InvoicePrintRequest request = full_request();
  request.contact_placement = "footer";
  request.custom_layout =
      layout_with({{"enabled", true}, {"show_logo", false}, {"show_company_name", false}, {"show_contact", false},
                   {"show_bank_details", false}, {"show_header_rule", false}, {"show_footer_rule", false}});
  const Rows rows = rows_of(request);
  EXPECT_EQ(rows.front(), "line:Bill No.: INV-0042");
  const Rows tail(rows.end() - 10, rows.end());
  EXPECT_EQ(tail, (Rows{"spacer:28", "line:Thanking You", "line:Yours faithfully,", "spacer:7", "signature:/x/sig.png",
                        "line:Karim/b", "line:Manager", "line:Palvane Cargo", "spacer:21",
                        "line:" + GENERATED_BY + "/c"}));
}

// A layout counts only when "enabled" is true. A disabled layout with positions set, and an empty
// JSON object, both give the same rows as no layout, with no padding and no overlay.
TEST(A4InvoiceBlocksTest, InactiveLayoutIsNoLayout) {
  const Rows plain = rows_of(full_request());
  for (const custom_layout::CustomLayoutConfig& layout :
       {layout_with({{"enabled", false}, {"show_logo", false}, {"generated_by_x", 10}, {"generated_by_y", 10},
                     {"top_margin_px", 300}}),
        custom_layout::CustomLayoutConfig::object()}) {
    InvoicePrintRequest request = full_request();
    request.custom_layout = layout;
    const InvoiceDocument document = build_invoice_document(request);
    EXPECT_EQ(describe_blocks(document.rows), plain);
    EXPECT_FALSE(document.options.top_padding);
    EXPECT_TRUE(document.options.overlay_texts.empty());
  }
}

TEST(A4InvoiceBlocksTest, ActiveLayoutPinsTheGeneratedByLineAndSetsTheLetterhead) {
  InvoicePrintRequest request = full_request();
  request.custom_layout = layout_with({{"enabled", true}, {"generated_by_x", 412.7}, {"generated_by_y", 900},
                                       {"background_image_path", "/x/letterhead.png"}, {"top_margin_px", 220},
                                       {"bottom_margin_px", 0}});
  InvoiceDocument document = build_invoice_document(request);
  EXPECT_EQ(describe_blocks(document.rows).back(), "rule") << "no centred line when it is pinned";
  ASSERT_EQ(document.options.overlay_texts.size(), 1u);
  EXPECT_EQ(document.options.overlay_texts[0].x, 412);
  EXPECT_EQ(document.options.overlay_texts[0].y, 900);
  EXPECT_EQ(document.options.overlay_texts[0].text, GENERATED_BY);
  EXPECT_EQ(document.options.background_image_path, std::optional<std::string>("/x/letterhead.png"));
  EXPECT_EQ(document.options.top_padding, std::optional<int>(220));
  EXPECT_EQ(document.options.bottom_padding, std::optional<int>(0));

  // A null y means the line is not pinned, so the centred row returns. The top padding is 50 even
  // though this override sets no top margin.
  request.custom_layout = layout_with({{"enabled", true}, {"generated_by_x", 412}, {"generated_by_y", nullptr}});
  document = build_invoice_document(request);
  EXPECT_EQ(describe_blocks(document.rows).back(), "line:" + GENERATED_BY + "/c");
  EXPECT_TRUE(document.options.overlay_texts.empty());
  EXPECT_EQ(document.options.top_padding, std::optional<int>(50));
}

// Each case changes one field of a fresh full request and lists rows that must appear and rows
// that must not.
TEST(A4InvoiceBlocksTest, OptionalLinesAndTheirTexts) {
  struct Case {
    std::string name;
    std::function<void(InvoicePrintRequest&)> change;
    Rows present;
    Rows absent;
  };
  // Mode matching ignores letter case, as "Road" gives ROAD, but a leading blank or an unknown
  // mode gives the bare title. "ctn" and "kg" already present are kept rather than doubled. A
  // blank package omits its line. The importer falls back to the customer name. A zero or negative
  // due hides the due row. 1500.5 adds "and 50 Poisha".
  const std::vector<Case> cases = {
      {"sea in lower case", [](auto& r) { r.shipment_mode = "sea"; }, {"utitle:Q & V BILL BY SEA"}, {}},
      {"road", [](auto& r) { r.shipment_mode = "Road"; }, {"utitle:Q & V BILL BY ROAD"}, {}},
      {"rail", [](auto& r) { r.shipment_mode = "rail"; }, {"utitle:Q & V BILL"}, {}},
      {"empty mode", [](auto& r) { r.shipment_mode = ""; }, {"utitle:Q & V BILL"}, {}},
      {"null mode", [](auto& r) { r.shipment_mode = std::nullopt; }, {"utitle:Q & V BILL"}, {}},
      {"blank before air", [](auto& r) { r.shipment_mode = " AIR"; }, {"utitle:Q & V BILL"}, {}},
      {"awb date without awb", [](auto& r) { r.awb = std::nullopt; }, {}, {"line:AWB No: AWB-77, Date: 2026-01-03"}},
      {"awb without date", [](auto& r) { r.awb_date = ""; }, {"line:AWB No: AWB-77"}, {}},
      {"package already in cartons", [](auto& r) { r.total_package = "12 ctn"; }, {"line:Total Package: 12 ctn"}, {}},
      {"weight gets its unit", [](auto& r) { r.gross_weight = "80"; }, {"line:Gross Weight: 80 KG"}, {}},
      {"blank package has no number to show", [](auto& r) { r.total_package = "  "; }, {},
       {"line:Total Package: ", "line:Total Package:   "}},
      {"importer falls back to the name", [](auto& r) { r.customer_company = ""; }, {"line:Importer: রহিম"}, {}},
      {"due zero", [](auto& r) { r.due_amount = 0.0; }, {"kv:Paid=৳500.00"}, {"kv:Due=৳0.00/b/fill200,30,30"}},
      {"over-paid", [](auto& r) { r.due_amount = -20.0; }, {"kv:Paid=৳500.00"}, {"kv:Due=৳-20.00/b/fill200,30,30"}},
      {"paisa in words", [](auto& r) { r.amount = 1500.5; }, {"line:In Word: Taka One Thousand Five Hundred and 50 Poisha Only."}, {}},
      {"note starting blank", [](auto& r) { r.note = "   \r\n  x  "; }, {"line:Note: x"}, {"line:second"}},
      {"no payments", [](auto& r) { r.payments = std::vector<PrintedPayment>{}; }, {}, {"line:Payment History:/b"}},
      {"no signature", [](auto& r) { r.signature_path = ""; }, {}, {}},
  };
  for (const Case& c : cases) {
    InvoicePrintRequest request = full_request();
    c.change(request);
    const Rows rows = rows_of(request);
    for (const std::string& row : c.present) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << c.name << ": " << row;
    }
    for (const std::string& row : c.absent) {
      EXPECT_EQ(std::find(rows.begin(), rows.end(), row), rows.end()) << c.name << ": " << row;
    }
    // These two cases are checked on every row, because no single row string can prove that
    // something is absent everywhere. Without an AWB, no AWB text appears at all, even though the
    // AWB date is still set.
    for (const std::string& row : rows) {
      if (c.name == "no signature") {
        EXPECT_EQ(row.find("signature:"), std::string::npos) << row;
      }
      if (c.name == "awb date without awb") {
        EXPECT_EQ(row.find("AWB"), std::string::npos) << row;
      }
    }
  }
}

TEST(A4InvoiceBlocksTest, BankDetailsAndTheEmptyTable) {
  InvoicePrintRequest request = full_request();
  // With CRLF line ends the expected box keeps "---" as a bullet and shows one group. The box is
  // the fourth row from the end, before the spacer, the rule and the generated-by line.
  request.bank_details = "Dhaka Bank\r\n---\r\nA/C 1\r\nbKash";
  Rows rows = rows_of(request);
  EXPECT_NE(rows[rows.size() - 4].find("box16[line:Payment Account Details:/b, bg255,255,255[bullet:Dhaka Bank, "
                                       "bullet:---, bullet:A/C 1, bullet:bKash]]]"),
            std::string::npos)
      << rows[rows.size() - 4];

  // Blank bank details drop the box, so the signature column becomes eleven plain tail rows, of
  // which these are the first three.
  request.bank_details = "  \n ";
  rows = rows_of(request);
  EXPECT_EQ(Rows(rows.end() - 11, rows.end() - 8), (Rows{"spacer:28", "line:Thanking You", "line:Yours faithfully,"}));

  // With no items the table holds only the header, two rules and a zero total. With no logo, the
  // document starts at the name header.
  InvoicePrintRequest empty = minimal_request();
  const Rows minimal = rows_of(empty);
  EXPECT_NE(std::find(minimal.begin(), minimal.end(),
                      "box14[cols3:SL|Particulars|Amount BDT./b, rule, rule, cols3:|Total Amount:|৳0.00/b]"),
            minimal.end());
  EXPECT_EQ(minimal.front(), "header:Palvane Cargo");
}

// Serials are zero-padded to two digits, so item 100 prints as 100 and nothing is cut to two
// digits.
TEST(A4InvoiceBlocksTest, SerialNumbersHaveAtLeastTwoDigits) {
  InvoicePrintRequest request = minimal_request();
  for (int i = 0; i < 100; ++i) request.items.push_back({"item", 1.0});
  const Rows rows = rows_of(request);
  const auto table = std::find_if(rows.begin(), rows.end(), [](const std::string& row) { return row.starts_with("box14"); });
  ASSERT_NE(table, rows.end());
  for (const char* serial : {"cols3:01|item|", "cols3:09|item|", "cols3:10|item|", "cols3:99|item|", "cols3:100|item|"}) {
    EXPECT_NE(table->find(serial), std::string::npos) << serial;
  }
}

// Renders and saves real PDFs through the printing entry.
class A4InvoicePrintTest : public ostrac::testing::DataDirTest {
 protected:
  // A real printer name is registered so that the tests can show that the PDF path never reaches
  // the spooler.
  A4InvoicePrintTest() { spooler_.printers = {"Counter"}; }

  // Naming this printer makes print_invoice save and open a PDF instead of spooling a job, as the
  // tests below show.
  InvoicePrintRequest to_pdf_printer(InvoicePrintRequest request) {
    request.printer_name = "Microsoft Print to PDF";
    return request;
  }

  ostrac::testing::FakeSpooler spooler_;
  // Declared after spooler_, so it is constructed after the spooler it installs and destroyed
  // before it.
  ostrac::testing::ScopedSpooler scoped_{spooler_};
  // Records the paths that print_invoice opens; wait_for(n) waits for n of them.
  ostrac::testing::OpenerStub opener_;
};

// Returns the page count that pdfinfo reports, or -1 when its output has no "Pages:" line.
int pdf_pages(const std::string& path) {
  const std::string info = ostrac::testing::run_command({"pdfinfo", path}).output;
  std::smatch match;
  return std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(match[1]) : -1;
}

// Forty extra items push the invoice onto a second page. The file is named after the invoice
// number in the documents folder and opened exactly once.
TEST_F(A4InvoicePrintTest, DocumentPrinterGetsASavedAndOpenedPdf) {
  InvoicePrintRequest request = to_pdf_printer(full_request());
  for (int i = 0; i < 40; ++i) request.items.push_back({"Handling charge " + std::to_string(i), 10.0});
  const PrintResult result = print_invoice(request);
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  EXPECT_EQ(*result.saved_path, fs::absolute(data_dir() / "documents" / "INV-0042.pdf").string());
  EXPECT_EQ(pdf_pages(*result.saved_path), 2);
  EXPECT_EQ(opener_.wait_for(1), std::vector<std::string>{*result.saved_path});
  EXPECT_TRUE(spooler_.open_attempts.empty()) << "the printer itself is never used";
}

TEST_F(A4InvoicePrintTest, FileNameComesOnlyThroughTheSanitiser) {
  // Path parts are stripped, so "../../outside" stays inside the folder. ".." and an empty number
  // fall back to "document.pdf", and a slash or a space becomes an underscore.
  for (const auto& [invoice_no, file] : std::vector<std::pair<std::string, std::string>>{
           {"../../outside", "outside.pdf"}, {"..", "document.pdf"}, {"INV/7 A", "INV_7_A.pdf"}, {"", "document.pdf"}}) {
    InvoicePrintRequest request = to_pdf_printer(minimal_request());
    request.invoice_no = invoice_no;
    const PrintResult result = print_invoice(request);
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_EQ(fs::path(*result.saved_path), fs::absolute(data_dir() / "documents" / file)) << invoice_no;
  }
  EXPECT_FALSE(fs::exists(data_dir() / "outside.pdf"));
  // All four saves are opened, one per case.
  EXPECT_EQ(opener_.wait_for(4).size(), 4u);
}

// A 300-character number is cut so that the file name fits in 255 bytes. The stem must be a prefix
// of the number, so the cut removes only the end of the number.
TEST_F(A4InvoicePrintTest, AVeryLongInvoiceNumberStillSavesAPdfWhoseNameFits) {
  InvoicePrintRequest request = to_pdf_printer(minimal_request());
  request.invoice_no = "INV-" + std::string(296, '7');
  const PrintResult result = print_invoice(request);
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  const fs::path saved(*result.saved_path);
  EXPECT_EQ(saved.parent_path(), fs::absolute(data_dir() / "documents"));
  EXPECT_EQ(saved.extension(), ".pdf");
  EXPECT_LE(saved.filename().string().size(), 255u);
  EXPECT_EQ(request.invoice_no.rfind(saved.stem().string(), 0), 0u) << "the name is the number's beginning";
  EXPECT_EQ(pdf_pages(saved), 1);
  EXPECT_EQ(opener_.wait_for(1).size(), 1u);
}

TEST_F(A4InvoicePrintTest, FailuresComeBackAsResults) {
  {
    // A plain file where the folder should be makes the save fail, and the failure comes back as
    // an error result. Removing the file restores the folder for the later blocks.
    ostrac::testing::write_text_file(data_dir() / "documents", "not a folder");
    const PrintResult result = print_invoice(to_pdf_printer(full_request()));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error && result.error->starts_with("Failed to save PDF: ")) << result.error.value_or("");
    fs::remove(data_dir() / "documents");
  }
  {
    // With no font candidates, printing stops before anything is saved, so the documents folder is
    // never created.
    const platform::fonts::ScopedFontCandidates no_fonts({});
    const PrintResult result = print_invoice(to_pdf_printer(full_request()));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error && result.error->starts_with("No Bengali-capable font found (checked: "));
    EXPECT_FALSE(fs::exists(data_dir() / "documents"));
  }
  {
    InvoicePrintRequest request = to_pdf_printer(full_request());
    // A negative amount has no words, and the result must carry an error rather than throw.
    request.amount = -5.0;  // no words for it
    PrintResult result;
    EXPECT_NO_THROW(result = print_invoice(request));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error && !result.error->empty());
  }
  {
    // Broken logo, signature and letterhead files are no failure.
    InvoicePrintRequest request = to_pdf_printer(full_request());
    // The logo is text pretending to be an image, the signature is a directory, and the same
    // broken file serves as background. Printing must still succeed and open the PDF.
    request.logo_path = ostrac::testing::write_text_file(data_dir() / "logo.png", "broken").string();
    request.signature_path = data_dir().string();
    request.custom_layout = layout_with({{"enabled", true}, {"background_image_path", request.logo_path.value()}});
    const PrintResult result = print_invoice(request);
    EXPECT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_EQ(opener_.wait_for(1).size(), 1u);
  }
}

TEST_F(A4InvoicePrintTest, GeneratedByLineWhereTheLayoutPutsIt) {
  InvoicePrintRequest request = full_request();
  for (int i = 0; i < 40; ++i) request.items.push_back({"Handling " + std::to_string(i), 10.0});
  // The tolerances below are derived from the measured width of the line at the text size.
  const int text_width = text_shaping::measure_text(GENERATED_BY, TEXT_SIZE);

  // Default: centred under the last block of the last page.
  InvoiceDocument centred = build_invoice_document(request);
  // Rendering with and without the last row isolates the generated-by line as the only pixel
  // difference between the two.
  const std::vector<raster::Image> with_line = render_pages(centred.rows, PAGE_WIDTH_PX, centred.options);
  BlockList without_rows = centred.rows;
  without_rows.pop_back();
  const std::vector<raster::Image> without_line = render_pages(without_rows, PAGE_WIDTH_PX, centred.options);
  ASSERT_EQ(with_line.size(), 2u);
  EXPECT_TRUE(ostrac::testing::difference_box(with_line[0], without_line[0]).empty()) << "only on the last page";
  const ostrac::testing::PixelBox box = ostrac::testing::difference_box(with_line[1], without_line[1]);
  ASSERT_FALSE(box.empty());
  // The horizontal centre is worked out from the content width and the padding, and two pixels of
  // slack are allowed on each side.
  const int left = PADDING + (1140 - text_width) / 2;
  EXPECT_GE(box.left, left - 2);
  EXPECT_LE(box.right, left + text_width + 2);
  // The line must sit directly under the other blocks of the last page, so its top is the padding
  // plus the stacked height of that page without the line itself.
  const Page last_page = paginate_rows(centred.rows, 1140, ImageCache{}, 1654).back();
  const int line_top = PADDING + stack_height(BlockList(last_page.begin(), last_page.end() - 1), 1140, ImageCache{});
  EXPECT_GE(box.top, line_top);
  EXPECT_LE(box.bottom, line_top + LINE_HEIGHT);

  // Pinned: at its position on every page.
  request.custom_layout = layout_with({{"enabled", true}, {"generated_by_x", 412.7}, {"generated_by_y", 900}});
  const InvoiceDocument pinned = build_invoice_document(request);
  RenderOptions unpinned = pinned.options;
  unpinned.overlay_texts.clear();
  const std::vector<raster::Image> pinned_pages = render_pages(pinned.rows, PAGE_WIDTH_PX, pinned.options);
  const std::vector<raster::Image> bare_pages = render_pages(pinned.rows, PAGE_WIDTH_PX, unpinned);
  ASSERT_EQ(pinned_pages.size(), 2u);
  for (std::size_t i = 0; i < pinned_pages.size(); ++i) {
    const ostrac::testing::PixelBox pin = ostrac::testing::difference_box(pinned_pages[i], bare_pages[i]);
    ASSERT_FALSE(pin.empty()) << "page " << i + 1;
    EXPECT_GE(pin.left, 412);
    EXPECT_LE(pin.right, 412 + text_width + 2);
    EXPECT_GE(pin.top, 900);
    EXPECT_LE(pin.bottom, 900 + LINE_HEIGHT);
  }
}

}  // namespace
}  // namespace ostrac::printing
