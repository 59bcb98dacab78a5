// One large customer file: 2,000 invoices (6,000 lines) and 3,000 payments. Needs an X display.
//
// BM_OpenFile: building the file and showing it (to the first idle moment).
// BM_LedgerSearchKeystroke: one key release in the ledger search (a full reload).
// BM_SaveInvoiceUntilShown: saving an invoice of three lines with an advance, until the file
// shows it again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/invoice_form.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "bench/bench_support.h"

namespace ostrac {
namespace {

constexpr int INVOICES = 2'000;
constexpr int PAYMENTS = 3'000;

// The customer whose large file the benchmarks show.
const std::string& seeded_customer() {
  static std::string customer;
  static const bench::SeededDataDir seeded([] {
    customer = customers::create_customer("CUS-001", "Karim Traders", "01711000000", std::nullopt, "Karim & Sons");
    std::vector<std::string> ids;
    for (int i = 0; i < INVOICES; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "INV-%05d", i + 1);
      char date[16];
      std::snprintf(date, sizeof date, "2024-%02d-%02d", i % 12 + 1, i % 28 + 1);
      ids.push_back(invoices::create_invoice({.customer_id = customer,
                                              .invoice_no = number,
                                              .date = date,
                                              .items = {{"Customs clearance", 5000.0},
                                                        {"Transport", 1200.0 + i % 50},
                                                        {"Port charges", 350.25}},
                                              .paid_now = 0}));
    }
    for (int p = 0; p < PAYMENTS; ++p) {
      invoices::record_payment(ids[static_cast<std::size_t>(p % INVOICES)], "2024-06-15", 100.0,
                               p % 2 == 0 ? "cash" : "bKash");
    }
  });
  return customer;
}

struct Window {
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  Window() {
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
  }
};

void BM_OpenFile(benchmark::State& state) {
  const std::string& customer = seeded_customer();
  Window window;
  for (auto _ : state) {
    auto screen = std::make_unique<CustomerDetailScreen>(window.main, customer, [] {});
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    bench::until_idle();
    state.PauseTiming();
    screen.reset();
    window.interp.update();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);

void BM_LedgerSearchKeystroke(benchmark::State& state) {
  const std::string& customer = seeded_customer();
  Window window;
  CustomerDetailScreen screen(window.main, customer, [] {});
  screen.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  window.interp.update();
  int typed = 0;
  for (auto _ : state) {
    // Alternates a search that keeps most rows with one that keeps few.
    screen.ledger_search_var().set(typed++ % 2 == 0 ? "2024" : "inv-0001");
    screen.refresh();
    bench::until_idle();
  }
}
BENCHMARK(BM_LedgerSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_SaveInvoiceUntilShown(benchmark::State& state) {
  const std::string& customer = seeded_customer();
  Window window;
  CustomerDetailScreen screen(window.main, customer, [] {});
  screen.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  window.interp.update();
  InvoiceForm& form = screen.invoice_form();
  for (auto _ : state) {
    form.line_items().load_rows({{"Customs clearance", "5000"}, {"Transport", "1200"}, {"Port charges", "350.25"}});
    form.paid_var().set("1000");
    if (!form.save()) state.SkipWithError("the invoice was refused");
    bench::until_idle();
  }
}
BENCHMARK(BM_SaveInvoiceUntilShown)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
