// One key release in the search box of the "Daily Expenses" and "Services" tabs, with the list
// rebuilt and drawn, over 50,000 expenses and 2,000 services. Needs an X display (Xvfb).
//
// Each iteration types one more letter of a search text or takes one away, so that every key
// release runs a fresh query and refills the list.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/expense_categories.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/services.h"
#include "app/ui/expenses/expenses_screen.h"
#include "app/ui/services/services_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {

constexpr int EXPENSES = 50'000;
constexpr int SERVICES = 2'000;

constexpr std::array<const char*, 8> NOTE_WORDS = {"diesel", "tea",   "courier", "printer paper",
                                                   "rent",   "guard", "repair",  "port fee"};
constexpr std::array<const char*, 6> SERVICE_WORDS = {"Customs clearance", "Transport", "Freight",
                                                      "Documentation",     "Port charge", "Warehouse"};

class Shop {
 public:
  Shop() : env_("PALVANE_DATA_DIR", dir_.path().c_str()) {
    database::close_connection();
    const std::vector<std::string> categories = expense_categories::list_active();
    database::transaction([&](database::Connection&) {
      for (int i = 0; i < EXPENSES; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", 15 + i / 6000, 1 + i / 500 % 12, 1 + i % 28);
        const std::size_t k = static_cast<std::size_t>(i);
        expenses::create_expense(date, categories[k % categories.size()], 100.0 + i % 977,
                                 std::string(NOTE_WORDS[k % NOTE_WORDS.size()]) + " " + std::to_string(i));
      }
      for (int i = 0; i < SERVICES; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        services::create_service(std::string(SERVICE_WORDS[k % SERVICE_WORDS.size()]) + " " + std::to_string(i),
                                 i % 3 == 0 ? std::nullopt : std::optional<double>(500.0 + i));
      }
    });
  }
  ~Shop() { database::close_connection(); }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv env_;
};

const Shop& shop() {
  static const Shop seeded;
  return seeded;
}

// A window showing one screen, as the notebook page would.
template <class Screen>
struct Window {
  Window() {
    styles::apply_theme(tk::root(interp));
    interp.call({"wm", "geometry", ".", "1150x720"});
    screen = std::make_unique<Screen>(tk::root(interp));
    screen->widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
    // Key events go to the focus window.
    screen->search_entry().focus();
  }

  // Types the last letter of `text` (or deletes one) and lets the list redraw.
  void key_release(const std::string& text) {
    screen->search_var().set(text);
    screen->search_entry().generate("<KeyRelease>", {{"-keysym", "a"}});
    interp.update();
  }

  tk::Interpreter interp;
  std::unique_ptr<Screen> screen;
};

// The two texts one keystroke apart; the list is rebuilt for each.
template <class Screen>
void run(benchmark::State& state, const std::string& shorter, const std::string& longer) {
  shop();
  Window<Screen> window;
  bool typed = false;
  for (auto _ : state) {
    window.key_release(typed ? shorter : longer);
    typed = !typed;
  }
  window.key_release(longer);
  state.counters["rows"] = static_cast<double>(window.screen->tree().items().size());
}

// The newest 500 of all rows, the fullest list a keystroke can bring.
void BM_ExpensesKeystrokeAllRows(benchmark::State& state) { run<ExpensesScreen>(state, "", "2"); }
// A word in many notes: the newest 500 matching rows.
void BM_ExpensesKeystrokeCommonWord(benchmark::State& state) { run<ExpensesScreen>(state, "courie", "courier"); }
// A text almost nothing holds: every row is read to find the few.
void BM_ExpensesKeystrokeRareText(benchmark::State& state) { run<ExpensesScreen>(state, "diesel 4999", "diesel 49992"); }
void BM_ExpensesKeystrokeNoMatch(benchmark::State& state) { run<ExpensesScreen>(state, "zz", "zzz"); }

// Every service listed: no row limit.
void BM_ServicesKeystrokeAllRows(benchmark::State& state) { run<ServicesScreen>(state, "", " "); }
void BM_ServicesKeystrokeOneWord(benchmark::State& state) { run<ServicesScreen>(state, "Freigh", "Freight"); }
void BM_ServicesKeystrokeRareText(benchmark::State& state) { run<ServicesScreen>(state, "Port charge 19", "Port charge 199"); }

BENCHMARK(BM_ExpensesKeystrokeAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpensesKeystrokeCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpensesKeystrokeRareText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpensesKeystrokeNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServicesKeystrokeAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServicesKeystrokeOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServicesKeystrokeRareText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
