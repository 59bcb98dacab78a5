// Start-up to the first idle moment of the event loop, over a shop-sized database (10,000
// customers, 50,000 invoices). Needs an X display (Xvfb).
//
// BM_ProcessStartToFirstIdle runs the real program, which closes itself once first idle
// (PALVANE_EXIT_AFTER_FIRST_IDLE=1): process start, libraries, Tcl/Tk and font set-up, the
// database's first use, the window with its tabs and the dashboard's figures, and the exit.
// BM_WindowStartToFirstIdle does the in-process part of that: a fresh interpreter, the first use
// of the database and the window, up to the first idle moment.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/app_window.h"
#include "bench/bench_support.h"

namespace ostrac {
namespace {

constexpr int CUSTOMERS = 10'000;
constexpr int INVOICES = 50'000;

const bench::SeededDataDir& seeded_database() {
  static const bench::SeededDataDir seeded([] {
    std::vector<std::string> ids;
    for (int c = 0; c < CUSTOMERS; ++c) {
      char code[16];
      std::snprintf(code, sizeof code, "CUS-%05d", c + 1);
      ids.push_back(customers::create_customer(code, "Customer " + std::to_string(c)));
    }
    for (int i = 0; i < INVOICES; ++i) {
      invoices::create_invoice({.customer_id = ids[static_cast<std::size_t>(i % CUSTOMERS)],
                                .invoice_no = "INV-" + std::to_string(i + 1),
                                .date = "2024-05-01",
                                .items = {{"Customs clearing", 1000.0 + i % 97}, {"Transport", 250.5}},
                                .paid_now = 300});
    }
    for (int e = 0; e < 2'000; ++e) expenses::create_expense("2024-05-02", "Office Rent", 120.25);
    database::set_config("shop_name", "Rahim Customs & Freight");
  });
  return seeded;
}

void BM_WindowStartToFirstIdle(benchmark::State& state) {
  seeded_database();
  for (auto _ : state) {
    database::close_connection();  // the first use opens and prepares it, as at start-up
    auto window = std::make_unique<AppWindow>();
    bench::until_idle();

    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowStartToFirstIdle)->Unit(benchmark::kMillisecond)->Iterations(20);

extern "C" char** environ;

void BM_ProcessStartToFirstIdle(benchmark::State& state) {
  const bench::SeededDataDir& seeded = seeded_database();
  const std::string program = (config::executable_dir() / "palvane-ostrac").string();
  std::vector<std::string> env_text{"PALVANE_EXIT_AFTER_FIRST_IDLE=1", "PALVANE_DATA_DIR=" + seeded.path().string()};
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (!entry.starts_with("PALVANE_")) env_text.push_back(entry);
  }
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};

  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
      state.SkipWithError("cannot start the program");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not exit cleanly");
      break;
    }
  }
}
BENCHMARK(BM_ProcessStartToFirstIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
