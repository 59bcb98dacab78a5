/*
 * Helpers for UI tests that drive Tk directly. pump_until and pump_for run the Tcl event loop
 * without blocking until a predicate holds or a time passes. The class and text helpers walk a
 * widget tree with Tk queries. double_click feeds synthetic mouse events to one widget.
 */
#include "tests/ui/ui_test_support.h"

#include <tcl.h>

#include <thread>

namespace ostrac::testing {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // With TCL_DONT_WAIT the call returns 0 when nothing is pending; the short sleep then keeps
    // the wait from spinning a core until the deadline.
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  // The extra second on the timeout lets the predicate's own deadline end the loop before
  // pump_until gives up.
  pump_until([&] { return std::chrono::steady_clock::now() > deadline; }, duration + std::chrono::seconds(1));
}

std::string class_of(const tk::Widget& widget) {
  return widget.interp().call({"winfo", "class", widget.path()}).str();
}

std::vector<tk::Widget> descendants_of_class(const tk::Widget& top, const std::string& tk_class) {
  std::vector<tk::Widget> found;
  for (const tk::Widget& child : top.children()) {
    if (class_of(child) == tk_class) found.push_back(child);
    // Recursing after the child's own check gives depth-first pre-order, so a parent comes before
    // everything below it.
    for (tk::Widget& below : descendants_of_class(child, tk_class)) found.push_back(std::move(below));
  }
  return found;
}

std::vector<std::string> texts_of_class(const tk::Widget& top, const std::string& tk_class) {
  std::vector<std::string> texts;
  for (const tk::Widget& widget : descendants_of_class(top, tk_class)) texts.push_back(widget.cget("-text").str());
  return texts;
}

void double_click(const tk::Widget& widget, int x, int y) {
  // Event times of our own, far apart from one call to the next.
  static long clock = 100000;
  // Moving 10000 ms per call keeps one call's clicks from pairing with the last call's clicks; the
  // 50 ms gap inside a call is what lets Tk pair them.
  clock += 10000;
  for (long t : {clock, clock + 50}) {
    widget.generate("<ButtonPress-1>", {{"-x", x}, {"-y", y}, {"-button", 1}, {"-time", t}});
    widget.generate("<ButtonRelease-1>", {{"-x", x}, {"-y", y}, {"-button", 1}, {"-time", t + 10}});
  }
  // Runs whatever the bindings scheduled, such as idle callbacks, before the caller checks the
  // outcome.
  widget.interp().update();
}

}  // namespace ostrac::testing
