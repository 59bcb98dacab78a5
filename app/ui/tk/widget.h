#pragma once

#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/obj.h"

namespace ostrac::tk {

// A handle to one Tk widget by its path. Copying it copies the handle, not the widget; a widget
// lives until it or its parent is destroyed.
//
// Lifetimes: a callback is a Tcl command owned by a widget and deleted with it. A C++ object whose
// callbacks capture `this` therefore holds its top widget in an OwnedWidget (screens do so through
// ScrollableFrame), so its widgets go with it; a dialog that nobody keeps hands itself to
// Interpreter::keep_until_destroyed and lives until its window is closed.
class Widget {
 public:
  Widget() = default;
  Widget(Interpreter& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  Interpreter& interp() const { return *interp_; }
  const std::string& path() const { return path_; }
  bool operator==(const Widget& other) const { return path_ == other.path_; }

  // <path> <words...> [-option value ...]
  Obj call(std::initializer_list<Word> words) const;
  Obj call(std::initializer_list<Word> words, const Options& options) const;

  void configure(const Options& options) const;
  Obj cget(std::string_view option) const;
  // Sets a command-valued option (-command, -yscrollcommand, ...) to a C++ callback.
  void set_callback(std::string_view option, Callback callback) const;
  template <class F>
    requires(std::invocable<F&> && !std::invocable<F&, Call&>)
  void set_callback(std::string_view option, F fn) const {
    configure({{option, interp_->command(path_, std::move(fn))}});
  }
  void set_enabled(bool enabled) const;

  void pack(const Options& options = {}) const;
  void pack_forget() const;
  void grid(const Options& options = {}) const;
  void grid_forget() const;
  void grid_columnconfigure(int index, const Options& options) const;
  void grid_rowconfigure(int index, const Options& options) const;

  // bind <path> <sequence> to a callback owned by this widget; see Interpreter::bind for fields.
  void bind(std::string_view sequence, Callback callback, std::initializer_list<std::string_view> fields = {}) const;
  template <class F>
    requires(std::invocable<F&> && !std::invocable<F&, Call&>)
  void bind(std::string_view sequence, F fn) const {
    interp_->bind(path_, path_, sequence, std::move(fn));
  }
  // event generate <path> <event> [-field value ...]
  void generate(std::string_view event, const Options& options = {}) const;

  bool exists() const;
  bool is_mapped() const;
  int width() const;
  int height() const;
  std::string manager() const;  // "pack", "grid", ... or "" when not placed
  std::vector<Widget> children() const;
  void focus() const;
  void destroy() const;
  void destroy_children() const;

 private:
  int winfo_int(std::string_view what) const;

  Interpreter* interp_ = nullptr;
  std::string path_;
};

// Creates a widget of a Tk class (for example "ttk::frame") as a fresh child of `parent`.
Widget create(const Widget& parent, std::string_view kind, const Options& options = {}, std::string_view stem = "w");

// The main window ".".
Widget root(Interpreter& interp);

// The themed widgets and the few plain ones the screens use.
Widget frame(const Widget& parent, const Options& options = {});        // ttk::frame
Widget plain_frame(const Widget& parent, const Options& options = {});  // frame
Widget label(const Widget& parent, const Options& options = {});        // ttk::label
Widget button(const Widget& parent, const Options& options, std::function<void()> on_press = {});
Widget checkbutton(const Widget& parent, const Options& options, std::function<void()> on_toggle = {});
Widget radiobutton(const Widget& parent, const Options& options, std::function<void()> on_select = {});
Widget progressbar(const Widget& parent, const Options& options = {});
Widget scrollbar(const Widget& parent, const Options& options = {});
Widget toplevel(const Widget& parent, const Options& options = {});
// ttk::scale; on_change gets the new value on every move.
Widget scale(const Widget& parent, const Options& options, std::function<void(double)> on_change = {});

class Entry : public Widget {
 public:
  using Widget::Widget;
  static Entry create(const Widget& parent, const Options& options = {});
  std::string text() const;
  void set_text(std::string_view text) const;
};

class Combobox : public Widget {
 public:
  using Widget::Widget;
  static Combobox create(const Widget& parent, const Options& options = {});
  void set_values(const std::vector<std::string>& values) const;
  std::vector<std::string> values() const;
  std::string text() const;
  void set_text(std::string_view text) const;
  void select_index(int index) const;  // "current <index>"
  int selected_index() const;          // -1 when the text is none of the values
};

class Text : public Widget {
 public:
  using Widget::Widget;
  static Text create(const Widget& parent, const Options& options = {});
  std::string text() const;  // without Tk's closing newline
  void set_text(std::string_view text) const;
};

class Treeview : public Widget {
 public:
  using Widget::Widget;
  // A list with the given data columns (ttk::treeview -columns); pass -show headings in options
  // for a plain list.
  static Treeview create(const Widget& parent, const std::vector<std::string>& columns, const Options& options = {});

  void heading(std::string_view column, const Options& options) const;
  void column(std::string_view column, const Options& options) const;
  Obj column_option(std::string_view column, std::string_view option) const;
  Obj heading_option(std::string_view column, std::string_view option) const;
  void tag_configure(std::string_view tag, const Options& options) const;

  // Appends a row; returns Tk's item id.
  std::string insert(const std::vector<std::string>& values, const std::vector<std::string>& tags = {}) const;
  // Appends rows in one pass, making the words every row shares once: row i gets the value list
  // values[i] and the tag list tags[i] (Tcl lists; rows may share one). Returns Tk's item ids in
  // row order.
  std::vector<std::string> insert_rows(std::span<const Obj> values, std::span<const Obj> tags) const;
  void clear() const;
  std::vector<std::string> items() const;
  std::vector<std::string> item_values(std::string_view item) const;
  std::vector<std::string> item_tags(std::string_view item) const;
  std::vector<std::string> selection() const;
  void select(std::string_view item) const;
};

class Canvas : public Widget {
 public:
  using Widget::Widget;
  static Canvas create(const Widget& parent, const Options& options = {});

  // Creates an item ("rectangle", "line", "text", "image", ...) at the given coordinates.
  std::int64_t create_item(std::string_view type, const std::vector<double>& coords, const Options& options = {}) const;
  std::int64_t create_window(double x, double y, const Widget& window, const Options& options = {}) const;
  void itemconfigure(const Word& item_or_tag, const Options& options) const;
  std::vector<double> coords(const Word& item_or_tag) const;
  void set_coords(const Word& item_or_tag, const std::vector<double>& coords) const;
  // The bounding box of the items, or nothing when there are none.
  std::optional<std::vector<double>> bbox(const Word& item_or_tag) const;
  void move(const Word& item_or_tag, double dx, double dy) const;
  void remove(const Word& item_or_tag) const;
  void yview_scroll(int count, std::string_view what = "units") const;
  // The visible fraction of the scroll region, top and bottom.
  std::pair<double, double> yview() const;
};

class Notebook : public Widget {
 public:
  using Widget::Widget;
  static Notebook create(const Widget& parent, const Options& options = {});
  void add(const Widget& page, const Options& options) const;
  std::string current() const;  // path of the selected page, "" when none
  void select(const Widget& page) const;
  std::vector<std::string> tabs() const;
};

// A named Tcl variable for -textvariable, -variable and the like; unset when destroyed.
class Variable {
 public:
  explicit Variable(Interpreter& interp, const Word& initial = Word(""));
  ~Variable();
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  const std::string& name() const { return name_; }
  void set(const Word& value) const;
  Obj get() const;
  std::string text() const { return get().str(); }

  // Calls fn after every write of the variable (by a widget or by set()). The trace goes with the
  // Variable, so a key press never reaches a deleted callback; exceptions are reported like any
  // other callback's.
  void on_write(std::function<void()> fn);

 private:
  struct Trace;

  Interpreter& interp_;
  std::string name_;
  std::unique_ptr<Trace> trace_;
};

// Owns a widget tree: destroys it (if it still exists) when the owner goes. Objects whose
// callbacks capture `this` hold their top widget this way.
class OwnedWidget {
 public:
  OwnedWidget() = default;
  explicit OwnedWidget(Widget widget) : widget_(std::move(widget)) {}
  ~OwnedWidget();
  OwnedWidget(const OwnedWidget&) = delete;
  OwnedWidget& operator=(const OwnedWidget&) = delete;

  const Widget& get() const { return widget_; }
  const Widget* operator->() const { return &widget_; }

 private:
  Widget widget_;
};

}  // namespace ostrac::tk
