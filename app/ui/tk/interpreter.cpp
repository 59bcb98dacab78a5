#include "app/ui/tk/interpreter.h"

#include <tk.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <utility>

#include "app/config.h"
#include "app/ui/tk/dialogs.h"

namespace ostrac::tk {

struct Interpreter::CommandRecord {
  Interpreter* owner;
  std::shared_ptr<Callback> callback;
};

struct Interpreter::WidgetHooks {
  Interpreter* owner;
  std::string path;
  std::vector<Tcl_Command> commands;
  std::vector<std::function<void()>> on_destroy;
};

Obj Call::arg(std::size_t i) const {
  if (i >= args_.size()) throw std::out_of_range("callback argument " + std::to_string(i) + " missing");
  return Obj(args_[i]);
}

void Call::set_result(const Word& value) { Tcl_SetObjResult(interp_, value.obj().get()); }

namespace {

// The interpreter of the UI thread, for the callbacks (timers, posted closures) that have none at hand.
thread_local Interpreter* ui_interpreter = nullptr;

// The text of the exception being handled, written to stderr.
std::string log_current_exception(std::string_view where) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      std::cerr << "palvane-ostrac: error in " << where << ": " << error.what() << std::endl;
      return error.what();
    } catch (...) {
      std::cerr << "palvane-ostrac: unknown error in " << where << std::endl;
      return "An unknown error occurred.";
    }
  } catch (...) {
    return {};
  }
}

}  // namespace

void report_callback_error(std::string_view where) noexcept { log_current_exception(where); }

void report_unexpected_error(std::string_view where) noexcept {
  const std::string text = log_current_exception(where);
  if (ui_interpreter != nullptr) ui_interpreter->show_unexpected_error(text);
}

namespace {

// Handled: nothing more is to be done for a resource that is gone.
int ignore_x_error(ClientData, XErrorEvent*) { return 0; }

}  // namespace

void Interpreter::show_unexpected_error(const std::string& text) noexcept {
  if (error_box_open_) return;
  error_box_open_ = true;
  try {
    if (main_window_exists()) {
      // Owned by the window holding the grab (a modal dialog), so the box is not hidden behind it.
      const std::string grab = call({"grab", "current"}).str();
      const std::string owner = grab.empty() ? std::string() : call({"winfo", "toplevel", grab}).str();
      dialogs().show_error("Error", text, owner);
    }
  } catch (...) {
    log_current_exception("the error box");
  }
  error_box_open_ = false;
}

Interpreter::Interpreter() {
  static std::once_flag found;
  std::call_once(found, [] { Tcl_FindExecutable(nullptr); });
  interp_ = Tcl_CreateInterp();
#ifdef OSTRAC_SHAPED_TK
  // The library scripts of the Tk built into the program, not the system's.
  const std::filesystem::path tk_library = config::executable_dir() / "app" / "tk8.6";
  if (std::filesystem::exists(tk_library / "tk.tcl")) {
    Tcl_SetVar(interp_, "tk_library", tk_library.c_str(), TCL_GLOBAL_ONLY);
  }
#endif
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    const std::string message = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    throw TclError("cannot start Tk: " + message);
  }
  // A window destroyed from outside (by a window manager or another client) can still have
  // drawing queued for it, which X then refuses because the window, or what was made for it, is
  // gone. Xlib's answer to an error nobody handles is to end the process.
  Display* display = Tk_Display(Tk_MainWindow(interp_));
  for (const int gone : {BadWindow, BadDrawable, BadPixmap, BadGC}) {
    Tk_CreateErrorHandler(display, gone, -1, -1, &ignore_x_error, nullptr);
  }
  // Text is drawn through the RENDER extension onto a picture made for the window.
  int render_opcode = 0;
  int render_event = 0;
  int render_error = 0;
  if (XQueryExtension(display, "RENDER", &render_opcode, &render_event, &render_error)) {
    constexpr int BAD_PICTURE = 1;  // RENDER's own error numbers follow its first error code
    Tk_CreateErrorHandler(display, render_error + BAD_PICTURE, render_opcode, -1, &ignore_x_error, nullptr);
  }
  ui_interpreter = this;
}

Interpreter::~Interpreter() {
  if (ui_interpreter == this) ui_interpreter = nullptr;
  // Destroy the widgets while every command is still valid, so each widget's commands and
  // kept objects go the ordinary way; then the interpreter itself.
  if (main_window_exists()) try_call({"destroy", "."});
  if (release_scheduled_) Tcl_CancelIdleCall(&Interpreter::release_kept, this);
  releasing_.clear();
  hooks_.clear();
  dialogs_.reset();
  Tcl_DeleteInterp(interp_);
}

Obj Interpreter::call(std::span<const Word> words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const Word& w : words) objv.push_back(w.obj().get());
  if (Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw TclError(Tcl_GetStringResult(interp_));
  }
  return Obj(Tcl_GetObjResult(interp_));
}

Obj Interpreter::call(std::initializer_list<Word> words, const Options& options) {
  std::vector<Word> all(words);
  all.reserve(words.size() + 2 * options.size());
  for (const Option& option : options) {
    all.emplace_back(option.name);
    all.push_back(option.value);
  }
  return call(std::span<const Word>(all));
}

bool Interpreter::try_call(std::initializer_list<Word> words) {
  try {
    call(words);
    return true;
  } catch (const TclError& error) {
    last_error_ = error.what();
    return false;
  }
}

int Interpreter::invoke(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // Hold the callback: it may destroy its own widget, which deletes this command.
  std::shared_ptr<Callback> callback = static_cast<CommandRecord*>(data)->callback;
  Interpreter* self = static_cast<CommandRecord*>(data)->owner;
  struct DepthGuard {
    Interpreter* self;
    explicit DepthGuard(Interpreter* s) : self(s) { ++self->callback_depth_; }
    ~DepthGuard() {
      if (--self->callback_depth_ == 0 && self->release_waiting_for_callbacks_) {
        self->release_waiting_for_callbacks_ = false;
        self->schedule_release();
      }
    }
  } depth(self);
  Tcl_ResetResult(interp);
  Call call(interp, std::span<Tcl_Obj* const>(objv + 1, static_cast<std::size_t>(objc - 1)));
  try {
    (*callback)(call);
  } catch (...) {
    report_unexpected_error(Tcl_GetString(objv[0]));
    Tcl_ResetResult(interp);
    return TCL_OK;
  }
  return call.stopped() ? TCL_BREAK : TCL_OK;
}

void Interpreter::delete_record(ClientData data) { delete static_cast<CommandRecord*>(data); }

Interpreter::WidgetHooks& Interpreter::hooks_for(const std::string& path) {
  if (auto found = hooks_.find(path); found != hooks_.end()) return *found->second;
  Tk_Window main = Tk_MainWindow(interp_);
  Tk_Window window = main ? Tk_NameToWindow(interp_, path.c_str(), main) : nullptr;
  if (window == nullptr) throw TclError("no widget " + path + " to own a command");
  auto hooks = std::make_unique<WidgetHooks>(WidgetHooks{this, path, {}, {}});
  Tk_CreateEventHandler(window, StructureNotifyMask, &Interpreter::on_structure_event, hooks.get());
  return *hooks_.emplace(path, std::move(hooks)).first->second;
}

void Interpreter::on_structure_event(ClientData data, union _XEvent* event) {
  if (event->type != DestroyNotify) return;
  auto* hooks = static_cast<WidgetHooks*>(data);
  hooks->owner->widget_destroyed(hooks->path);
}

void Interpreter::widget_destroyed(const std::string& path) {
  auto found = hooks_.find(path);
  if (found == hooks_.end()) return;
  std::unique_ptr<WidgetHooks> hooks = std::move(found->second);
  hooks_.erase(found);
  for (Tcl_Command token : hooks->commands) Tcl_DeleteCommandFromToken(interp_, token);
  for (auto& fn : hooks->on_destroy) {
    try {
      fn();
    } catch (...) {
      report_callback_error("destroy handler of " + path);
    }
  }
}

std::string Interpreter::command(const std::string& owner, Callback callback) {
  WidgetHooks& hooks = hooks_for(owner);
  std::string name = "ostrac_cb" + std::to_string(++next_id_);
  auto* record = new CommandRecord{this, std::make_shared<Callback>(std::move(callback))};
  Tcl_Command token =
      Tcl_CreateObjCommand(interp_, name.c_str(), &Interpreter::invoke, record, &Interpreter::delete_record);
  hooks.commands.push_back(token);
  return name;
}

void Interpreter::bind(const std::string& owner, const std::string& tag, std::string_view sequence,
                       Callback callback, std::initializer_list<std::string_view> fields) {
  if (tag == owner && sequence == "<Destroy>") {
    // The owner's commands are deleted before Tk runs its bindings, so this would never run.
    throw std::invalid_argument("bind <Destroy> on its own widget never runs: use on_destroy for " + owner);
  }
  std::string script = command(owner, std::move(callback));
  for (std::string_view field : fields) {
    // Only Tk's own %-codes: they are substituted as proper list elements.
    const bool valid = field.size() == 2 && field[0] == '%' &&
                       (std::isalpha(static_cast<unsigned char>(field[1])) || field[1] == '#');
    if (!valid) throw std::invalid_argument("not a bind field: " + std::string(field));
    script += ' ';
    script += field;
  }
  call({"bind", tag, sequence, script});
}

void Interpreter::on_destroy(const std::string& path, std::function<void()> fn) {
  hooks_for(path).on_destroy.push_back(std::move(fn));
}

void Interpreter::keep_until_destroyed(const std::string& path, std::shared_ptr<void> object) {
  on_destroy(path, [this, object = std::move(object)]() mutable {
    releasing_.push_back(std::move(object));
    schedule_release();
  });
}

void Interpreter::schedule_release() {
  if (!release_scheduled_) {
    release_scheduled_ = true;
    Tcl_DoWhenIdle(&Interpreter::release_kept, this);
  }
}

void Interpreter::release_kept(ClientData data) {
  auto* self = static_cast<Interpreter*>(data);
  self->release_scheduled_ = false;
  if (self->callback_depth_ > 0) {
    // Idle work inside a nested loop: the callback that closed the window is still running.
    self->release_waiting_for_callbacks_ = true;
    return;
  }
  std::vector<std::shared_ptr<void>> releasing = std::move(self->releasing_);
  self->releasing_.clear();
  try {
    releasing.clear();
  } catch (...) {
    report_callback_error("releasing a closed window");
  }
}

void Interpreter::set_var(const std::string& name, const Word& value) {
  if (Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, value.obj().get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
      nullptr) {
    throw TclError(Tcl_GetStringResult(interp_));
  }
}

Obj Interpreter::get_var(const std::string& name) {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) throw TclError(Tcl_GetStringResult(interp_));
  return Obj(value);
}

void Interpreter::unset_var(const std::string& name) {
  Tcl_UnsetVar2(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

std::string Interpreter::child_path(const std::string& parent, std::string_view stem) {
  std::string path = parent == "." ? std::string(".") : parent + ".";
  path += stem;
  path += std::to_string(++next_id_);
  return path;
}

Dialogs& Interpreter::dialogs() {
  if (!dialogs_) dialogs_ = std::make_shared<TkDialogs>(*this);
  return *dialogs_;
}

void Interpreter::set_dialogs(std::shared_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void Interpreter::mainloop() {
  while (main_window_exists()) Tcl_DoOneEvent(0);
}

void Interpreter::update() { call({"update"}); }

bool Interpreter::main_window_exists() const {
  Tk_Window main = Tk_MainWindow(interp_);
  if (main == nullptr) Tcl_ResetResult(interp_);
  return main != nullptr;
}

}  // namespace ostrac::tk
