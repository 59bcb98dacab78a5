/*
 * Turns widget operations into Tk commands sent through Interpreter::call as separate words, so no
 * value is parsed as script. Widget commands start with the path, then the given words, then each
 * option name and value; pack, grid, winfo and event commands put the path after their own words.
 * Factories ask the interpreter for a fresh child path, run the class command on it and wrap the
 * path in a typed handle. Variable and OwnedWidget bind a Tcl variable or a widget tree to a C++
 * lifetime.
 */
#include "app/ui/tk/widget.h"

#include <cstdint>
#include <stdexcept>

namespace ostrac::tk {

Obj Widget::call(std::initializer_list<Word> words) const { return call(words, {}); }

// For .t with words "column", "c1" and option -width 80 this sends .t column c1 -width 80; the
// reserve counts the path, the words and two words per option.
Obj Widget::call(std::initializer_list<Word> words, const Options& options) const {
  std::vector<Word> all;
  all.reserve(1 + words.size() + 2 * options.size());
  all.emplace_back(path_);
  all.insert(all.end(), words.begin(), words.end());
  for (const Option& option : options) {
    all.emplace_back(option.name);
    all.push_back(option.value);
  }
  return interp_->call(std::span<const Word>(all));
}

void Widget::configure(const Options& options) const { call({"configure"}, options); }

Obj Widget::cget(std::string_view option) const { return call({"cget", option}); }

void Widget::set_callback(std::string_view option, Callback callback) const {
  // The callback becomes a Tcl command owned by this widget's path, and whatever command returns
  // is used as the option's value.
  configure({{option, interp_->command(path_, std::move(callback))}});
}

void Widget::set_enabled(bool enabled) const { configure({{"-state", enabled ? "normal" : "disabled"}}); }

void Widget::pack(const Options& options) const { interp_->call({"pack", path_}, options); }

void Widget::pack_forget() const { interp_->call({"pack", "forget", path_}); }

void Widget::grid(const Options& options) const { interp_->call({"grid", path_}, options); }

void Widget::grid_forget() const { interp_->call({"grid", "forget", path_}); }

void Widget::grid_columnconfigure(int index, const Options& options) const {
  interp_->call({"grid", "columnconfigure", path_, index}, options);
}

void Widget::grid_rowconfigure(int index, const Options& options) const {
  interp_->call({"grid", "rowconfigure", path_, index}, options);
}

void Widget::bind(std::string_view sequence, Callback callback, std::initializer_list<std::string_view> fields) const {
  // This widget's path is both the binding target and the owner of the callback's command.
  interp_->bind(path_, path_, sequence, std::move(callback), fields);
}

void Widget::generate(std::string_view event, const Options& options) const {
  interp_->call({"event", "generate", path_, event}, options);
}

bool Widget::exists() const {
  // A default handle, or one whose main window is gone, answers false without issuing winfo
  // exists; OwnedWidget's destructor relies on this check.
  return interp_ != nullptr && interp_->main_window_exists() &&
         interp_->call({"winfo", "exists", path_}).as_bool(interp_->raw());
}

bool Widget::is_mapped() const { return interp_->call({"winfo", "ismapped", path_}).as_bool(interp_->raw()); }

int Widget::winfo_int(std::string_view what) const {
  return static_cast<int>(interp_->call({"winfo", what, path_}).as_int(interp_->raw()));
}

int Widget::width() const { return winfo_int("width"); }

int Widget::height() const { return winfo_int("height"); }

std::string Widget::manager() const { return interp_->call({"winfo", "manager", path_}).str(); }

std::vector<Widget> Widget::children() const {
  std::vector<Widget> result;
  // winfo children returns full paths such as .f.b, so each is wrapped as it stands, on this
  // handle's interpreter.
  for (std::string& child : interp_->call({"winfo", "children", path_}).strings(interp_->raw())) {
    result.emplace_back(*interp_, std::move(child));
  }
  return result;
}

void Widget::focus() const { interp_->call({"focus", path_}); }

void Widget::destroy() const { interp_->call({"destroy", path_}); }

void Widget::destroy_children() const {
  // The child list is read once up front; destroying a child takes its descendants too, and this
  // widget itself stays.
  for (const Widget& child : children()) child.destroy();
}

// The path is chosen before the widget exists, from the parent's path and the stem, and then the
// class command creates it as kind <path> -option value ....
Widget create(const Widget& parent, std::string_view kind, const Options& options, std::string_view stem) {
  Interpreter& interp = parent.interp();
  Widget widget(interp, interp.child_path(parent.path(), stem));
  interp.call({kind, widget.path()}, options);
  return widget;
}

Widget root(Interpreter& interp) { return Widget(interp, "."); }

Widget frame(const Widget& parent, const Options& options) { return create(parent, "ttk::frame", options, "f"); }

Widget plain_frame(const Widget& parent, const Options& options) { return create(parent, "frame", options, "f"); }

Widget label(const Widget& parent, const Options& options) { return create(parent, "ttk::label", options, "l"); }

namespace {

// An empty function leaves -command unset, so the default empty on_press registers no Tcl command.
Widget with_command(Widget widget, std::function<void()> fn) {
  if (fn) widget.set_callback("-command", std::move(fn));
  return widget;
}

}  // namespace

Widget button(const Widget& parent, const Options& options, std::function<void()> on_press) {
  return with_command(create(parent, "ttk::button", options, "b"), std::move(on_press));
}

Widget checkbutton(const Widget& parent, const Options& options, std::function<void()> on_toggle) {
  return with_command(create(parent, "ttk::checkbutton", options, "c"), std::move(on_toggle));
}

Widget radiobutton(const Widget& parent, const Options& options, std::function<void()> on_select) {
  return with_command(create(parent, "ttk::radiobutton", options, "r"), std::move(on_select));
}

Widget progressbar(const Widget& parent, const Options& options) {
  return create(parent, "ttk::progressbar", options, "p");
}

Widget scrollbar(const Widget& parent, const Options& options) {
  return create(parent, "ttk::scrollbar", options, "s");
}

Widget toplevel(const Widget& parent, const Options& options) { return create(parent, "toplevel", options, "t"); }

Widget scale(const Widget& parent, const Options& options, std::function<void(double)> on_change) {
  Widget widget = create(parent, "ttk::scale", options, "s");
  if (on_change) {
    // ttk::scale appends the new value to its command.
    widget.set_callback("-command", [fn = std::move(on_change)](Call& call) { fn(call.real(0)); });
  }
  return widget;
}

Entry Entry::create(const Widget& parent, const Options& options) {
  Widget w = tk::create(parent, "ttk::entry", options, "e");
  // The typed handle is rebuilt from the plain one's interpreter and path; the typed factories
  // below differ only in class and stem.
  return Entry(w.interp(), w.path());
}

std::string Entry::text() const { return call({"get"}).str(); }

void Entry::set_text(std::string_view text) const {
  // Entry index 0 is the first character and end follows the last, so the whole text is replaced.
  call({"delete", 0, "end"});
  call({"insert", 0, text});
}

Combobox Combobox::create(const Widget& parent, const Options& options) {
  Widget w = tk::create(parent, "ttk::combobox", options, "cb");
  return Combobox(w.interp(), w.path());
}

void Combobox::set_values(const std::vector<std::string>& values) const { configure({{"-values", Word(values)}}); }

std::vector<std::string> Combobox::values() const { return cget("-values").strings(interp().raw()); }

std::string Combobox::text() const { return call({"get"}).str(); }

void Combobox::set_text(std::string_view text) const { call({"set", text}); }

void Combobox::select_index(int index) const { call({"current", index}); }

int Combobox::selected_index() const { return static_cast<int>(call({"current"}).as_int(interp().raw())); }

Text Text::create(const Widget& parent, const Options& options) {
  Widget w = tk::create(parent, "text", options, "t");
  return Text(w.interp(), w.path());
}

// end-1c stops one character short of end, dropping the newline Tk keeps after the last line.
std::string Text::text() const { return call({"get", "1.0", "end-1c"}).str(); }

void Text::set_text(std::string_view text) const {
  // Text indices are line.char with lines counted from 1, so 1.0 is the very start.
  call({"delete", "1.0", "end"});
  call({"insert", "1.0", text});
}

Treeview Treeview::create(const Widget& parent, const std::vector<std::string>& columns, const Options& options) {
  // -columns goes first, so a -columns in options, processed later, overrides it.
  Options all{{"-columns", Word(columns)}};
  all.insert(all.end(), options.begin(), options.end());
  Widget w = tk::create(parent, "ttk::treeview", all, "tv");
  return Treeview(w.interp(), w.path());
}

void Treeview::heading(std::string_view column, const Options& options) const { call({"heading", column}, options); }

void Treeview::column(std::string_view column, const Options& options) const { call({"column", column}, options); }

Obj Treeview::column_option(std::string_view column, std::string_view option) const {
  return call({"column", column, option});
}

Obj Treeview::heading_option(std::string_view column, std::string_view option) const {
  return call({"heading", column, option});
}

void Treeview::tag_configure(std::string_view tag, const Options& options) const {
  call({"tag", "configure", tag}, options);
}

std::string Treeview::insert(const std::vector<std::string>& values, const std::vector<std::string>& tags) const {
  // The empty parent names the tree's root and end appends there; Tk's result is the new item's
  // id.
  return call({"insert", "", "end"}, {{"-values", Word(values)}, {"-tags", Word(tags)}}).str();
}

std::vector<std::string> Treeview::insert_rows(std::span<const Obj> values, std::span<const Obj> tags) const {
  // Rows pair by index; with both spans empty no command runs and an empty list is returned.
  if (values.size() != tags.size()) throw std::invalid_argument("insert_rows: one tag list per row");
  // Slots 5 and 7 hold the per-row -values and -tags words and only they are replaced, so row i
  // sends <path> insert "" end -values values[i] -tags tags[i].
  std::vector<Word> words{path(), "insert", "", "end", "-values", "", "-tags", ""};
  std::vector<std::string> items;
  items.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    words[5] = Word(values[i]);
    words[7] = Word(tags[i]);
    items.push_back(interp().call(std::span<const Word>(words)).str());
  }
  return items;
}

void Treeview::clear() const {
  const Obj children = call({"children", ""});
  int count = 0;
  // Reading the length also checks that the result is a list, and an empty tree sends no delete;
  // on error the message comes from the interpreter result.
  if (Tcl_ListObjLength(interp().raw(), children.get(), &count) != TCL_OK) throw TclError(Tcl_GetStringResult(interp().raw()));
  // All ids go as one list word, which Tk's delete takes as its item list; descendants go with
  // their parents.
  if (count > 0) call({"delete", children});
}

std::vector<std::string> Treeview::items() const { return call({"children", ""}).strings(interp().raw()); }

std::vector<std::string> Treeview::item_values(std::string_view item) const {
  return call({"item", item, "-values"}).strings(interp().raw());
}

std::vector<std::string> Treeview::item_tags(std::string_view item) const {
  return call({"item", item, "-tags"}).strings(interp().raw());
}

std::vector<std::string> Treeview::selection() const { return call({"selection"}).strings(interp().raw()); }

void Treeview::select(std::string_view item) const { call({"selection", "set", item}); }

Canvas Canvas::create(const Widget& parent, const Options& options) {
  Widget w = tk::create(parent, "canvas", options, "cv");
  return Canvas(w.interp(), w.path());
}

namespace {

// Coordinates go as one list of reals, for example 10 20 110 80 for a rectangle; Tk's create and
// coords take such a list in place of separate numbers.
Word coordinate_list(const std::vector<double>& coords) {
  std::vector<Obj> objs;
  objs.reserve(coords.size());
  for (double c : coords) objs.push_back(Obj::real(c));
  return Word(Obj::list(objs));
}

std::vector<double> to_doubles(const Obj& list, Tcl_Interp* interp) {
  std::vector<double> result;
  for (const Obj& item : list.elements(interp)) result.push_back(item.as_double(interp));
  return result;
}

}  // namespace

std::int64_t Canvas::create_item(std::string_view type, const std::vector<double>& coords,
                                 const Options& options) const {
  return call({"create", type, coordinate_list(coords)}, options).as_int(interp().raw());
}

std::int64_t Canvas::create_window(double x, double y, const Widget& window, const Options& options) const {
  Options all{{"-window", window.path()}};
  all.insert(all.end(), options.begin(), options.end());
  return call({"create", "window", x, y}, all).as_int(interp().raw());
}

void Canvas::itemconfigure(const Word& item_or_tag, const Options& options) const {
  call({"itemconfigure", item_or_tag}, options);
}

std::vector<double> Canvas::coords(const Word& item_or_tag) const {
  return to_doubles(call({"coords", item_or_tag}), interp().raw());
}

void Canvas::set_coords(const Word& item_or_tag, const std::vector<double>& coords) const {
  call({"coords", item_or_tag, coordinate_list(coords)});
}

std::optional<std::vector<double>> Canvas::bbox(const Word& item_or_tag) const {
  std::vector<double> box = to_doubles(call({"bbox", item_or_tag}), interp().raw());
  // Tk's bbox is empty when no item matches, which reads as an empty list; otherwise it holds x1
  // y1 x2 y2.
  if (box.empty()) return std::nullopt;
  return box;
}

void Canvas::move(const Word& item_or_tag, double dx, double dy) const { call({"move", item_or_tag, dx, dy}); }

void Canvas::remove(const Word& item_or_tag) const { call({"delete", item_or_tag}); }

void Canvas::yview_scroll(int count, std::string_view what) const { call({"yview", "scroll", count, what}); }

std::pair<double, double> Canvas::yview() const {
  // yview with no arguments gives two fractions, for example 0.25 and 0.75 when the middle half
  // shows.
  const std::vector<double> view = to_doubles(call({"yview"}), interp().raw());
  if (view.size() != 2) throw TclError("unexpected yview result");
  return {view[0], view[1]};
}

Notebook Notebook::create(const Widget& parent, const Options& options) {
  Widget w = tk::create(parent, "ttk::notebook", options, "nb");
  return Notebook(w.interp(), w.path());
}

void Notebook::add(const Widget& page, const Options& options) const { call({"add", page.path()}, options); }

std::string Notebook::current() const { return call({"select"}).str(); }

void Notebook::select(const Widget& page) const { call({"select", page.path()}); }

std::vector<std::string> Notebook::tabs() const { return call({"tabs"}).strings(interp().raw()); }

Variable::Variable(Interpreter& interp, const Word& initial)
    : interp_(interp), name_(interp.child_path(".", "ostrac_var").substr(1)) {
  interp_.set_var(name_, initial);
}

// Tcl holds this object's address as client data, so it lives on the heap in trace_ and stays put
// until the destructor untraces it.
struct Variable::Trace {
  Interpreter* interp;
  std::string name;
  std::function<void()> fn;

  static char* fire(ClientData data, Tcl_Interp*, const char*, const char*, int flags) {
    auto* trace = static_cast<Trace*>(data);
    // While the interpreter is being destroyed the callback is skipped; a null return tells Tcl
    // the trace raised no error.
    if ((flags & TCL_INTERP_DESTROYED) != 0) return nullptr;
    try {
      trace->fn();
    } catch (...) {
      report_unexpected_error("a trace of " + trace->name);
    }
    return nullptr;
  }
};

Variable::~Variable() {
  if (trace_) {
    // Untracing needs the same flags, proc and client data given in on_write to find the trace,
    // and it runs before trace_ is freed.
    Tcl_UntraceVar2(interp_.raw(), name_.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &Trace::fire,
                    trace_.get());
  }
  interp_.unset_var(name_);
}

void Variable::on_write(std::function<void()> fn) {
  // A later call swaps the function inside the existing Trace, so the variable keeps one trace.
  if (trace_) {
    trace_->fn = std::move(fn);
    return;
  }
  trace_ = std::make_unique<Trace>(Trace{&interp_, name_, std::move(fn)});
  if (Tcl_TraceVar2(interp_.raw(), name_.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &Trace::fire,
                    trace_.get()) != TCL_OK) {
    // Dropped on failure so the destructor does not untrace a trace that was never set.
    trace_.reset();
    throw TclError("cannot trace " + name_);
  }
}

void Variable::set(const Word& value) const { interp_.set_var(name_, value); }

Obj Variable::get() const { return interp_.get_var(name_); }

OwnedWidget::~OwnedWidget() {
  try {
    // exists() skips a tree already gone with its parent or its window; the catch keeps a Tk error
    // out of the destructor.
    if (widget_.exists()) widget_.destroy();
  } catch (...) {
    report_callback_error("destroying " + widget_.path());
  }
}

}  // namespace ostrac::tk
