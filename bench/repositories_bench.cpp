// Customer list with totals, dashboard overview, invoice creation and per-customer lists over
// a shop-sized database: 10,000 customers, 50,000 invoices of three lines, 80,000 payments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/stats.h"
#include "bench/bench_support.h"

namespace ostrac {
namespace {

constexpr int CUSTOMERS = 10'000;
constexpr int INVOICES = 50'000;
constexpr int PAYMENTS = 80'000;

std::vector<InvoiceItem> three_lines(int n) {
  return {{"Customs clearing", 1000.0 + n % 97}, {"Transport", 250.5}, {"Documentation", 0.125 * (n % 9)}};
}

std::string date_of(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "2024-%02d-%02d", 1 + n % 12, 1 + n % 28);
  return text;
}

// The database lives in a temporary data folder for the whole run; these are its customers.
const std::vector<std::string>& seeded_customer_ids() {
  static std::vector<std::string> customer_ids;
  static const bench::SeededDataDir seeded([] {
    for (int c = 0; c < CUSTOMERS; ++c) {
      char code[16];
      std::snprintf(code, sizeof code, "CUS-%05d", c + 1);
      customer_ids.push_back(customers::create_customer(code, "Customer " + std::to_string(c), "0171" + std::to_string(c)));
    }
    // Every invoice gets an advance payment; 30,000 of them one more payment later.
    std::vector<std::string> invoice_ids;
    for (int i = 0; i < INVOICES; ++i) {
      invoice_ids.push_back(invoices::create_invoice({.customer_id = customer_ids[i % CUSTOMERS],
                                                      .invoice_no = "INV-" + std::to_string(i + 1),
                                                      .date = date_of(i),
                                                      .items = three_lines(i),
                                                      .paid_now = 300}));
    }
    for (int p = INVOICES; p < PAYMENTS; ++p) {
      invoices::record_payment(invoice_ids[p - INVOICES], date_of(p), 100, "bKash");
    }
  });
  return customer_ids;
}

// What the "Customer Files" tab does when it opens: the list, then one totals query per row.
void BM_CustomerListWithTotals(benchmark::State& state) {
  seeded_customer_ids();
  for (auto _ : state) {
    double due = 0.0;
    for (const CustomerRow& row : customers::list_customers()) due += invoices::totals_for_customer(row.id).due;
    benchmark::DoNotOptimize(due);
  }
}
BENCHMARK(BM_CustomerListWithTotals)->Unit(benchmark::kMillisecond);

// The same in one read snapshot, as the customer list reads it: one snapshot instead of one per statement.
void BM_CustomerListWithTotalsInOneSnapshot(benchmark::State& state) {
  seeded_customer_ids();
  for (auto _ : state) {
    database::snapshot([](database::Connection&) {
      double due = 0.0;
      for (const CustomerRow& row : customers::list_customers()) due += invoices::totals_for_customer(row.id).due;
      benchmark::DoNotOptimize(due);
    });
  }
}
BENCHMARK(BM_CustomerListWithTotalsInOneSnapshot)->Unit(benchmark::kMillisecond);

void BM_StatsOverview(benchmark::State& state) {
  seeded_customer_ids();
  for (auto _ : state) benchmark::DoNotOptimize(stats::overview());
}
BENCHMARK(BM_StatsOverview)->Unit(benchmark::kMillisecond);

void BM_CreateInvoiceWithAdvancePayment(benchmark::State& state) {
  const auto& ids = seeded_customer_ids();
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(invoices::create_invoice({.customer_id = ids[n % CUSTOMERS],
                                                       .invoice_no = "BENCH-" + std::to_string(n),
                                                       .date = "2025-03-10",
                                                       .items = three_lines(n),
                                                       .paid_now = 500}));
    ++n;
  }
}
BENCHMARK(BM_CreateInvoiceWithAdvancePayment)->Unit(benchmark::kMillisecond);

void BM_InvoicesListForCustomer(benchmark::State& state) {
  const auto& ids = seeded_customer_ids();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(invoices::list_for_customer(ids[(n++ * 7919) % CUSTOMERS]));
}
BENCHMARK(BM_InvoicesListForCustomer)->Unit(benchmark::kMicrosecond);

void BM_PaymentsListForCustomer(benchmark::State& state) {
  const auto& ids = seeded_customer_ids();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(payments::list_for_customer(ids[(n++ * 7919) % CUSTOMERS]));
}
BENCHMARK(BM_PaymentsListForCustomer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
