/*
 * Builds the backup tab and runs the export from it. The "full" and "custom" radio buttons share
 * scope_var_, and each selection calls update_scope_state, which turns the three include ticks on
 * only for "custom". export_backup first checks the two password fields. It then turns the scope
 * choice and ticks into a BackupScope through backup_scope_for and asks for a target path with a
 * save dialog. Finally it hands path, password and scope to backup::export_backup and writes the
 * outcome into status_label_.
 */
#include "app/ui/backup/backup_screen.h"

#include <optional>
#include <string_view>

#include "app/ui/styles.h"
#include "app/ui/widgets/file_choice.h"
#include "app/utils/ids.h"

namespace ostrac {

namespace {

// The system's file manager and unzip cannot open AES-encrypted zips, so the note names what can.
constexpr const char* EXPLANATION =
    "Saves a password-protected .zip of this PC's local data — never uploaded anywhere. Open it later in "
    "7-Zip, or another archive tool that supports AES-encrypted zips, using the same password.";

}  // namespace

// Only the exact text "full" forces all three parts. Any other value, including "custom" or an
// empty string, passes the ticks through unchanged. For example, ("custom", true, false, true)
// gives {true, false, true}, while ("full", false, false, false) gives {true, true, true}.
backup::BackupScope backup_scope_for(const std::string& scope, bool include_database, bool include_attachments,
                                     bool include_branding) {
  if (scope == "full") return backup::BackupScope{true, true, true};
  return backup::BackupScope{include_database, include_attachments, include_branding};
}

// The date is pasted in as given, with no checking. An empty date yields the prefix followed by
// "-.zip".
std::string default_backup_file_name(const std::string& date) { return "palvane-ostrac-backup-" + date + ".zip"; }

// The six Tcl variables live on the parent's interpreter and must exist before build(), because
// the widgets bind to their names. The scope starts as "full", all three ticks start set (1), and
// both password variables start empty.
BackupScreen::BackupScreen(const tk::Widget& parent)
    : ScrollableFrame(parent, {{"-padding", 12}}),
      scope_var_(parent.interp(), "full"),
      include_db_var_(parent.interp(), 1),
      include_attachments_var_(parent.interp(), 1),
      include_branding_var_(parent.interp(), 1),
      password_var_(parent.interp()),
      confirm_var_(parent.interp()) {
  build();
}

void BackupScreen::build() {
  tk::label(content(), {{"-text", "Export Backup"}, {"-font", styles::font(14, true)}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 4})}});
  tk::label(content(), {{"-text", EXPLANATION}, {"-style", "Muted.TLabel"}, {"-wraplength", 560}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({0, 16})}});

  const tk::Widget scope_box = tk::create(content(), "ttk::labelframe", {{"-text", "What to include"}, {"-padding", 12}});
  scope_box.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
  // Both radio buttons write scope_var_ and call update_scope_state on each click, so the ticks
  // follow the choice at once.
  scope_radios_[0] = tk::radiobutton(
      scope_box, {{"-text", "Everything (full backup)"}, {"-variable", scope_var_.name()}, {"-value", "full"}},
      [this] { update_scope_state(); });
  scope_radios_[0].pack({{"-anchor", "w"}});
  scope_radios_[1] = tk::radiobutton(
      scope_box,
      {{"-text", "Custom — choose what to include"}, {"-variable", scope_var_.name()}, {"-value", "custom"}},
      [this] { update_scope_state(); });
  scope_radios_[1].pack({{"-anchor", "w"}, {"-pady", tk::Word::list({4, 8})}});

  // The table holds references to the member variables, so each checkbox writes straight into the
  // variable the export reads. The loop runs to checkboxes_.size(), which is 3, so this table must
  // keep exactly as many entries.
  const struct {
    const char* text;
    const tk::Variable& variable;
  } checks[] = {
      {"Database (customers, invoices, payments, expenses)", include_db_var_},
      {"Invoice attachments (payment/LC slips, etc.)", include_attachments_var_},
      {"Logo & signature images", include_branding_var_},
  };
  for (std::size_t i = 0; i < checkboxes_.size(); ++i) {
    checkboxes_[i] = tk::checkbutton(scope_box, {{"-text", checks[i].text}, {"-variable", checks[i].variable.name()}});
  }
  for (const tk::Widget& box : checkboxes_) box.pack({{"-anchor", "w"}, {"-padx", tk::Word::list({20, 0})}});
  // This runs once here because no click has happened yet. With the scope starting as "full", the
  // ticks start disabled.
  update_scope_state();

  const tk::Widget password_box =
      tk::create(content(), "ttk::labelframe", {{"-text", "Password protect this backup"}, {"-padding", 12}});
  password_box.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});
  tk::label(password_box, {{"-text", "Password"}}).pack({{"-anchor", "w"}});
  // The -show character masks what is typed. The text itself still sits in password_var_ until a
  // successful export clears it.
  password_entries_[0] = tk::Entry::create(password_box, {{"-textvariable", password_var_.name()}, {"-show", "•"}});
  password_entries_[0].pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 8})}});
  tk::label(password_box, {{"-text", "Confirm Password"}}).pack({{"-anchor", "w"}});
  password_entries_[1] = tk::Entry::create(password_box, {{"-textvariable", confirm_var_.name()}, {"-show", "•"}});
  password_entries_[1].pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  tk::label(password_box,
            {{"-text", "Keep this password somewhere safe — there is no way to recover the backup without it."},
             {"-style", "Muted.TLabel"},
             {"-wraplength", 520}})
      .pack({{"-anchor", "w"}, {"-pady", tk::Word::list({8, 0})}});

  export_button_ =
      tk::button(content(), {{"-text", "Export Backup..."}, {"-style", "Brand.TButton"}}, [this] { export_backup(); });
  export_button_.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({4, 0})}});
  // It starts blank, and only export_backup writes to it, either after a finished export or after
  // a failed one.
  status_label_ = tk::label(content(), {{"-text", ""}, {"-style", "Muted.TLabel"}, {"-wraplength", 560}});
  status_label_.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({8, 0})}});
}

// Disabling a tick leaves its value alone. When the user goes back to "custom", the earlier ticks
// reappear as they were.
void BackupScreen::update_scope_state() {
  const bool custom = scope_var_.text() == "custom";
  for (const tk::Widget& box : checkboxes_) box.set_enabled(custom);
}

// The steps run in a fixed order: password checks, scope, save dialog, export, report. Each early
// return leaves the form exactly as the user left it.
void BackupScreen::export_backup() {
  tk::Dialogs& dialogs = widget().interp().dialogs();
  const std::string password = password_var_.text();
  const std::string confirmation = confirm_var_.text();
  // Only an empty password is refused here. A password made of spaces passes, because the text is
  // not stripped.
  if (password.empty()) {
    dialogs.show_error("Invalid input", "Enter a password.");
    return;
  }
  if (password != confirmation) {
    dialogs.show_error("Invalid input", "Passwords do not match.");
    return;
  }
  // The raw interpreter is needed to read the tick variables as booleans.
  Tcl_Interp* raw = widget().interp().raw();
  const backup::BackupScope scope =
      backup_scope_for(scope_var_.text(), include_db_var_.get().as_bool(raw), include_attachments_var_.get().as_bool(raw),
                       include_branding_var_.get().as_bool(raw));

  tk::FileDialogRequest request;
  request.title = "Save Backup As";
  request.file_types = {{"Zip archive", {"*.zip"}}};
  request.default_extension = ".zip";
  request.initial_file = default_backup_file_name(ids::today_local());
  request.initial_dir = file_choice::start_folder();
  const std::optional<std::filesystem::path> target = dialogs.ask_save_as_file(request);
  // If the dialog is cancelled, nothing is exported and nothing is reported, and both password
  // fields keep their text.
  if (!target) return;

  const backup::BackupResult result = backup::export_backup(target->string(), password, scope);
  // For example, a success with 12 files shows "Backup saved: <path> (12 file(s)).". If no
  // saved_path comes back, the path part is empty.
  if (result.ok) {
    status_label_.configure({{"-text", "Backup saved: " + result.saved_path.value_or("") + " (" +
                                           std::to_string(result.file_count) + " file(s))."}});
    // The passwords are cleared only after a success, so the user can retry a failed export
    // without typing them again.
    password_var_.set("");
    confirm_var_.set("");
    return;
  }
  // An error that is missing or empty falls back to the generic "Backup failed.".
  status_label_.configure(
      {{"-text", result.error && !result.error->empty() ? *result.error : std::string("Backup failed.")}});
}

}  // namespace ostrac
