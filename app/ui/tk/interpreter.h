#pragma once

#include <tcl.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/ui/tk/obj.h"

// Xlib's event type, declared here so that Xlib's macros (None, Bool, Status, ...) stay out of
// every file that uses the bridge.
union _XEvent;

namespace ostrac::tk {

class Dialogs;

// A command that Tcl reported as failed, with Tcl's message.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a C++ callback receives: the words Tcl passed after the command name.
class Call {
 public:
  Call(Tcl_Interp* interp, std::span<Tcl_Obj* const> args) : interp_(interp), args_(args) {}

  std::size_t size() const { return args_.size(); }
  Obj arg(std::size_t i) const;
  std::string str(std::size_t i) const { return arg(i).str(); }
  std::int64_t integer(std::size_t i) const { return arg(i).as_int(interp_); }
  double real(std::size_t i) const { return arg(i).as_double(interp_); }

  // The command's result (for -validatecommand and the like).
  void set_result(const Word& value);
  // Ends the event's remaining bindings, as "break" does in a bind script.
  void stop_bindings() { stop_ = true; }
  bool stopped() const { return stop_; }

 private:
  Tcl_Interp* interp_;
  std::span<Tcl_Obj* const> args_;
  bool stop_ = false;
};

using Callback = std::function<void(Call&)>;

// Reports an exception that reached a Tcl/C++ boundary on stderr; the event loop goes on. Called
// from a catch block. For teardown paths, where no box may open.
void report_callback_error(std::string_view where) noexcept;

// The one path of an unexpected error in an action (a button, bound event, posted closure, timer
// or variable trace): written to stderr and shown in an error box titled "Error" with the
// exception's text, above the window holding the grab. While such a box is open, further errors go
// to stderr only, so a failing timer cannot stack boxes. Called from a catch block.
void report_unexpected_error(std::string_view where) noexcept;

// The application's one Tcl interpreter with Tk loaded, owned by the UI thread.
//
// Data never becomes script text: commands are word vectors run with Tcl_EvalObjv, variables
// are set as values, and bind scripts hold only a registered command name and %-fields.
// C++ callbacks are Tcl commands owned by a widget and deleted when that widget is destroyed.
class Interpreter {
 public:
  Interpreter();
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  Tcl_Interp* raw() const { return interp_; }

  // Runs one command; throws TclError when Tcl reports an error.
  Obj call(std::span<const Word> words);
  Obj call(std::initializer_list<Word> words) { return call(std::span<const Word>(words.begin(), words.size())); }
  // Runs a command and appends "-name value" pairs.
  Obj call(std::initializer_list<Word> words, const Options& options);
  // As call, but reports failure by its result; the message stays in last_error().
  bool try_call(std::initializer_list<Word> words);
  const std::string& last_error() const { return last_error_; }

  // Registers a C++ callback as a Tcl command owned by the widget `owner`; returns its name.
  std::string command(const std::string& owner, Callback callback);
  template <class F>
    requires(std::invocable<F&> && !std::invocable<F&, Call&>)
  std::string command(const std::string& owner, F callback) {
    return command(owner, Callback([fn = std::move(callback)](Call&) mutable { fn(); }));
  }

  // bind <owner_or_tag> <sequence> "<command> <fields...>". `fields` are Tk's %-codes
  // (such as %D, %w); Tk substitutes them as single words. The command is owned by `owner`.
  void bind(const std::string& owner, const std::string& tag, std::string_view sequence, Callback callback,
            std::initializer_list<std::string_view> fields = {});
  template <class F>
    requires(std::invocable<F&> && !std::invocable<F&, Call&>)
  void bind(const std::string& owner, const std::string& tag, std::string_view sequence, F callback) {
    bind(owner, tag, sequence, Callback([fn = std::move(callback)](Call&) mutable { fn(); }));
  }

  // Runs `fn` when the widget is destroyed (after its commands are deleted).
  void on_destroy(const std::string& path, std::function<void()> fn);
  // Keeps `object` alive until the widget is destroyed; it is released at the next idle moment,
  // so a callback of the object that destroyed the widget can still return safely.
  void keep_until_destroyed(const std::string& path, std::shared_ptr<void> object);

  // Global variables by name.
  void set_var(const std::string& name, const Word& value);
  Obj get_var(const std::string& name);
  void unset_var(const std::string& name);

  // A fresh child path of `parent`, "<parent>.<stem><n>".
  std::string child_path(const std::string& parent, std::string_view stem = "w");

  // Message boxes, prompts and file dialogs; Tk's own unless replaced (tests install a recorder).
  Dialogs& dialogs();
  void set_dialogs(std::shared_ptr<Dialogs> dialogs);

  // Tk's event loop; returns when the main window has been destroyed.
  void mainloop();
  // Handles every pending event and idle task, as Tcl's "update" does.
  void update();
  bool main_window_exists() const;

  // The "Error" box of report_unexpected_error; nothing while one is already open.
  void show_unexpected_error(const std::string& text) noexcept;

 private:
  struct CommandRecord;
  struct WidgetHooks;

  static int invoke(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void delete_record(ClientData data);
  static void on_structure_event(ClientData data, union _XEvent* event);
  static void release_kept(ClientData data);
  void schedule_release();
  WidgetHooks& hooks_for(const std::string& path);
  void widget_destroyed(const std::string& path);

  Tcl_Interp* interp_ = nullptr;
  std::string last_error_;
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::string, std::unique_ptr<WidgetHooks>> hooks_;
  std::vector<std::shared_ptr<void>> releasing_;
  bool release_scheduled_ = false;
  // Callbacks on the stack: a message box inside one runs a nested event loop, and what a
  // closed window kept alive must outlive the callback that closed it.
  int callback_depth_ = 0;
  bool release_waiting_for_callbacks_ = false;
  std::shared_ptr<Dialogs> dialogs_;
  bool error_box_open_ = false;
};

}  // namespace ostrac::tk
