#pragma once

#include <array>
#include <string>

#include "app/backup.h"
#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

// What the export gets for a scope choice: "full" is everything whatever the ticks say; any other
// choice takes the ticks as they are.
backup::BackupScope backup_scope_for(const std::string& scope, bool include_database, bool include_attachments,
                                     bool include_branding);

// "palvane-ostrac-backup-YYYY-MM-DD.zip" for the given date.
std::string default_backup_file_name(const std::string& date);

// The "Backup" tab: exports everything, or a chosen part, as one password-protected zip that the
// user keeps. The outcome goes to a status line; the passwords are cleared only after a success.
class BackupScreen : public ScrollableFrame {
 public:
  explicit BackupScreen(const tk::Widget& parent);

  // For tests.
  const tk::Variable& scope_var() const { return scope_var_; }
  const tk::Variable& include_db_var() const { return include_db_var_; }
  const tk::Variable& include_attachments_var() const { return include_attachments_var_; }
  const tk::Variable& include_branding_var() const { return include_branding_var_; }
  const tk::Variable& password_var() const { return password_var_; }
  const tk::Variable& confirm_var() const { return confirm_var_; }
  const std::array<tk::Widget, 2>& scope_radios() const { return scope_radios_; }
  const std::array<tk::Widget, 3>& checkboxes() const { return checkboxes_; }
  const std::array<tk::Entry, 2>& password_entries() const { return password_entries_; }
  const tk::Widget& export_button() const { return export_button_; }
  const tk::Widget& status_label() const { return status_label_; }

 private:
  void build();
  void update_scope_state();
  void export_backup();

  tk::Variable scope_var_;
  tk::Variable include_db_var_;
  tk::Variable include_attachments_var_;
  tk::Variable include_branding_var_;
  tk::Variable password_var_;
  tk::Variable confirm_var_;
  std::array<tk::Widget, 2> scope_radios_;
  std::array<tk::Widget, 3> checkboxes_;
  std::array<tk::Entry, 2> password_entries_;
  tk::Widget export_button_;
  tk::Widget status_label_;
};

}  // namespace ostrac
