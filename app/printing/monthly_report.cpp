/*
 * Builds the monthly report as a flat list of blocks and renders it to a PDF.
 * monthly_report_blocks turns the request into a shop header, the income rows, the expense rows
 * and a net line. print_monthly_report checks printing support first, then hands those blocks to
 * render_pdf with a page-height cap, and turns any exception into a failed result.
 */
#include "app/printing/monthly_report.h"

#include <exception>

#include "app/printing/pdf_render.h"
#include "app/printing/print_invoice.h"
#include "app/utils/currency.h"

namespace ostrac::printing {

namespace {

using namespace blocks;

// Every money row is a label-value pair in the default black, its amount formatted by
// currency::format_bdt.
BlockPtr entry(std::string label, double amount, bool bold = false) {
  return block(Kv{std::move(label), currency::format_bdt(amount), bold, std::nullopt});
}

}  // namespace

BlockList monthly_report_blocks(const MonthlyReportRequest& request) {
  BlockList rows = {
      block(Line{request.shop_name, true, true}),
      block(Line{"Monthly Report — " + request.month_label, true, true}),
      block(Rule{}),
      block(Line{"Income Detail", true, false}),
  };
  for (const IncomeReportRow& row : request.income_rows) {
    rows.push_back(entry(row.date + " " + row.customer + " (" + row.method + ")", row.amount));
  }
  rows.push_back(entry("Total Income", request.total_income, true));
  rows.push_back(block(Rule{}));
  rows.push_back(block(Line{"Expense Detail", true, false}));
  for (const ExpenseReportRow& row : request.expense_rows) {
    rows.push_back(entry(row.date + " " + row.category, row.amount));
  }
  rows.push_back(entry("Total Expenses", request.total_expense, true));
  rows.push_back(block(Rule{}));
  // The net is taken from the two totals in the request, not re-added from the rows, so it always
  // equals the difference of the two printed totals.
  rows.push_back(entry("Net (Income - Expenses)", request.total_income - request.total_expense, true));
  rows.push_back(block(Line{FOOTER_BRAND, false, true}));
  return rows;
}

PrintResult print_monthly_report(const MonthlyReportRequest& request) {
  try {
    if (!printing_available()) return PrintResult{false, PRINTING_SUPPORT_MISSING, std::nullopt};
    RenderOptions options;
    options.max_page_height_px = REPORT_MAX_PAGE_HEIGHT_PX;
    // A month label of "January 2026" gives the base name "monthly-report-January 2026", which
    // render_pdf sanitizes to monthly-report-January_2026.pdf.
    return render_pdf("monthly-report-" + request.month_label, PAGE_WIDTH_PX, monthly_report_blocks(request), options);
  } catch (const std::exception& error) {
    return PrintResult{false, std::string("Could not make the monthly report PDF: ") + error.what(), std::nullopt};
  } catch (...) {
    return PrintResult{false, "Could not make the monthly report PDF.", std::nullopt};
  }
}

}  // namespace ostrac::printing
