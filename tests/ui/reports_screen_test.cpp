/*
 * Tests the monthly reports screen: a year typed as text and a month picked from a list drive
 * Generate, which shows three summary cards and income and expense lists for that month. Print /
 * PDF renders the last generated report, not what the inputs show now, to a PDF under the data
 * directory and asks the opener to show it. Data is written through the customer, invoice and
 * expense repositories into a temporary database, message boxes go to RecordingDialogs, and the
 * spooler is faked. PDF checks run pdfinfo, pdfimages and pdftoppm through run_command and read
 * their text output.
 */
#include "app/ui/reports/reports_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/printing/constants.h"
#include "app/printing/monthly_report.h"
#include "app/printing/shop_profile.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "app/utils/ids.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/opener_stub.h"
#include "tests/support/process.h"
#include "tests/support/temp_data_dir.h"
#include "tests/ui/recording_dialogs.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// One summary card as read back from its widgets: the title label's text, the value label's text
// and the value's colour.
struct ShownCard {
  std::string title;
  std::string value;
  std::string colour;
};

class ReportsScreenTest : public testing::DataDirTest {
 protected:
  // Dialogs and theme are in place before the screen is built, so its styles exist and any error
  // box it shows is recorded.
  ReportsScreenTest() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
    screen = std::make_unique<ReportsScreen>(main);
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  }

  // Sets the variables as a user's typing and choosing would, then invokes the button; Tk's invoke
  // runs the command at once, so no update is needed.
  void generate(const std::string& year, const std::string& month) {
    screen->year_var().set(year);
    screen->month_var().set(month);
    screen->generate_button().call({"invoke"});
  }
  void print() { screen->print_button().call({"invoke"}); }

  // The summary is taken as the result frame's first child; every card must be a Sidebar.TFrame
  // holding a title label and a bold 14-point value label.
  std::vector<ShownCard> cards() const {
    std::vector<ShownCard> shown;
    const tk::Widget summary = screen->result_frame().children().at(0);
    for (const tk::Widget& card : summary.children()) {
      EXPECT_EQ(card.cget("-style").str(), "Sidebar.TFrame");
      const std::vector<tk::Widget> labels = card.children();
      EXPECT_EQ(labels.size(), 2u);
      EXPECT_EQ(labels[1].cget("-font").strings(), (Strings{styles::FONT_FAMILY, "14", "bold"}));
      shown.push_back({labels[0].cget("-text").str(), labels[1].cget("-text").str(), labels[1].cget("-foreground").str()});
    }
    return shown;
  }

  // The rows of the income (0) or expense (1) list.
  std::vector<Strings> rows(int list) {
    // Treeviews are found in creation order, so index 0 is the income list and 1 the expense list.
    const std::vector<tk::Widget> trees = testing::descendants_of_class(screen->result_frame(), "Treeview");
    const tk::Treeview tree(interp, trees.at(static_cast<std::size_t>(list)).path());
    std::vector<Strings> values;
    for (const std::string& item : tree.items()) values.push_back(tree.item_values(item));
    return values;
  }

  // Title and message are joined with "|" so one comparison checks both; "" when no error box was
  // shown.
  std::string last_error() const {
    const std::vector<testing::DialogCall> errors = dialogs->calls_of("error");
    return errors.empty() ? "" : errors.back().title + "|" + errors.back().message;
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  testing::FakeSpooler spooler;
  testing::ScopedSpooler scoped_spooler{spooler};
  testing::OpenerStub opener;
  std::unique_ptr<ReportsScreen> screen;
};

// An invoice of `amount` for a new customer, its payments on the given dates.
std::string invoice_with_payments(const std::string& name, const std::string& invoice_no,
                                  const std::vector<std::pair<std::string, double>>& payments,
                                  const std::string& method = "cash") {
  // The customer code comes from the invoice number, so each call makes a new customer; the
  // invoice date lies outside the tested months, so only payment dates decide which month's income
  // a payment counts in.
  const std::string customer = customers::create_customer("C-" + invoice_no, name);
  const std::string invoice = invoices::create_invoice(
      {.customer_id = customer, .invoice_no = invoice_no, .date = "2020-01-01", .items = {{"Clearing", 1e6}}});
  for (const auto& [date, amount] : payments) invoices::record_payment(invoice, date, amount, method);
  return invoice;
}

TEST(ReportsYearTest, WholeNumbersThatFitAYear) {
  struct Case {
    const char* text;
    std::optional<int> year;
  };
  // Spaces around the digits, a plus sign, leading zeros and negative numbers are accepted; spaces
  // inside, decimals, letters and anything past 2147483647 are refused.
  const Case cases[] = {
      {"2026", 2026},     {" 2026 ", 2026},        {"+2026", 2026},         {"02026", 2026},
      {"-5", -5},         {"0", 0},                {"99999", 99999},        {"2147483647", 2147483647},
      {"", std::nullopt}, {"20 26", std::nullopt}, {"2026.0", std::nullopt}, {"abc", std::nullopt},
      {"99999999999", std::nullopt},  // fits a 64-bit number, not a year the queries take
      {"2147483648", std::nullopt},   {"99999999999999999999", std::nullopt},
  };
  // The text is quoted in the failure message so leading and trailing spaces can be seen.
  for (const Case& c : cases) EXPECT_EQ(reports_screen::parse_year(c.text), c.year) << '"' << c.text << '"';
}

TEST_F(ReportsScreenTest, BuiltWithTodaysMonthAndNothingShown) {
  const std::string today = ids::today_local();
  EXPECT_EQ(screen->year_var().text(), today.substr(0, 4));
  // ids::today_local is read as year-month-day with the month in characters 5 and 6, so month 3
  // picks MONTH_NAMES[2].
  EXPECT_EQ(screen->month_var().text(), reports_screen::MONTH_NAMES[std::stoul(today.substr(5, 2)) - 1]);
  EXPECT_EQ(screen->month_box().values(), Strings(reports_screen::MONTH_NAMES.begin(), reports_screen::MONTH_NAMES.end()));
  EXPECT_EQ(screen->month_box().cget("-state").str(), "readonly");
  EXPECT_EQ(testing::texts_of_class(screen->content(), "TButton"), (Strings{"Generate Report", "Print / PDF"}));
  EXPECT_EQ(screen->generate_button().cget("-style").str(), "Brand.TButton");
  EXPECT_TRUE(screen->result_frame().children().empty());
  EXPECT_EQ(screen->last_report(), nullptr);
}

TEST_F(ReportsScreenTest, YearsAcceptedAndRefusedThroughTheScreen) {
  // A good report comes first, so each refused year can be shown not to replace it.
  generate("2026", "March");
  ASSERT_NE(screen->last_report(), nullptr);
  const std::vector<tk::Widget> shown = screen->result_frame().children();

  for (const char* refused : {"", "20 26", "2026.0", "99999999999", "twenty"}) {
    SCOPED_TRACE(refused);
    // Counted before each refusal, so each refused year must add exactly one error box.
    const std::size_t errors = dialogs->calls_of("error").size();
    generate(refused, "April");
    ASSERT_EQ(dialogs->calls_of("error").size(), errors + 1);
    EXPECT_EQ(last_error(), "Invalid input|Enter a valid year.");
    EXPECT_EQ(screen->last_report()->month_label, "March 2026");
    // Compared widget by widget: a refused year must not rebuild the shown report.
    EXPECT_EQ(screen->result_frame().children(), shown) << "the shown report stays";
  }

  for (const char* accepted : {" 2026 ", "+2026", "02026"}) {
    generate(accepted, "May");
    EXPECT_EQ(screen->last_report()->month_label, "May 2026") << accepted;
  }
  // "-5" is a valid whole number, so it is accepted and shows in the label; the five errors are
  // the five refused inputs, none from the accepted ones.
  generate("-5", "May");
  EXPECT_EQ(screen->last_report()->month_label, "May -5");
  EXPECT_EQ(dialogs->calls_of("error").size(), 5u);
}

TEST_F(ReportsScreenTest, CardsAndColours) {
  // Income falls by payment date: 1000 in January, 0.30 in February and 50 in March, each matched
  // by that month's expenses below.
  invoice_with_payments("A", "INV-1", {{"2026-01-10", 1000.0}, {"2026-02-01", 0.30}, {"2026-03-01", 50.0}});
  expenses::create_expense("2026-01-11", "Rent", 1500.25);
  expenses::create_expense("2026-02-02", "Tea", 0.10);
  expenses::create_expense("2026-02-03", "Tea", 0.20);
  expenses::create_expense("2026-03-02", "Fuel", 50.0);

  struct Case {
    const char* month;
    Strings values;
    const char* net_colour;
  };
  const Case cases[] = {
      {"January", {"৳1,000.00", "৳1,500.25", "৳-500.25"}, styles::RED_600},
      // 0.30 less 0.10 and 0.20 is a hair below zero: red, and written as such.
      {"February", {"৳0.30", "৳0.30", "৳-0.00"}, styles::RED_600},
      {"March", {"৳50.00", "৳50.00", "৳0.00"}, styles::BRAND_GREEN},
      {"April", {"৳0.00", "৳0.00", "৳0.00"}, styles::BRAND_GREEN},
  };
  // The net card is red when the net is below zero and green at exactly zero, as April with no
  // entries shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    generate("2026", c.month);
    const std::vector<ShownCard> shown = cards();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Total Income");
    EXPECT_EQ(shown[1].title, "Total Expenses");
    EXPECT_EQ(shown[2].title, "Net (Income - Expenses)");
    EXPECT_EQ((Strings{shown[0].value, shown[1].value, shown[2].value}), c.values);
    EXPECT_EQ(shown[0].colour, styles::BRAND_GREEN);
    EXPECT_EQ(shown[1].colour, styles::RED_600);
    EXPECT_EQ(shown[2].colour, c.net_colour);
  }
  // An empty month: both lists show their headings only.
  EXPECT_TRUE(rows(0).empty());
  EXPECT_TRUE(rows(1).empty());
}

TEST_F(ReportsScreenTest, RowsInDateOrderWithoutOrphanedPaymentsAndOneSetOfWidgets) {
  // Payments are recorded out of date order, so the sorted rows below show the screen orders them
  // itself.
  invoice_with_payments("Rahim Traders", "INV-7", {{"2026-03-20", 300.0}, {"2026-03-02", 200.0}}, "bKash");
  const std::string gone = invoice_with_payments("Gone Ltd", "INV-8", {{"2026-03-05", 999.0}});
  // A payment whose invoice row no longer exists here.
  database::get_connection().execute("DELETE FROM invoices WHERE id = ?", {gone});
  expenses::create_expense("2026-03-15", "Fuel", 40.0, "Truck to port");
  expenses::create_expense("2026-03-01", "Tea", 2.5);
  expenses::create_expense("2026-04-01", "Rent", 7.0);

  // The deleted invoice's payment of 999 must be left out, so March income is 200 + 300 = 500;
  // expenses are 2.50 + 40 = 42.50, the April rent being outside the month, and the net is 457.50.
  generate("2026", "March");
  // Generating a second time must replace the first result, not add to it, hence five children
  // rather than ten.
  generate("2026", "March");

  const std::vector<tk::Widget> parts = screen->result_frame().children();
  ASSERT_EQ(parts.size(), 5u) << "summary, two headings and two lists, once";
  EXPECT_EQ(testing::texts_of_class(screen->result_frame(), "TLabel"),
            (Strings{"Total Income", "৳500.00", "Total Expenses", "৳42.50", "Net (Income - Expenses)", "৳457.50",
                     "Income Detail", "Expense Detail"}));
  EXPECT_EQ(rows(0), (std::vector<Strings>{{"2026-03-02", "Rahim Traders", "INV-7", "bKash", "৳200.00"},
                                           {"2026-03-20", "Rahim Traders", "INV-7", "bKash", "৳300.00"}}));
  EXPECT_EQ(rows(1), (std::vector<Strings>{{"2026-03-01", "Tea", "", "৳2.50"},
                                           {"2026-03-15", "Fuel", "Truck to port", "৳40.00"}}));

  const std::vector<tk::Widget> trees = testing::descendants_of_class(screen->result_frame(), "Treeview");
  ASSERT_EQ(trees.size(), 2u);
  const tk::Treeview expense_list(interp, trees[1].path());
  // The list is six rows tall and shows headings only, with no tree column.
  EXPECT_EQ(expense_list.cget("-height").str(), "6");
  EXPECT_EQ(expense_list.cget("-show").str(), "headings");
  EXPECT_EQ(expense_list.heading_option("note", "-text").str(), "Note");
  EXPECT_EQ(tk::Treeview(interp, trees[0].path()).column_option("invoice", "-width").str(), "120");
}

TEST_F(ReportsScreenTest, PrintsTheShownReport) {
  // Print before any Generate only shows an info box and makes no documents folder.
  print();
  ASSERT_EQ(dialogs->calls_of("info").size(), 1u);
  EXPECT_EQ(dialogs->calls().back().title, "No report");
  EXPECT_EQ(dialogs->calls().back().message, "Generate a report first.");
  EXPECT_FALSE(fs::exists(data_dir() / "documents"));

  invoice_with_payments("A", "INV-1", {{"2026-03-03", 120.0}, {"2026-03-04", 80.0}});
  expenses::create_expense("2026-03-05", "Rent", 50.0);
  generate("2026", "March");
  // Changed without a new Generate: the report on screen is what prints.
  screen->year_var().set("2027");
  screen->month_var().set("July");
  print();

  const testing::DialogCall saved = dialogs->calls().back();
  // The file name comes from the generated March report, not from the July values just typed.
  const fs::path pdf = fs::absolute(data_dir() / "documents" / "monthly-report-March_2026.pdf");
  EXPECT_EQ(saved.kind, "info");
  EXPECT_EQ(saved.title, "Print");
  EXPECT_EQ(saved.message, "Report PDF saved:\n" + pdf.string());
  EXPECT_EQ(opener.wait_for(1), Strings{pdf.string()});

  // pdfinfo must report exactly one page for this short report.
  const std::string info = testing::run_command({"pdfinfo", pdf.string()}).output;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nPages:\s+1\n)"))) << info;
  // One page image as tall as three entries.
  const std::string images = testing::run_command({"pdfimages", "-list", pdf.string()}).output;
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(\n\s+1\s+0\s+image\s+1240\s+522\s)"))) << images;
}

TEST_F(ReportsScreenTest, AShopNameStoredAsNullPrintsAsTheDefaultName) {
  generate("2026", "March");
  const fs::path pdf = data_dir() / "documents" / "monthly-report-March_2026.pdf";
  // Each run stores the name, prints, rasterises the single page at 20 dpi to PNG and returns the
  // file's bytes, so equal bytes mean the pages render alike.
  const auto printed_with = [&](const std::optional<std::string>& shop_name) {
    database::set_config("shop_name", shop_name);
    print();
    EXPECT_EQ(dialogs->calls().back().title, "Print") << dialogs->calls().back().message;
    const fs::path png = data_dir() / "page";
    // With -singlefile, pdftoppm writes one file whose name is the given root with ".png" added.
    EXPECT_EQ(testing::run_command({"pdftoppm", "-r", "20", "-png", "-singlefile", pdf.string(), png.string()}).exit_code, 0);
    std::ifstream in(png.string() + ".png", std::ios::binary);
    std::ostringstream pixels;
    pixels << in.rdbuf();
    EXPECT_FALSE(pixels.str().empty());
    return pixels.str();
  };
  const std::string stored_null = printed_with(std::nullopt);
  // A null name must render exactly as the default stored as text, and another name must render
  // differently.
  EXPECT_EQ(stored_null, printed_with(printing::DEFAULT_SHOP_NAME));
  EXPECT_NE(stored_null, printed_with("Rahim Customs"));
}

TEST_F(ReportsScreenTest, AMonthPastThePageLimitPrintsOnSeveralPages) {
  // 900 one-unit expenses in one transaction, on two alternating days, give more rows than one
  // page holds.
  database::transaction([](database::Connection&) {
    for (int i = 0; i < 900; ++i) expenses::create_expense("2026-05-" + std::string(i % 2 ? "01" : "02"), "Fuel", 1.0);
  });
  generate("2026", "May");
  print();
  ASSERT_EQ(dialogs->calls().back().title, "Print") << dialogs->calls().back().message;
  const std::string pdf = (data_dir() / "documents" / "monthly-report-May_2026.pdf").string();
  const std::string info = testing::run_command({"pdfinfo", pdf}).output;
  // Two pages are expected, each carrying one page image 1240 wide and no taller than
  // REPORT_MAX_PAGE_HEIGHT_PX.
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(\nPages:\s+2\n)"))) << info;
  const std::string images = testing::run_command({"pdfimages", "-list", pdf}).output;
  std::smatch match;
  std::string rest = images;
  int pages = 0;
  const std::regex image_row(R"(\n\s+(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s)");
  // Each match consumes one image row of the pdfimages listing, and the search resumes after it,
  // so every row is counted once.
  while (std::regex_search(rest, match, image_row)) {
    ++pages;
    EXPECT_EQ(match[2].str(), "1240");
    EXPECT_LE(std::stoi(match[3].str()), printing::REPORT_MAX_PAGE_HEIGHT_PX);
    rest = match.suffix();
  }
  EXPECT_EQ(pages, 2) << images;
  // pdftoppm must also render every page without error.
  EXPECT_EQ(testing::run_command({"pdftoppm", "-r", "5", "-png", pdf, (data_dir() / "p").string()}).exit_code, 0);
}

TEST_F(ReportsScreenTest, PrintingUnavailableGivesTheFailureBox) {
  generate("2026", "March");
  // Support is turned off only after Generate, so just the print fails: an error box carrying the
  // support-missing text, with the shown report kept.
  spooler.support = false;
  print();
  EXPECT_EQ(last_error(), std::string("Print failed|") + printing::PRINTING_SUPPORT_MISSING);
  EXPECT_EQ(screen->last_report()->month_label, "March 2026");
}

}  // namespace
}  // namespace ostrac
