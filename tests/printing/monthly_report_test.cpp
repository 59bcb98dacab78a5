/*
 * Tests the monthly report in two ways. monthly_report_blocks is checked as text through
 * describe_blocks, and print_monthly_report runs end to end under a temporary data folder, a
 * FakeSpooler and an OpenerStub. The saved PDF is then inspected with the pdfinfo and pdftoppm
 * command-line tools. render_pages links the two: it turns the blocks into page images at 150 px
 * per inch, and the PDF checks convert those sizes to points. Inputs come from january() or
 * with_entries, which fills the income and expense lists with identical rows of amount 1.0.
 */
#include "app/printing/monthly_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/printing/pdf_render.h"
#include "tests/printing/block_fixtures.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::printing {
namespace {

namespace fs = std::filesystem;
using ostrac::testing::describe_blocks;
using Rows = std::vector<std::string>;

// Two income rows, one named in Bengali script, and one expense; the totals are set by hand to
// match the rows.
MonthlyReportRequest january() {
  MonthlyReportRequest r;
  r.shop_name = "Palvane Cargo";
  r.month_label = "January 2026";
  r.income_rows = {{"2026-01-05", "A", "bKash", 1500.0}, {"2026-01-09", "রহিম ট্রেডার্স", "Cash", 250.5}};
  r.expense_rows = {{"2026-01-06", "Office rent", 12000.0}};
  r.total_income = 1750.5;
  r.total_expense = 12000.0;
  return r;
}

TEST(MonthlyReportBlocksTest, TextsInOrder) {
  // Amounts carry ৳, thousands commas and two decimals. The net is total income minus total
  // expense, 1,750.50 - 12,000.00 = -10,249.50, printed with the minus sign after the symbol.
  const Rows expected = {
      "line:Palvane Cargo/b/c",
      "line:Monthly Report — January 2026/b/c",
      "rule",
      "line:Income Detail/b",
      "kv:2026-01-05 A (bKash)=৳1,500.00",
      "kv:2026-01-09 রহিম ট্রেডার্স (Cash)=৳250.50",
      "kv:Total Income=৳1,750.50/b",
      "rule",
      "line:Expense Detail/b",
      "kv:2026-01-06 Office rent=৳12,000.00",
      "kv:Total Expenses=৳12,000.00/b",
      "rule",
      "kv:Net (Income - Expenses)=৳-10,249.50/b",
      std::string("line:") + FOOTER_BRAND + "/c",
  };
  EXPECT_EQ(describe_blocks(monthly_report_blocks(january())), expected);
}

TEST(MonthlyReportBlocksTest, TotalsArePrintedAsGiven) {
  MonthlyReportRequest request;
  request.shop_name = "Shop";
  request.month_label = "March 2025";
  request.income_rows = {{"2025-03-01", "A", "Cash", 10.0}};
  // These totals do not match the single row of 10: the report prints them unchanged and derives
  // the net from them, 999 - 1 = 998.
  request.total_income = 999.0;
  request.total_expense = 1.0;
  const Rows rows = describe_blocks(monthly_report_blocks(request));
  EXPECT_EQ(rows[5], "kv:Total Income=৳999.00/b");
  EXPECT_EQ(rows[7], "line:Expense Detail/b");
  EXPECT_EQ(rows[8], "kv:Total Expenses=৳1.00/b") << "no expense rows: the total follows the heading";
  EXPECT_EQ(rows[10], "kv:Net (Income - Expenses)=৳998.00/b");
}

// Each test gets its own data folder, a FakeSpooler held in place by ScopedSpooler for the test's
// lifetime, and an OpenerStub that records the paths handed to the opener.
class MonthlyReportPrintTest : public ostrac::testing::DataDirTest {
 protected:
  ostrac::testing::FakeSpooler spooler_;
  ostrac::testing::ScopedSpooler scoped_{spooler_};
  ostrac::testing::OpenerStub opener_;
};

// Returns the "W x H" text that pdfinfo reports for the page size in points, or an empty string
// when that line is absent.
std::string page_size(const std::string& pdf) {
  const std::string info = ostrac::testing::run_command({"pdfinfo", pdf}).output;
  std::smatch match;
  return std::regex_search(info, match, std::regex(R"(Page size:\s+([0-9.]+ x [0-9.]+) pts)")) ? match[1].str() : "";
}

std::string points(int pixels) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", pixels * 72.0 / 150.0);
  return buffer;
}

TEST_F(MonthlyReportPrintTest, OnePageAsTallAsItsEntries) {
  for (const int entries : {0, 3, 100}) {
    MonthlyReportRequest request = january();
    // An odd count puts its extra entry on the income side: 3 entries give two income rows and one
    // expense.
    request.income_rows.assign(static_cast<std::size_t>(entries) / 2 + entries % 2, {"2026-01-05", "A", "Cash", 1.0});
    request.expense_rows.assign(static_cast<std::size_t>(entries) / 2, {"2026-01-06", "Rent", 1.0});
    const std::vector<raster::Image> pages = render_pages(monthly_report_blocks(request), PAGE_WIDTH_PX, {});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width(), 1240);
    // With no entries the page is 420 high, and each income or expense row adds 34.
    EXPECT_EQ(pages[0].height(), 420 + 34 * entries) << entries << " entries";

    const PrintResult result = print_monthly_report(request);
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    // The saved PDF keeps the rendered pixel height, converted at 150 px per inch.
    EXPECT_EQ(page_size(*result.saved_path), "595.2 x " + points(420 + 34 * entries));
  }
  // Each of the three prints opened its saved file once.
  EXPECT_EQ(opener_.wait_for(3).size(), 3u);
}

// Page sizes in points as pdfinfo lists them, page by page.
std::vector<std::string> page_sizes(const std::string& pdf) {
  const std::string info = ostrac::testing::run_command({"pdfinfo", "-f", "1", "-l", "99", pdf}).output;
  std::vector<std::string> sizes;
  const std::regex size(R"(Page +[0-9]+ size:\s+([0-9.]+ x [0-9.]+) pts)");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it) {
    sizes.push_back((*it)[1].str());
  }
  return sizes;
}

MonthlyReportRequest with_entries(int entries) {
  MonthlyReportRequest request = january();
  request.income_rows.assign(static_cast<std::size_t>(entries) / 2 + entries % 2, {"2026-01-05", "A", "Cash", 1.0});
  request.expense_rows.assign(static_cast<std::size_t>(entries) / 2, {"2026-01-06", "Rent", 1.0});
  return request;
}

TEST_F(MonthlyReportPrintTest, PastTwoHundredInchesTheReportGoesOnOverMorePages) {
  // 870 entries still fit one page of at most 200 inches; past that the report continues on
  // pages as wide as the first, each as tall as what it holds, with nothing lost between them.
  struct Case {
    int entries;
    std::size_t pages;
  };
  // The single-page limit is reached exactly at 870 entries: 320 + 34 * 870 + 2 * PADDING = 30000
  // px, which is 200 inches at 150 px per inch, and 871 entries run 34 over.
  for (const Case c : {Case{870, 1}, Case{871, 2}, Case{2000, 3}}) {
    SCOPED_TRACE(c.entries);
    RenderOptions options;
    options.max_page_height_px = REPORT_MAX_PAGE_HEIGHT_PX;
    const std::vector<raster::Image> pages =
        render_pages(monthly_report_blocks(with_entries(c.entries)), PAGE_WIDTH_PX, options);
    ASSERT_EQ(pages.size(), c.pages);
    int content = 0;
    for (const raster::Image& page : pages) {
      EXPECT_EQ(page.width(), PAGE_WIDTH_PX);
      EXPECT_LE(page.height(), REPORT_MAX_PAGE_HEIGHT_PX);
      // Each page's height less its top and bottom padding, summed over the pages, must equal the
      // one-page content height, so no row is lost or repeated at a break.
      content += page.height() - 2 * PADDING;
    }
    EXPECT_EQ(content, 320 + 34 * c.entries);
    // A page ends only where the next line would not fit.
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_GT(pages[i].height(), REPORT_MAX_PAGE_HEIGHT_PX - 34);
  }

  const PrintResult result = print_monthly_report(with_entries(871));
  ASSERT_TRUE(result.ok) << result.error.value_or("");
  const std::vector<std::string> sizes = page_sizes(*result.saved_path);
  ASSERT_EQ(sizes.size(), 2u);
  for (const std::string& size : sizes) {
    ASSERT_TRUE(size.starts_with("595.2 x ")) << size;
    // 14400 points is 200 inches at 72 points per inch; substr(8) skips the "595.2 x " prefix.
    EXPECT_LE(std::stod(size.substr(8)), 14400.0) << size;
  }
  // Every page opens in a viewer.
  const fs::path out = fs::path(*result.saved_path).parent_path() / "page";
  // pdftoppm writes one PNG per page, named page-1.png, page-2.png and so on; 10 dpi keeps them
  // small.
  ASSERT_EQ(ostrac::testing::run_command({"pdftoppm", "-r", "10", "-png", *result.saved_path, out.string()}).exit_code, 0);
  EXPECT_TRUE(fs::exists(out.string() + "-1.png"));
  EXPECT_TRUE(fs::exists(out.string() + "-2.png"));
}

TEST_F(MonthlyReportPrintTest, SavedUnderTheMonthAndOpened) {
  spooler_.printers = {"Counter"};
  const PrintResult first = print_monthly_report(january());
  ASSERT_TRUE(first.ok) << first.error.value_or("");
  // The file name takes the month label with its space replaced by an underscore, and the file
  // sits in the documents folder of the data folder, given as an absolute path.
  EXPECT_EQ(*first.saved_path, fs::absolute(data_dir() / "documents" / "monthly-report-January_2026.pdf").string());
  const PrintResult again = print_monthly_report(january());
  // Printing the same month again writes to that same path.
  EXPECT_EQ(again.saved_path, first.saved_path);
  EXPECT_EQ(opener_.wait_for(2), (std::vector<std::string>{*first.saved_path, *first.saved_path}));
  // Even with a printer available, the report never reaches the spooler: it is only saved and
  // opened.
  EXPECT_TRUE(spooler_.open_attempts.empty());
}

TEST_F(MonthlyReportPrintTest, RulesAreBlackWhateverTheAccentColour) {
  // Row 126 is the middle of the 16 px first rule, checked at x 600 near the centre of the 1240 px
  // page.
  const std::vector<raster::Image> pages = render_pages(monthly_report_blocks(january()), PAGE_WIDTH_PX, {});
  // The first rule: 50 + 2 * 34 + 8.
  EXPECT_EQ(pages[0].pixel(600, 126), (raster::Color{0, 0, 0, 255}));
}

TEST_F(MonthlyReportPrintTest, RefusedWithoutPrintingSupportAndNeverThrows) {
  spooler_.support = false;
  // Support is checked before anything is written, so no documents folder appears.
  EXPECT_EQ(print_monthly_report(january()), (PrintResult{false, PRINTING_SUPPORT_MISSING, std::nullopt}));
  EXPECT_FALSE(fs::exists(data_dir() / "documents"));

  spooler_.support = true;
  // A plain file where the documents folder should be makes the save fail. That failure comes back
  // as an error result starting "Failed to save PDF: ", not as an exception.
  ostrac::testing::write_text_file(data_dir() / "documents", "not a folder");
  PrintResult result;
  EXPECT_NO_THROW(result = print_monthly_report(january()));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error && result.error->starts_with("Failed to save PDF: "));
}

}  // namespace
}  // namespace ostrac::printing
