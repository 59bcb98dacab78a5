// Shaped Bengali on screen against Latin. Needs an X display (Xvfb).
//
// BM_CustomerListShown: the Customer Files list over 10,000 customers, refilled from the
// database and drawn, as a reload does; Bengali names should cost within 1.3x of Latin ones.
// BM_EntryKeystroke: an entry holding 200 characters; each iteration is two keystrokes (a letter
// typed at a new place, then BackSpace), each redrawn and synced with the X server. Every typed
// string is new, so shaping is not served from the cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/ui/customers/customers_screen.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {

constexpr int CUSTOMERS = 10'000;

const std::vector<std::string> BENGALI_PARTS = {"মেসার্স", "রহমান", "ট্রেডার্স", "ক্ষিতীশ", "স্ত্রী", "আব্দুল",
                                                "করিম", "এন্টারপ্রাইজ", "শিপিং", "লজিস্টিক্স"};
const std::vector<std::string> LATIN_PARTS = {"Messrs", "Rahman", "Traders", "Kshitish", "Stree", "Abdul",
                                              "Karim", "Enterprise", "Shipping", "Logistics"};

std::string name_of(const std::vector<std::string>& parts, int i) {
  return parts[static_cast<std::size_t>(i % 10)] + " " + parts[static_cast<std::size_t>((i / 10) % 10)] + " " +
         parts[static_cast<std::size_t>((i / 100) % 10)] + " " + std::to_string(i);
}

// A database of 10,000 customers named from `parts`, in a data folder of its own.
class NamedCustomers {
 public:
  explicit NamedCustomers(const std::vector<std::string>& parts) {
    testing::ScopedEnv env("PALVANE_DATA_DIR", dir_.path().c_str());
    database::close_connection();
    database::transaction([&](database::Connection&) {
      for (int c = 0; c < CUSTOMERS; ++c) {
        char code[16];
        std::snprintf(code, sizeof code, "CUS-%05d", c + 1);
        customers::create_customer(code, name_of(parts, c), "0171" + std::to_string(c));
      }
    });
    database::close_connection();
  }
  const char* path() const { return dir_.path().c_str(); }

 private:
  testing::TempDir dir_;
};

void BM_CustomerListShown(benchmark::State& state, const std::vector<std::string>* parts) {
  static const NamedCustomers latin(LATIN_PARTS), bengali(BENGALI_PARTS);
  testing::ScopedEnv env("PALVANE_DATA_DIR", (parts == &LATIN_PARTS ? latin : bengali).path());
  database::close_connection();
  {
    tk::Interpreter interp;
    tk::Widget main = tk::root(interp);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1150x720+0+0"});
    CustomersScreen screen(main);
    screen.widget().pack({{"-fill", "both"}, {"-expand", 1}});
    interp.update();
    for (auto _ : state) {
      screen.refresh_list();
      interp.update();
    }
    if (screen.tree().items().size() != CUSTOMERS) state.SkipWithError("wrong row count");
  }
  database::close_connection();
}
BENCHMARK_CAPTURE(BM_CustomerListShown, latin, &LATIN_PARTS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomerListShown, bengali, &BENGALI_PARTS)->Unit(benchmark::kMillisecond);

void BM_EntryKeystroke(benchmark::State& state, const std::vector<std::string>* parts) {
  tk::Interpreter interp;
  styles::apply_theme(tk::root(interp));
  std::string text;
  for (int i = 0; interp.call({"string", "length", text}).as_int() < 200; ++i) text += name_of(*parts, i) + " ";
  text = interp.call({"string", "range", text, 0, 199}).str();
  interp.call({"ttk::entry", ".e", "-width", 80});
  interp.call({".e", "insert", 0, text});
  interp.call({"pack", ".e"});
  interp.call({"focus", "-force", ".e"});
  interp.update();
  const std::vector<std::string> letters = {"ক", "খ", "গ", "ঘ", "চ", "ছ", "জ", "ট", "ড", "ত", "দ", "ন", "প", "ব", "ম", "র", "ল", "স", "হ"};
  int n = 0;
  for (auto _ : state) {
    interp.call({".e", "icursor", (n * 7) % 200});
    interp.call({"ttk::entry::Insert", ".e", letters[static_cast<std::size_t>(n % letters.size())]});
    interp.update();
    interp.call({"event", "generate", ".e", "<KeyPress-BackSpace>"});
    interp.update();
    ++n;
  }
  state.SetItemsProcessed(2 * state.iterations());
  interp.call({"destroy", ".e"});
}
BENCHMARK_CAPTURE(BM_EntryKeystroke, latin, &LATIN_PARTS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EntryKeystroke, bengali, &BENGALI_PARTS)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostrac

BENCHMARK_MAIN();
