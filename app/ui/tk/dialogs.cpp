/*
 * Wraps Tk's standard dialogs (message box, open and save file choosers, colour chooser) through
 * interp_ calls, and builds its own modal text prompt. The helpers add an option only when it has
 * a value, so Tk's defaults apply otherwise. A cancelled standard dialog returns empty text from
 * Tk, which each method turns into no value or an empty list. ask_string() blocks in tkwait until
 * its window is destroyed, and restores any grab that was active before it opened.
 */
#include "app/ui/tk/dialogs.h"

#include <cctype>

#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"

namespace ostrac::tk {
namespace {

Options owner_option(const std::string& parent) {
  // An empty parent adds no -parent option, so Tk picks the dialog's owner itself.
  if (parent.empty()) return {};
  return {{"-parent", parent}};
}

Word file_types_word(const std::vector<FileType>& types) {
  std::vector<Obj> entries;
  for (const FileType& type : types) {
    // Each type becomes a two-element list, label then patterns, which is the entry form Tk's
    // -filetypes expects.
    entries.push_back(Obj::list({Obj::text(type.label), Word(type.patterns).obj()}));
  }
  return Word(Obj::list(entries));
}

Options file_options(const FileDialogRequest& request) {
  // The title is always passed; file types, parent and start folder only when they are set.
  Options options{{"-title", request.title}};
  if (!request.file_types.empty()) options.push_back({"-filetypes", file_types_word(request.file_types)});
  if (!request.parent.empty()) options.push_back({"-parent", request.parent});
  if (!request.initial_dir.empty()) options.push_back({"-initialdir", request.initial_dir.string()});
  return options;
}

bool is_hex_colour(const std::string& text) {
  // Exactly "#" plus six hex digits, so "#059669" passes while "#fff" or "red" do not.
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // Cast to unsigned char because passing a negative char to std::isxdigit is undefined.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

std::string TkDialogs::message_box(const std::string& type, const std::string& icon, const std::string& title,
                                   const std::string& message, const std::string& parent) {
  Options options{{"-type", type}, {"-icon", icon}, {"-title", title}, {"-message", message}};
  for (Option& option : owner_option(parent)) options.push_back(std::move(option));
  // Returns the name of the button Tk reports as pressed, such as "ok", "yes" or "no".
  return interp_.call({"tk_messageBox"}, options).str();
}

void TkDialogs::show_info(const std::string& title, const std::string& message, const std::string& parent) {
  message_box("ok", "info", title, message, parent);
}

void TkDialogs::show_warning(const std::string& title, const std::string& message, const std::string& parent) {
  message_box("ok", "warning", title, message, parent);
}

void TkDialogs::show_error(const std::string& title, const std::string& message, const std::string& parent) {
  message_box("ok", "error", title, message, parent);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) {
  // Any answer other than "yes" counts as no.
  return message_box("yesno", "question", title, message, parent) == "yes";
}

std::optional<std::string> TkDialogs::ask_string(const std::string& title, const std::string& prompt,
                                                 const std::string& parent) {
  const Widget main = root(interp_);
  // The prompt's owner is the toplevel that contains the parent, or the main window when no parent
  // is given.
  const Widget owner = parent.empty() ? main : Widget(interp_, interp_.call({"winfo", "toplevel", parent}).str());
  const Widget top = toplevel(owner);
  const OwnedWidget closes_on_error(top);
  interp_.call({"wm", "title", top.path(), title});
  if (owner.is_mapped()) interp_.call({"wm", "transient", top.path(), owner.path()});

  const Widget body = frame(top, {{"-padding", 12}});
  body.pack({{"-fill", "both"}, {"-expand", 1}});
  label(body, {{"-text", prompt}}).pack({{"-anchor", "w"}});
  const Variable value(interp_);
  const Entry entry = Entry::create(body, {{"-textvariable", value.name()}, {"-width", 40}});
  entry.pack({{"-fill", "x"}, {"-pady", Word::list({6, 10})}});

  // Set only by accept. Escape, Cancel and closing the window all return nothing, while OK on an
  // empty field returns "".
  std::optional<std::string> answer;
  // Capturing by reference is valid because these handlers can run only while tkwait below keeps
  // this call active.
  const auto accept = [&] {
    answer = value.text();
    top.destroy();
  };
  const auto cancel = [&] { top.destroy(); };
  const Widget buttons = frame(body);
  buttons.pack({{"-anchor", "e"}});
  button(buttons, {{"-text", "OK"}, {"-default", "active"}}, accept).pack({{"-side", "left"}, {"-padx", Word::list({0, 6})}});
  button(buttons, {{"-text", "Cancel"}}, cancel).pack({{"-side", "left"}});
  top.bind("<Return>", accept);
  top.bind("<Escape>", cancel);
  // Closing the window through the window manager runs the same cancel path.
  interp_.call({"wm", "protocol", top.path(), "WM_DELETE_WINDOW", interp_.command(top.path(), cancel)});

  // A modal dialog that opened the prompt is modal again once the prompt closes.
  const std::string previous_grab = interp_.call({"grab", "current"}).str();
  entry.focus();
  // Waits until the prompt is visible, because Tk refuses a grab on a window that is not viewable.
  // try_call lets the prompt work even without the grab.
  interp_.call({"tkwait", "visibility", top.path()});
  interp_.try_call({"grab", "set", top.path()});
  // Blocks here, while still processing events, until accept or cancel destroys the window.
  interp_.call({"tkwait", "window", top.path()});
  // The earlier grab is restored only if its window still exists.
  if (!previous_grab.empty() && interp_.call({"winfo", "exists", previous_grab}).str() == "1") {
    interp_.try_call({"grab", "set", previous_grab});
  }
  return answer;
}

std::optional<std::filesystem::path> TkDialogs::ask_open_file(const FileDialogRequest& request) {
  const std::string chosen = interp_.call({"tk_getOpenFile"}, file_options(request)).str();
  if (chosen.empty()) return std::nullopt;
  return std::filesystem::path(chosen);
}

std::vector<std::filesystem::path> TkDialogs::ask_open_files(const FileDialogRequest& request) {
  Options options = file_options(request);
  options.push_back({"-multiple", 1});
  std::vector<std::filesystem::path> result;
  // With -multiple, Tk returns a list of paths; a cancel gives an empty list and therefore an
  // empty result.
  for (const std::string& chosen : interp_.call({"tk_getOpenFile"}, options).strings(interp_.raw())) {
    result.emplace_back(chosen);
  }
  return result;
}

std::optional<std::filesystem::path> TkDialogs::ask_save_as_file(const FileDialogRequest& request) {
  Options options = file_options(request);
  if (!request.default_extension.empty()) options.push_back({"-defaultextension", request.default_extension});
  if (!request.initial_file.empty()) options.push_back({"-initialfile", request.initial_file});
  const std::string chosen = interp_.call({"tk_getSaveFile"}, options).str();
  if (chosen.empty()) return std::nullopt;
  return std::filesystem::path(chosen);
}

std::optional<std::string> TkDialogs::ask_color(const std::string& title, const std::string& initial,
                                                const std::string& parent) {
  Options options{{"-title", title}};
  // An initial value that is not "#RRGGBB" is omitted, so the chooser opens at Tk's default
  // colour.
  if (is_hex_colour(initial)) options.push_back({"-initialcolor", initial});
  for (Option& option : owner_option(parent)) options.push_back(std::move(option));
  const std::string chosen = interp_.call({"tk_chooseColor"}, options).str();
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

}  // namespace ostrac::tk
