// Shaped Bengali on screen against Latin. Needs an X display (Xvfb).
//
// BM_CustomerListShown: 10,000 customers put into a list styled as the program's and shown
// (first draw included); Bengali names should cost within 1.3x of Latin ones.
// BM_EntryKeystroke: an entry holding 200 characters; each iteration is two keystrokes (a letter
// typed at a new place, then BackSpace), each redrawn and synced with the X server. Every typed
// string is new, so shaping is not served from the cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"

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

tk::Interpreter& interpreter() {
  static tk::Interpreter interp;
  static bool styled = false;
  if (!styled) {
    tk::Widget main = tk::root(interp);
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "1000x800+0+0"});
    styled = true;
  }
  return interp;
}

void BM_CustomerListShown(benchmark::State& state, const std::vector<std::string>* parts) {
  tk::Interpreter& interp = interpreter();
  std::vector<std::string> names;
  for (int i = 0; i < CUSTOMERS; ++i) names.push_back(name_of(*parts, i));
  for (auto _ : state) {
    interp.call({"ttk::treeview", ".list", "-columns", tk::Word::list({"code", "name", "phone", "balance"}), "-show",
                 "headings"});
    for (const char* column : {"code", "name", "phone", "balance"}) interp.call({".list", "heading", column, "-text", column});
    for (int i = 0; i < CUSTOMERS; ++i) {
      interp.call({".list", "insert", "", "end", "-values",
                   tk::Word::list({"CUS-" + std::to_string(10000 + i), names[static_cast<std::size_t>(i)],
                                   "01711" + std::to_string(100000 + i), "12,500.00"})});
    }
    interp.call({"pack", ".list", "-fill", "both", "-expand", 1});
    interp.update();
    interp.call({"destroy", ".list"});
    interp.update();
  }
}
BENCHMARK_CAPTURE(BM_CustomerListShown, latin, &LATIN_PARTS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustomerListShown, bengali, &BENGALI_PARTS)->Unit(benchmark::kMillisecond);

void BM_EntryKeystroke(benchmark::State& state, const std::vector<std::string>* parts) {
  tk::Interpreter& interp = interpreter();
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
