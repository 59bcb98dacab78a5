#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/repositories/expenses.h"
#include "app/db/repositories/payments.h"
#include "app/printing/monthly_report.h"
#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

namespace reports_screen {

// The Month box's values; a name's position plus one is its month number.
inline constexpr std::array<const char*, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

// The Year box's text as a year: white space around it, an optional sign, decimal digits. Nothing
// when it is not a whole number or does not fit the year the month queries take.
std::optional<int> parse_year(std::string_view text);

}  // namespace reports_screen

// One generated month: the rows as listed and their sums, not rounded.
struct MonthlyReport {
  int year = 0;
  int month = 1;
  std::string month_label;  // "March 2026"
  std::vector<PaymentMonthRow> income_rows;
  std::vector<ExpenseRow> expense_rows;
  double total_income = 0.0;
  double total_expense = 0.0;
};

// Reads the month's payments and expenses in one snapshot and sums them.
MonthlyReport make_monthly_report(int year, int month);

// What printing gets of a report: no invoice numbers, no notes.
printing::MonthlyReportRequest monthly_report_request(const MonthlyReport& report, std::string shop_name);

// The "Monthly Report" tab: a year and month, "Generate Report" shows the month's totals and
// rows, "Print / PDF" saves the shown report as a PDF. Building it reads nothing.
class ReportsScreen : public ScrollableFrame {
 public:
  explicit ReportsScreen(const tk::Widget& parent);

  // For tests.
  const tk::Variable& year_var() const { return year_var_; }
  const tk::Variable& month_var() const { return month_var_; }
  const tk::Entry& year_entry() const { return year_entry_; }
  const tk::Combobox& month_box() const { return month_box_; }
  const tk::Widget& generate_button() const { return generate_button_; }
  const tk::Widget& print_button() const { return print_button_; }
  const tk::Widget& result_frame() const { return result_frame_; }
  const MonthlyReport* last_report() const { return last_report_.get(); }

 private:
  void build();
  int selected_month_num() const;
  void generate();
  void render();
  void print_report();

  tk::Variable year_var_;
  tk::Variable month_var_;
  tk::Entry year_entry_;
  tk::Combobox month_box_;
  tk::Widget generate_button_;
  tk::Widget print_button_;
  tk::Widget result_frame_;
  std::unique_ptr<MonthlyReport> last_report_;
};

}  // namespace ostrac
