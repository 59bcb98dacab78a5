#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/tk/widget.h"

namespace ostrac::testing {

// Runs the event loop until `done` holds or the time is up; returns whether it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the event loop for a while, handling whatever arrives.
void pump_for(std::chrono::milliseconds duration);

// Every widget below `top` (depth first, in creation order) whose Tk class is `tk_class`.
std::vector<tk::Widget> descendants_of_class(const tk::Widget& top, const std::string& tk_class);
// The Tk class of a widget ("TButton", "TLabel", ...).
std::string class_of(const tk::Widget& widget);
// The texts of a widget's descendants of one class, in creation order.
std::vector<std::string> texts_of_class(const tk::Widget& top, const std::string& tk_class);

// Two clicks of the first mouse button at (x, y) of the widget, close enough in time for Tk to
// see a double click, as a user's hand makes them (each press is seen by the single-click
// bindings too).
void double_click(const tk::Widget& widget, int x, int y);

}  // namespace ostrac::testing
