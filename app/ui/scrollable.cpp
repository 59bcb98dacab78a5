#include "app/ui/scrollable.h"

#include <cmath>
#include <string>

namespace ostrac {
namespace {

// The wheel bindings of the whole application; X11 reports the wheel as buttons 4 and 5.
constexpr const char* WHEEL_EVENTS[] = {"<MouseWheel>", "<Button-4>", "<Button-5>"};

// Whether the widget under the pointer handles this wheel event itself (a list, text box,
// canvas or other widget with its own or its class's wheel binding): then only it scrolls.
bool handles_wheel_itself(tk::Interpreter& interp, const std::string& widget, const std::string& area_canvas,
                          const char* event) {
  if (widget.empty() || widget == area_canvas) return false;
  try {
    if (!interp.call({"winfo", "exists", widget}).as_bool()) return false;
    if (!interp.call({"bind", widget, event}).str().empty()) return true;
    return !interp.call({"bind", interp.call({"winfo", "class", widget}).str(), event}).str().empty();
  } catch (const tk::TclError&) {
    return false;  // not a widget path (a menu clone, a peer)
  }
}

}  // namespace

int ScrollableFrame::wheel_units(int delta) { return static_cast<int>(std::trunc(-(delta / 120.0))); }

ScrollableFrame::ScrollableFrame(const tk::Widget& parent, const tk::Options& content_options)
    : container_(tk::frame(parent)) {
  tk::Interpreter& interp = parent.interp();
  const tk::Widget& container = container_.get();

  canvas_ = tk::Canvas::create(container, {{"-highlightthickness", 0}, {"-background", "white"}});
  const tk::Widget bar = tk::scrollbar(container, {{"-orient", "vertical"}});
  const tk::Canvas canvas = canvas_;
  bar.set_callback("-command", [canvas](tk::Call& call) {
    // Passes the scrollbar's "moveto f" or "scroll n units|pages" on to the canvas.
    std::vector<tk::Word> words{canvas.path(), "yview"};
    for (std::size_t i = 0; i < call.size(); ++i) words.emplace_back(call.arg(i));
    canvas.interp().call(std::span<const tk::Word>(words));
  });
  canvas_.set_callback("-yscrollcommand", [bar](tk::Call& call) {
    bar.call({"set", call.arg(0), call.arg(1)});
  });
  canvas_.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  bar.pack({{"-side", "right"}, {"-fill", "y"}});

  content_ = tk::create(canvas_, "ttk::frame", content_options, "content");
  const std::int64_t window_id = canvas_.create_window(0, 0, content_, {{"-anchor", "nw"}});

  content_.bind("<Configure>", [canvas] { canvas.configure({{"-scrollregion", canvas.call({"bbox", "all"})}}); });
  canvas_.bind(
      "<Configure>",
      [canvas, window_id](tk::Call& call) { canvas.itemconfigure(window_id, {{"-width", call.integer(0)}}); },
      {"%w"});

  // A pick-list never changes with the wheel (a turn would pick an entry, even the one that opens
  // a prompt): with its class's wheel bindings gone, the wheel scrolls the area it stands in.
  for (const char* event : WHEEL_EVENTS) interp.call({"bind", "TCombobox", event, ""});

  // The wheel commands live as long as the canvas; entering the canvas points the
  // application-wide wheel bindings at them, leaving clears those bindings.
  const auto scroll_by_delta = [canvas](const std::string& under_pointer, const char* event, int delta) {
    if (handles_wheel_itself(canvas.interp(), under_pointer, canvas.path(), event)) return;
    const int units = wheel_units(delta);
    if (units != 0) canvas.yview_scroll(units);
  };
  const std::string owner = canvas_.path();
  const std::string wheel_scripts[] = {
      interp.command(owner,
                     [scroll_by_delta](tk::Call& call) {
                       scroll_by_delta(call.str(0), WHEEL_EVENTS[0], static_cast<int>(call.integer(1)));
                     }) +
          " %W %D",
      interp.command(owner, [scroll_by_delta](tk::Call& call) { scroll_by_delta(call.str(0), WHEEL_EVENTS[1], 120); }) +
          " %W",
      interp.command(owner,
                     [scroll_by_delta](tk::Call& call) { scroll_by_delta(call.str(0), WHEEL_EVENTS[2], -120); }) +
          " %W",
  };
  canvas_.bind("<Enter>", [&interp, wheel_scripts] {
    for (std::size_t i = 0; i < std::size(WHEEL_EVENTS); ++i) {
      interp.call({"bind", "all", WHEEL_EVENTS[i], wheel_scripts[i]});
    }
  });
  canvas_.bind("<Leave>", [&interp] {
    for (const char* event : WHEEL_EVENTS) interp.call({"bind", "all", event, ""});
  });
  // A container destroyed while it holds the wheel must not leave bindings to its dead commands.
  interp.on_destroy(owner, [&interp, wheel_scripts] {
    for (std::size_t i = 0; i < std::size(WHEEL_EVENTS); ++i) {
      if (interp.call({"bind", "all", WHEEL_EVENTS[i]}).str() == wheel_scripts[i]) {
        interp.call({"bind", "all", WHEEL_EVENTS[i], ""});
      }
    }
  });
}

}  // namespace ostrac
