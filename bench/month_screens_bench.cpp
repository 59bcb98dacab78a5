// The monthly report over three years of a busy shop: 4,000 payments and 4,000 expenses in every
// month. Needs an X display (Xvfb).
//
// BM_GenerateReport: "Generate Report" for one month, the two month queries and the rebuilt
// cards and lists, up to the next idle moment.
// BM_PrintReport: "Print / PDF" of a shown month of 1,000 entries (500 payments, 500 expenses):
// the page images, the PDF written to the documents folder, the viewer started (a stub here).
// BM_MonthQueries: the two month queries alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/ui/reports/reports_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "bench/bench_support.h"
#include "tests/support/fake_spooler.h"
#include "tests/support/opener_stub.h"
#include "tests/ui/recording_dialogs.h"

namespace ostrac {
namespace {

// Seeds 3 × 12 months × 4,000 = 144,000 payments and as many expenses.
constexpr int YEARS = 3;
constexpr int FIRST_YEAR = 2023;
constexpr int ENTRIES_PER_MONTH = 4'000;
constexpr int PAYMENTS_PER_INVOICE = 40;
// A quiet month for printing: 500 payments and 500 expenses.
constexpr int PRINT_YEAR = 2030;
constexpr int PRINT_MONTH = 6;

// Zero-pads to YYYY-MM-DD, for example (2024, 3, 8) gives "2024-03-08".
std::string date_in(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The function-local static seeds the data folder on the first call only; every benchmark in the
// process shares it.
const bench::SeededDataDir& seeded_database() {
  static const bench::SeededDataDir seeded([] {
    std::vector<std::string> customer_ids;
    for (int c = 0; c < 300; ++c) {
      customer_ids.push_back(customers::create_customer("CUS-" + std::to_string(c), "Customer " + std::to_string(c)));
    }
    int invoice_count = 0;
    // Opens a new invoice on the 1st every 40 entries and records the following payments against
    // it, so 4,000 entries make 100 invoices. Because i = 0 opens one, a payment never runs
    // without an invoice.
    const auto seed_month = [&](int year, int month, int entries) {
      std::string invoice;
      for (int i = 0; i < entries; ++i) {
        // Days cycle through 1, 8, 15, 22: i = 4 gives 1 + 28 % 28 = 1.
        const std::string date = date_in(year, month, 1 + (i * 7) % 28);
        if (i % PAYMENTS_PER_INVOICE == 0) {
          ++invoice_count;
          invoice = invoices::create_invoice(
              {.customer_id = customer_ids[static_cast<std::size_t>(invoice_count) % customer_ids.size()],
               .invoice_no = "INV-" + std::to_string(invoice_count),
               .date = date_in(year, month, 1),
               .items = {{"Customs clearing", 1e7}}});
        }
        // Odd entries are bKash and even ones are cash; every third expense (i % 3 == 0) has no
        // note.
        invoices::record_payment(invoice, date, 100.0 + i % 13, i % 2 ? "bKash" : "cash");
        expenses::create_expense(date, "Fuel/Transport", 20.5 + i % 7, i % 3 ? "Truck to port" : std::optional<std::string>());
      }
    };
    for (int year = FIRST_YEAR; year < FIRST_YEAR + YEARS; ++year) {
      for (int month = 1; month <= 12; ++month) seed_month(year, month, ENTRIES_PER_MONTH);
    }
    // Seeded after the busy months, with the running invoice count carried on.
    seed_month(PRINT_YEAR, PRINT_MONTH, 500);
  });
  return seeded;
}

class Screen {
 public:
  // The recording dialogs are set before the screen exists, so any message the screen raises is
  // recorded rather than shown.
  Screen() {
    interp.set_dialogs(dialogs);
    styles::apply_theme(tk::root(interp));
    interp.call({"wm", "geometry", ".", "1150x720"});
    screen = std::make_unique<ReportsScreen>(tk::root(interp));
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
  }

  // Month 1 maps to index 0 of MONTH_NAMES. The `update` lets the rebuilt cards and lists draw
  // before the call returns.
  void generate(int year, int month) {
    screen->year_var().set(std::to_string(year));
    screen->month_var().set(reports_screen::MONTH_NAMES[static_cast<std::size_t>(month - 1)]);
    screen->generate_button().call({"invoke"});
    interp.update();
  }

  tk::Interpreter interp;
  std::shared_ptr<testing::RecordingDialogs> dialogs = std::make_shared<testing::RecordingDialogs>();
  std::unique_ptr<ReportsScreen> screen;
};

void BM_MonthQueries(benchmark::State& state) {
  seeded_database();
  // Opens the connection before the loop, so opening it is not timed.
  database::get_connection();
  int month = 0;
  for (auto _ : state) {
    // Cycles through the twelve months of the second seeded year.
    const MonthlyReport report = make_monthly_report(FIRST_YEAR + 1, 1 + month++ % 12);
    benchmark::DoNotOptimize(report.total_income);
  }
}
BENCHMARK(BM_MonthQueries)->Unit(benchmark::kMillisecond);

void BM_GenerateReport(benchmark::State& state) {
  seeded_database();
  Screen screen;
  int month = 0;
  for (auto _ : state) screen.generate(FIRST_YEAR + 1, 1 + month++ % 12);
  // A recorded dialog means generating a report raised an error or a message.
  if (!screen.dialogs->calls().empty()) state.SkipWithError("a dialog was shown");
  // Reports the row count of the last month generated.
  state.counters["rows"] = static_cast<double>(screen.screen->last_report()->income_rows.size() +
                                               screen.screen->last_report()->expense_rows.size());
}
BENCHMARK(BM_GenerateReport)->Unit(benchmark::kMillisecond);

void BM_PrintReport(benchmark::State& state) {
  seeded_database();
  testing::FakeSpooler spooler;
  testing::ScopedSpooler scoped(spooler);
  testing::OpenerStub opener;
  Screen screen;
  // Shows the print month once before timing, because printing works on the report already on
  // screen.
  screen.generate(PRINT_YEAR, PRINT_MONTH);
  for (auto _ : state) {
    screen.screen->print_button().call({"invoke"});
    // A successful print ends with a dialog titled "Print"; any other last dialog's message is
    // reported as the error.
    if (screen.dialogs->calls().back().title != "Print") {
      state.SkipWithError(screen.dialogs->calls().back().message.c_str());
      break;
    }
  }
}
// Fixed at 10 iterations, because each iteration writes a PDF file and starts the stubbed viewer.
BENCHMARK(BM_PrintReport)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
