/*
 * Shows a month's income and expenses and prints them. The user types a year and picks a month.
 * generate() parses them, builds a MonthlyReport from the payment and expense repositories and
 * keeps it as last_report_, which render() draws as three summary cards and two tables.
 * print_report() works from that same kept report, converting it with monthly_report_request for
 * the printing module, so a successful generate must come first.
 */
#include "app/ui/reports/reports_screen.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "app/db/database.h"
#include "app/printing/shop_profile.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"

namespace ostrac {

namespace reports_screen {

// Any whole number that fits in an int is accepted; for example "99999999999" parses as a whole
// number but is past the int range and gives nothing.
std::optional<int> parse_year(std::string_view text) {
  const std::optional<std::int64_t> whole = numbers::parse_whole_number(text);
  if (!whole || *whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*whole);
}

}  // namespace reports_screen

namespace {

// One summary tile: heading, formatted amount and the text colour for the amount.
struct Card {
  const char* title;
  std::string value;
  const char* colour;
};

// Income rows carry the invoice number, which the printed report does not.
const std::vector<styles::ColumnSpec> INCOME_COLUMNS = {
    {"date", "Date", 100, "w"},     {"customer", "Customer", 200, "w"}, {"invoice", "Invoice", 120, "w"},
    {"method", "Method", 100, "w"}, {"amount", "Amount", 110, "w"},
};

const std::vector<styles::ColumnSpec> EXPENSE_COLUMNS = {
    {"date", "Date", 100, "w"},
    {"category", "Category", 200, "w"},
    {"note", "Note", std::nullopt, "w"},
    {"amount", "Amount", 110, "w"},
};

// Treeview column ids, in the same order as the specs and as the values passed to insert.
std::vector<std::string> column_ids(const std::vector<styles::ColumnSpec>& columns) {
  std::vector<std::string> ids;
  for (const styles::ColumnSpec& column : columns) ids.push_back(column.id);
  return ids;
}

// Left to right, as the rows come: a month that nets to a hair below zero shows as such.
template <class Row>
double sum_amounts(const std::vector<Row>& rows) {
  // A plain double sum with no rounding, so screen and print show the same unrounded totals.
  double total = 0.0;
  for (const Row& row : rows) total += row.amount;
  return total;
}

// The local date's year and month name, for the boxes' first values.
std::pair<std::string, std::string> current_year_and_month() {
  // The year is kept as the text before the first dash; the two characters after it give the
  // month, e.g. "03" gives 3 and MONTH_NAMES[2].
  const std::string today = ids::today_local();  // YYYY-MM-DD
  const std::size_t dash = today.find('-');
  const int month = std::stoi(today.substr(dash + 1, 2));
  return {today.substr(0, dash), reports_screen::MONTH_NAMES[static_cast<std::size_t>(month - 1)]};
}

}  // namespace

// month must be 1 to 12, since it indexes MONTH_NAMES directly.
MonthlyReport make_monthly_report(int year, int month) {
  MonthlyReport report;
  report.year = year;
  report.month = month;
  report.month_label =
      std::string(reports_screen::MONTH_NAMES[static_cast<std::size_t>(month - 1)]) + " " + std::to_string(year);
  // Both lists are read within the one snapshot call; the connection argument is not used
  // directly.
  database::snapshot([&](database::Connection&) {
    report.income_rows = payments::list_for_month(year, month);
    report.expense_rows = expenses::list_for_month(year, month);
  });
  // Totals are taken after the lists are filled, from the same rows that are displayed.
  report.total_income = sum_amounts(report.income_rows);
  report.total_expense = sum_amounts(report.expense_rows);
  return report;
}

// Copies only the columns the printout uses; invoice numbers and expense notes are left out.
printing::MonthlyReportRequest monthly_report_request(const MonthlyReport& report, std::string shop_name) {
  printing::MonthlyReportRequest request;
  request.shop_name = std::move(shop_name);
  request.month_label = report.month_label;
  request.income_rows.reserve(report.income_rows.size());
  for (const PaymentMonthRow& row : report.income_rows) {
    request.income_rows.push_back({row.date, row.customer_name, row.method, row.amount});
  }
  request.expense_rows.reserve(report.expense_rows.size());
  for (const ExpenseRow& row : report.expense_rows) {
    request.expense_rows.push_back({row.date, row.category, row.amount});
  }
  // Totals are copied rather than summed again, so the printout matches the screen cards.
  request.total_income = report.total_income;
  request.total_expense = report.total_expense;
  return request;
}

ReportsScreen::ReportsScreen(const tk::Widget& parent)
    : ScrollableFrame(parent, {{"-padding", 12}}), year_var_(parent.interp()), month_var_(parent.interp()) {
  build();
}

void ReportsScreen::build() {
  // The boxes start on the current local year and month; no report is made until Generate is
  // pressed.
  const auto [year, month_name] = current_year_and_month();
  year_var_.set(year);
  month_var_.set(month_name);

  const tk::Widget row = tk::frame(content());
  row.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
  tk::label(row, {{"-text", "Year"}}).pack({{"-side", "left"}});
  year_entry_ = tk::Entry::create(row, {{"-textvariable", year_var_.name()}, {"-width", 6}});
  year_entry_.pack({{"-side", "left"}, {"-padx", tk::Word::list({4, 10})}});
  tk::label(row, {{"-text", "Month"}}).pack({{"-side", "left"}});
  month_box_ = tk::Combobox::create(row, {{"-textvariable", month_var_.name()}, {"-state", "readonly"}, {"-width", 14}});
  month_box_.set_values(std::vector<std::string>(reports_screen::MONTH_NAMES.begin(), reports_screen::MONTH_NAMES.end()));
  month_box_.pack({{"-side", "left"}, {"-padx", tk::Word::list({4, 10})}});
  generate_button_ = tk::button(row, {{"-text", "Generate Report"}, {"-style", "Brand.TButton"}}, [this] { generate(); });
  generate_button_.pack({{"-side", "left"}});
  print_button_ = tk::button(row, {{"-text", "Print / PDF"}}, [this] { print_report(); });
  print_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});

  // render() replaces everything inside this frame on each generate.
  result_frame_ = tk::frame(content());
  result_frame_.pack({{"-fill", "both"}, {"-expand", 1}});
}

// Maps the chosen name to its 1-based position; "January" gives 1.
int ReportsScreen::selected_month_num() const {
  const std::string name = month_var_.text();
  for (std::size_t i = 0; i < reports_screen::MONTH_NAMES.size(); ++i) {
    if (name == reports_screen::MONTH_NAMES[i]) return static_cast<int>(i) + 1;
  }
  return 1;  // the box is read-only: its text is always one of the names
}

void ReportsScreen::generate() {
  const std::optional<int> year = reports_screen::parse_year(year_var_.text());
  // On a bad year the previous report and its display stay as they were.
  if (!year) {
    widget().interp().dialogs().show_error("Invalid input", "Enter a valid year.");
    return;
  }
  last_report_ = std::make_unique<MonthlyReport>(make_monthly_report(*year, selected_month_num()));
  render();
}

void ReportsScreen::render() {
  // Old cards and tables are removed first so repeated generates do not stack.
  result_frame_.destroy_children();
  if (!last_report_) return;
  const MonthlyReport& report = *last_report_;
  // Example: income 5000 and expenses 7000 give net -2000, shown in red; a net of exactly zero
  // counts as green.
  const double net = report.total_income - report.total_expense;

  const tk::Widget summary = tk::frame(result_frame_);
  summary.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 10})}});
  const Card cards[] = {
      {"Total Income", currency::format_bdt(report.total_income), styles::BRAND_GREEN},
      {"Total Expenses", currency::format_bdt(report.total_expense), styles::RED_600},
      {"Net (Income - Expenses)", currency::format_bdt(net), net >= 0 ? styles::BRAND_GREEN : styles::RED_600},
  };
  for (int column = 0; column < 3; ++column) {
    const Card& card = cards[column];
    const tk::Widget frame = tk::frame(summary, {{"-style", "Sidebar.TFrame"}, {"-padding", 12}});
    // Every card but the first gets 8 pixels of left padding, and each column gets weight 1 so the
    // three cards share the width equally.
    frame.grid({{"-row", 0}, {"-column", column}, {"-sticky", "ew"}, {"-padx", tk::Word::list({column == 0 ? 0 : 8, 0})}});
    summary.grid_columnconfigure(column, {{"-weight", 1}});
    tk::label(frame, {{"-text", card.title}, {"-style", "Muted.TLabel"}, {"-background", styles::SLATE_50}})
        .pack({{"-anchor", "w"}});
    tk::label(frame, {{"-text", card.value},
                      {"-background", styles::SLATE_50},
                      {"-foreground", card.colour},
                      {"-font", styles::font(14, true)}})
        .pack({{"-anchor", "w"}});
  }

  const auto heading = [&](const char* text) {
    tk::label(result_frame_, {{"-text", text}, {"-font", styles::font(11, true)}})
        .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({10, 4})}});
  };
  const auto list = [&](const std::vector<styles::ColumnSpec>& columns) {
    // Headings only, six rows tall; a longer month scrolls within the table.
    const tk::Treeview tree =
        tk::Treeview::create(result_frame_, column_ids(columns), {{"-show", "headings"}, {"-height", 6}});
    styles::setup_tree_columns(tree, columns);
    tree.pack({{"-fill", "x"}});
    return tree;
  };

  heading("Income Detail");
  const tk::Treeview income = list(INCOME_COLUMNS);
  for (const PaymentMonthRow& row : report.income_rows) {
    income.insert({row.date, row.customer_name, row.invoice_no, row.method, currency::format_bdt(row.amount)});
  }

  heading("Expense Detail");
  const tk::Treeview expense = list(EXPENSE_COLUMNS);
  for (const ExpenseRow& row : report.expense_rows) {
    // A missing expense note shows as an empty cell.
    expense.insert({row.date, row.category, row.note.value_or(""), currency::format_bdt(row.amount)});
  }
}

void ReportsScreen::print_report() {
  tk::Dialogs& dialogs = widget().interp().dialogs();
  // Printing uses last_report_, not the boxes: changing year or month without generating prints
  // the earlier report.
  if (!last_report_) {
    dialogs.show_info("No report", "Generate a report first.");
    return;
  }
  // The shop name is read from the saved profile at print time.
  const std::string shop_name = printing::shop_name_for_print(printing::read_shop_profile());
  const printing::PrintResult result =
      printing::print_monthly_report(monthly_report_request(*last_report_, shop_name));
  if (result.ok) {
    // On success the saved path is shown; on failure the error is shown, each as empty text when
    // absent.
    dialogs.show_info("Print", "Report PDF saved:\n" + result.saved_path.value_or(""));
  } else {
    dialogs.show_error("Print failed", result.error.value_or(""));
  }
}

}  // namespace ostrac
