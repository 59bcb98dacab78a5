// Push of 10,000 changed rows and pull of 10,000 rows into an empty database, against the
// substitute backend on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/api/sync.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/utils/ids.h"
#include "tests/support/temp_data_dir.h"
#include "tests/sync/books.h"
#include "tests/sync/substitute_backend.h"

namespace {

namespace sync = ostrac::sync;
namespace database = ostrac::database;
namespace testing = ostrac::testing;
namespace customers = ostrac::customers;
namespace invoices = ostrac::invoices;
namespace expenses = ostrac::expenses;
namespace ids = ostrac::ids;
using ostrac::testing::SubstituteBackend;

constexpr int ROWS_PER_KIND = 2500;  // customers, invoices, payments, expenses: 10,000 rows

// A fresh data folder whose settings point at the backend.
class DataFolder {
 public:
  // `dir_` is built before `env_`, which reads its path. The destructor body closes the connection
  // first; then `env_` and after it `dir_` are destroyed.
  explicit DataFolder(const SubstituteBackend& backend)
      : dir_(std::make_unique<testing::TempDir>()),
        env_(std::make_unique<testing::ScopedEnv>("PALVANE_DATA_DIR", dir_->path().c_str())) {
    // Closes any connection to an earlier folder, so the settings below are written into this
    // folder's database.
    database::close_connection();
    database::set_config("api_base_url", backend.base_url());
    database::set_config("api_token", SubstituteBackend::TOKEN);
  }
  ~DataFolder() { database::close_connection(); }

 private:
  std::unique_ptr<testing::TempDir> dir_;
  std::unique_ptr<testing::ScopedEnv> env_;
};

// One customer, invoice, advance payment and expense per step, written in one transaction.
void add_local_rows() {
  // Each step writes four rows: a customer, an invoice whose `paid_now` of 500 becomes a payment
  // row, and an expense. The 2,500 steps run in a single transaction.
  database::transaction([](database::Connection&) {
    for (int i = 0; i < ROWS_PER_KIND; ++i) {
      const std::string customer =
          customers::create_customer("CUS-" + std::to_string(i), "Customer " + std::to_string(i),
                                     "0171100" + std::to_string(i), std::nullopt, "Company", "Dhaka");
      invoices::NewInvoice invoice;
      invoice.customer_id = customer;
      invoice.invoice_no = "INV-" + std::to_string(i);
      invoice.date = "2025-03-01";
      invoice.items = {{"Customs clearance", 1200.5}, {"Transport", 300.25}};
      invoice.total_package = "12";
      invoice.gross_weight = "250.5";
      invoice.paid_now = 500;
      invoices::create_invoice(invoice);
      expenses::create_expense("2025-03-02", "Office rent", 8000, "March");
    }
  });
}

// Customers and invoices are flagged by `dirty`, while payments and expenses are flagged by
// `synced = 0`. `local_rev` is raised on every table so that each iteration presents a newer
// revision to push.
void mark_everything_changed() {
  database::transaction([](database::Connection& conn) {
    conn.execute("UPDATE customers SET dirty = 1, local_rev = local_rev + 1");
    conn.execute("UPDATE invoices SET dirty = 1, local_rev = local_rev + 1");
    conn.execute("UPDATE payments SET synced = 0, local_rev = local_rev + 1");
    conn.execute("UPDATE expenses SET synced = 0, local_rev = local_rev + 1");
  });
}

void BM_Push10000ChangedRows(benchmark::State& state) {
  SubstituteBackend backend;
  DataFolder folder(backend);
  add_local_rows();
  for (auto _ : state) {
    // Marking the rows and checking the result are kept out of the timing, so only `sync::push` is
    // measured.
    state.PauseTiming();
    mark_everything_changed();
    state.ResumeTiming();
    const sync::Counts pushed = sync::push();
    state.PauseTiming();
    // Nothing may stay pending, and the expense count must equal the 2,500 that were added.
    if (testing::pending_count() != 0 || pushed.at("ostracExpenses") != ROWS_PER_KIND) {
      state.SkipWithError("the push left rows pending");
    }
    state.ResumeTiming();
  }
  state.counters["rows"] = 4 * ROWS_PER_KIND;
}

void BM_Pull10000RowsIntoAnEmptyDatabase(benchmark::State& state) {
  SubstituteBackend backend;
  // The backend is filled once, before any iteration; each payment points at that step's customer
  // and invoice.
  for (int i = 0; i < ROWS_PER_KIND; ++i) {
    const std::string customer = ids::new_id();
    const std::string invoice = ids::new_id();
    backend.put(SubstituteBackend::CUSTOMERS, testing::wire_customer(customer, "Customer " + std::to_string(i)));
    backend.put(SubstituteBackend::INVOICES, testing::wire_invoice(invoice, customer, 1500.75));
    backend.put(SubstituteBackend::PAYMENTS, testing::wire_payment(ids::new_id(), customer, invoice, 500));
    backend.put(SubstituteBackend::EXPENSES, testing::wire_expense(ids::new_id(), 8000));
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      // A fresh folder gives every iteration an empty database. It is destroyed at the closing
      // brace while timing is still paused.
      DataFolder folder(backend);
      state.ResumeTiming();
      const sync::Counts pulled = sync::pull();
      state.PauseTiming();
      // Checks both the count the pull reports and the rows actually stored.
      if (pulled.at("ostracPayments") != ROWS_PER_KIND ||
          testing::count_of("SELECT COUNT(*) FROM payments") != ROWS_PER_KIND) {
        state.SkipWithError("the pull did not store every row");
      }
    }
    state.ResumeTiming();
  }
  state.counters["rows"] = 4 * ROWS_PER_KIND;
}

// Each repetition is a single push of all 10,000 rows, timed by the wall clock and repeated 7
// times.
BENCHMARK(BM_Push10000ChangedRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_Pull10000RowsIntoAnEmptyDatabase)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);

}  // namespace

BENCHMARK_MAIN();
