/*
 * Shows a modal list of one invoice's attachment files and lets the user add, open or remove them.
 * open() builds the widgets, fills the list, and passes the shared pointer together with the
 * parent and window to owner_.keep_open. rows_ maps each list row to an attachment id. Open and
 * remove read the invoice's attachments again to find the selected id's stored path. Every add or
 * remove ends with refresh(), which reloads the list from the repository.
 */
#include "app/ui/invoices/attachments_dialog.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoice_attachments.h"
#include "app/platform/shell_open.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/ui/widgets/file_choice.h"
#include "app/utils/files.h"

namespace ostrac {
namespace fs = std::filesystem;

namespace {

// Wraps a path in single quotes for the error messages.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Why a stored copy cannot be handed to the opener, or nothing when it can. The opener only
// reports that it started, so a missing copy is caught here.
std::optional<std::string> cannot_open(const std::string& path) {
  // The stat buffer starts zeroed and is filled only on success.
  struct stat info {};
  // errno is read right after the failed stat, before any other call can change it.
  if (::stat(path.c_str(), &info) != 0) return "Cannot open " + quoted(path) + ": " + std::strerror(errno);
  // Directories and other non-regular files are refused before the opener is tried.
  if (!S_ISREG(info.st_mode)) return quoted(path) + " is not a regular file";
  return std::nullopt;
}

}  // namespace

std::shared_ptr<AttachmentsDialog> AttachmentsDialog::open(const tk::Widget& parent, std::string invoice_id) {
  std::shared_ptr<AttachmentsDialog> dialog(new AttachmentsDialog(parent, std::move(invoice_id)));
  // build() and refresh() run on the finished object, and only then is the dialog handed to
  // owner_.
  dialog->build();
  dialog->refresh();
  dialog->owner_.keep_open(parent, *dialog->modal_, dialog);
  return dialog;
}

AttachmentsDialog::AttachmentsDialog(const tk::Widget& parent, std::string invoice_id)
    : invoice_id_(std::move(invoice_id)),
      modal_(std::make_unique<ModalWindow>(parent, ModalOptions{.title = "Invoice Attachments",
                                                             .width = 480,
                                                             .height = 420,
                                                             .min_width = 420,
                                                             .min_height = 320})) {}

// Resetting in the body destroys the modal window before any other member is destroyed.
AttachmentsDialog::~AttachmentsDialog() { modal_.reset(); }

void AttachmentsDialog::build() {
  const tk::Widget outer = tk::frame(modal_->window(), {{"-padding", 16}});
  outer.pack({{"-fill", "both"}, {"-expand", 1}});

  // Packed first, so that it stays visible when the window is made small.
  const tk::Widget buttons = tk::frame(outer);
  buttons.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", tk::Word::list({8, 0})}});
  add_button_ = tk::button(buttons, {{"-text", "+ Add File..."}, {"-style", "Brand.TButton"}}, [this] { add_files(); });
  add_button_.pack({{"-side", "left"}});
  open_button_ = tk::button(buttons, {{"-text", "Open"}}, [this] { open_selected(); });
  open_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  remove_button_ = tk::button(buttons, {{"-text", "Remove"}}, [this] { remove_selected(); });
  remove_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});

  tk::label(outer, {{"-text", "These files are kept locally in this PC's app data folder \u2014 never uploaded to the web."},
                    {"-style", "Muted.TLabel"},
                    {"-wraplength", 440}})
      .pack({{"-anchor", "w"}});

  const tk::Widget list = tk::frame(outer);
  list.pack({{"-fill", "both"}, {"-expand", 1}, {"-pady", tk::Word::list({10, 0})}});
  tree_ = tk::Treeview::create(list, {"filename"}, {{"-show", "headings"}, {"-height", 8}});
  styles::setup_tree_columns(tree_, {{"filename", "File", std::nullopt, "w"}});
  const tk::Widget scrollbar = tk::scrollbar(list, {{"-orient", "vertical"}});
  // The callback captures a copy of the tree handle, not this.
  const tk::Treeview tree = tree_;
  // The scrollbar's arguments are passed unchanged to the tree's yview command.
  scrollbar.set_callback("-command", [tree](tk::Call& call) {
    std::vector<tk::Word> words{tree.path(), "yview"};
    for (std::size_t i = 0; i < call.size(); ++i) words.emplace_back(call.arg(i));
    tree.interp().call(std::span<const tk::Word>(words));
  });
  // The tree reports its visible range as two fractions, and these become the scrollbar's set
  // arguments.
  tree_.set_callback("-yscrollcommand", [scrollbar](tk::Call& call) {
    scrollbar.call({"set", call.arg(0), call.arg(1)});
  });
  tree_.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  scrollbar.pack({{"-side", "right"}, {"-fill", "y"}});
  // A double-click opens the selected file the same way as the Open button.
  tree_.bind("<Double-1>", [this] { open_selected(); });
}

void AttachmentsDialog::refresh() {
  tree_.clear();
  rows_.clear();
  // Tree and row map are rebuilt together, so every row maps to a current attachment id.
  for (const InvoiceAttachmentRow& row : invoice_attachments::list_for_invoice(invoice_id_)) {
    rows_.add(tree_.insert({row.filename}), row.id);
  }
}

std::optional<std::pair<std::string, std::string>> AttachmentsDialog::selected_attachment() const {
  // Shows the select-first message when no row is selected.
  const std::optional<std::string> id = rows_.selected(tree_, "Select a file", "Select an attachment first.", modal_->path());
  if (!id) return std::nullopt;
  // The stored path is looked up by id in a fresh repository list, so an attachment removed
  // meanwhile gives nothing and no message.
  for (const InvoiceAttachmentRow& row : invoice_attachments::list_for_invoice(invoice_id_)) {
    if (row.id == *id) return std::make_pair(row.id, row.stored_path);
  }
  return std::nullopt;
}

void AttachmentsDialog::add_files() {
  tk::Dialogs& dialogs = modal_->window().interp().dialogs();
  tk::FileDialogRequest request;
  request.title = "Choose file(s) to attach";
  request.parent = modal_->path();
  request.initial_dir = file_choice::start_folder();
  const std::vector<fs::path> chosen = dialogs.ask_open_files(request);
  // An empty choice means the file dialog was cancelled, and nothing is added.
  if (chosen.empty()) return;
  // Files are attached one at a time, and the first failure stops the remaining files.
  for (const fs::path& path : chosen) {
    std::string failure;
    try {
      // These three exception kinds become messages. Any other exception passes to the caller.
      invoice_attachments::add_attachment(invoice_id_, path);
    } catch (const files::CopyError& error) {
      failure = error.what();
    } catch (const RuleViolation&) {
      failure = "Cannot attach " + quoted(path.string()) + ": this invoice no longer exists.";
    } catch (const std::invalid_argument&) {
      failure = "Cannot attach " + quoted(path.string()) + ": this invoice cannot keep attachments.";
    }
    if (!failure.empty()) {
      // The files attached before this one are committed and show.
      refresh();
      dialogs.show_error("Failed to attach", failure, modal_->path());
      return;
    }
  }
  refresh();
}

void AttachmentsDialog::open_selected() {
  const auto stored = selected_attachment();
  if (!stored) return;
  tk::Dialogs& dialogs = modal_->window().interp().dialogs();
  const std::string& path = stored->second;
  std::optional<std::string> failure = cannot_open(path);
  // The opener is tried only when the stat check passes. A false return from it becomes a message
  // naming xdg-open.
  if (!failure && !platform::open_with_default_application(path)) {
    failure = "Cannot open " + quoted(path) + ": no program to open files with could be started (xdg-open).";
  }
  if (failure) dialogs.show_error("Failed to open", *failure, modal_->path());
}

void AttachmentsDialog::remove_selected() {
  const auto stored = selected_attachment();
  if (!stored) return;
  tk::Dialogs& dialogs = modal_->window().interp().dialogs();
  // The attachment is removed only after confirmation, by id, and the list is then reloaded.
  if (!dialogs.ask_yes_no("Confirm", "Remove this attachment?", modal_->path())) return;
  invoice_attachments::remove_attachment(stored->first);
  refresh();
}

}  // namespace ostrac
