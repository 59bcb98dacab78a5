#pragma once

#include <string>
#include <vector>

#include "app/printing/constants.h"
#include "app/printing/layout_blocks.h"

namespace ostrac::printing {

// One payment of the month as the report lists it.
struct IncomeReportRow {
  std::string date;
  std::string customer;
  std::string method;
  double amount = 0.0;
};

// One expense of the month as the report lists it.
struct ExpenseReportRow {
  std::string date;
  std::string category;
  double amount = 0.0;
};

// 200 inches at 150 dpi: common PDF viewers open no taller page.
inline constexpr int REPORT_MAX_PAGE_HEIGHT_PX = 200 * 150;

struct MonthlyReportRequest {
  std::string shop_name;
  std::string month_label;  // "January 2026"
  std::vector<IncomeReportRow> income_rows;
  std::vector<ExpenseReportRow> expense_rows;
  double total_income = 0.0;
  double total_expense = 0.0;
};

// The report's blocks, top to bottom; the totals are printed as given and the net follows them.
BlockList monthly_report_blocks(const MonthlyReportRequest& request);

// One A4-wide page as tall as its content, saved as documents/monthly-report-<month>.pdf and
// opened in the viewer. A month too long for one page of REPORT_MAX_PAGE_HEIGHT_PX goes on over
// further pages of the same width. Refused without printing support; every failure comes back as a
// failed result, nothing is thrown.
PrintResult print_monthly_report(const MonthlyReportRequest& request);

}  // namespace ostrac::printing
