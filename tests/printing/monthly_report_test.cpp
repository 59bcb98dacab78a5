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
  request.total_income = 999.0;
  request.total_expense = 1.0;
  const Rows rows = describe_blocks(monthly_report_blocks(request));
  EXPECT_EQ(rows[5], "kv:Total Income=৳999.00/b");
  EXPECT_EQ(rows[7], "line:Expense Detail/b");
  EXPECT_EQ(rows[8], "kv:Total Expenses=৳1.00/b") << "no expense rows: the total follows the heading";
  EXPECT_EQ(rows[10], "kv:Net (Income - Expenses)=৳998.00/b");
}

class MonthlyReportPrintTest : public ostrac::testing::DataDirTest {
 protected:
  ostrac::testing::FakeSpooler spooler_;
  ostrac::testing::ScopedSpooler scoped_{spooler_};
  ostrac::testing::OpenerStub opener_;
};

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
    request.income_rows.assign(static_cast<std::size_t>(entries) / 2 + entries % 2, {"2026-01-05", "A", "Cash", 1.0});
    request.expense_rows.assign(static_cast<std::size_t>(entries) / 2, {"2026-01-06", "Rent", 1.0});
    const std::vector<raster::Image> pages = render_pages(monthly_report_blocks(request), PAGE_WIDTH_PX, {});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width(), 1240);
    EXPECT_EQ(pages[0].height(), 420 + 34 * entries) << entries << " entries";

    const PrintResult result = print_monthly_report(request);
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_EQ(page_size(*result.saved_path), "595.2 x " + points(420 + 34 * entries));
  }
  EXPECT_EQ(opener_.wait_for(3).size(), 3u);
}

TEST_F(MonthlyReportPrintTest, SavedUnderTheMonthAndOpened) {
  spooler_.printers = {"Counter"};
  const PrintResult first = print_monthly_report(january());
  ASSERT_TRUE(first.ok) << first.error.value_or("");
  EXPECT_EQ(*first.saved_path, fs::absolute(data_dir() / "documents" / "monthly-report-January_2026.pdf").string());
  const PrintResult again = print_monthly_report(january());
  EXPECT_EQ(again.saved_path, first.saved_path);
  EXPECT_EQ(opener_.wait_for(2), (std::vector<std::string>{*first.saved_path, *first.saved_path}));
  EXPECT_TRUE(spooler_.open_attempts.empty());
}

TEST_F(MonthlyReportPrintTest, RulesAreBlackWhateverTheAccentColour) {
  const std::vector<raster::Image> pages = render_pages(monthly_report_blocks(january()), PAGE_WIDTH_PX, {});
  // The first rule: 50 + 2 * 34 + 8.
  EXPECT_EQ(pages[0].pixel(600, 126), (raster::Color{0, 0, 0, 255}));
}

TEST_F(MonthlyReportPrintTest, RefusedWithoutPrintingSupportAndNeverThrows) {
  spooler_.support = false;
  EXPECT_EQ(print_monthly_report(january()), (PrintResult{false, PRINTING_SUPPORT_MISSING, std::nullopt}));
  EXPECT_FALSE(fs::exists(data_dir() / "documents"));

  spooler_.support = true;
  ostrac::testing::write_text_file(data_dir() / "documents", "not a folder");
  PrintResult result;
  EXPECT_NO_THROW(result = print_monthly_report(january()));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error && result.error->starts_with("Failed to save PDF: "));
}

}  // namespace
}  // namespace ostrac::printing
