// The customer list over a shop-sized database (10,000 customers, 50,000 invoices). Needs an X
// display (Xvfb).
//
// BM_ListWithTotals: the list and every customer's totals read (one query, one snapshot).
// BM_ListShown: that read plus the tree emptied, filled and drawn, as a reload does.
// BM_SearchKeystroke: one key release in the search box whose text matches nearly every
// customer, up to the redrawn list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/customers/customers_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {

constexpr int CUSTOMERS = 10'000;
constexpr int INVOICES = 50'000;

class SeededDatabase {
 public:
  SeededDatabase() : env_("PALVANE_DATA_DIR", dir_.path().c_str()) {
    database::close_connection();
    database::transaction([](database::Connection&) {
      std::vector<std::string> ids;
      for (int c = 0; c < CUSTOMERS; ++c) {
        char code[16];
        std::snprintf(code, sizeof code, "CUS-%05d", c + 1);
        ids.push_back(customers::create_customer(code, "Customer " + std::to_string(c), "0171" + std::to_string(c)));
      }
      for (int i = 0; i < INVOICES; ++i) {
        invoices::create_invoice({.customer_id = ids[static_cast<std::size_t>(i % CUSTOMERS)],
                                  .invoice_no = "INV-" + std::to_string(i + 1),
                                  .date = "2024-05-01",
                                  .items = {{"Customs clearing", 1000.0 + i % 97}, {"Transport", 250.5}},
                                  .paid_now = i % 3 == 0 ? 0.0 : 300.0});
      }
    });
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

void seed() { static const SeededDatabase seeded; }

// One window with the customer list, shown as in the program.
struct ShownScreen {
  ShownScreen() {
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720"});
    screen = std::make_unique<CustomersScreen>(main);
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
  }

  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
  std::unique_ptr<CustomersScreen> screen;
};

void BM_ListWithTotals(benchmark::State& state) {
  seed();
  for (auto _ : state) {
    const auto rows = customers::list_with_totals();
    if (rows.size() != CUSTOMERS) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ListWithTotals)->Unit(benchmark::kMillisecond);

void BM_ListShown(benchmark::State& state) {
  seed();
  ShownScreen shown;
  for (auto _ : state) {
    shown.screen->refresh_list();
    shown.interp.call({"update", "idletasks"});
  }
  if (shown.screen->tree().items().size() != CUSTOMERS) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_ListShown)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
  seed();
  ShownScreen shown;
  const tk::Widget& entry = shown.screen->search_entry();
  shown.interp.call({"focus", "-force", entry.path()});
  shown.interp.update();
  // A generated key goes to the focus window: make sure it reaches the search box.
  shown.screen->search_var().set("no such customer");
  entry.generate("<KeyRelease>", {{"-keysym", "r"}});
  if (!shown.screen->tree().items().empty()) state.SkipWithError("the key release did not reach the search box");
  // Typing on and back: both texts match every customer's name, so every key refills the whole list.
  const char* texts[] = {"Custo", "Cust"};
  std::size_t typed = 0;
  for (auto _ : state) {
    shown.screen->search_var().set(texts[typed++ % 2]);
    entry.generate("<KeyRelease>", {{"-keysym", "o"}});
    shown.interp.call({"update", "idletasks"});
  }
  if (shown.screen->tree().items().size() < CUSTOMERS * 9 / 10) state.SkipWithError("the search matched too few");
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
