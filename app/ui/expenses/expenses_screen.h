#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/record_form.h"
#include "app/ui/widgets/record_rows.h"

namespace ostrac {

namespace expenses_screen {

// The last entry of the category choice; choosing it asks for a new category.
inline constexpr const char* ADD_NEW_SENTINEL = "+ Add new category...";

}  // namespace expenses_screen

// What the expense form stores: trimmed date and category, the amount in paisa-rounded taka,
// the trimmed note or none for a blank one.
struct ExpenseFormValues {
  std::string date;
  std::string category;
  double amount = 0.0;
  std::optional<std::string> note;

  bool operator==(const ExpenseFormValues&) const = default;
};

// The expense form's checks, in order: the values to store, or the message of the first failure.
std::variant<ExpenseFormValues, std::string> check_expense_form(const std::string& date_text,
                                                                const std::string& category_text,
                                                                const std::string& amount_text,
                                                                const std::string& note_text);

// The "Daily Expenses" tab: one form adds an expense or changes the one being edited; the list
// shows the newest 500 expenses matching the search box, rebuilt on every key release there.
class ExpensesScreen : public ScrollableFrame {
 public:
  explicit ExpensesScreen(const tk::Widget& parent);

  // Rebuilds the list from the search text as typed; the form and its mode stay as they are.
  void refresh();

  // Extra methods (for testing)
  const tk::Widget& form_frame() const { return form_.frame(); }
  const tk::Entry& date_entry() const { return date_entry_; }
  const tk::Combobox& category_combo() const { return category_combo_; }
  const tk::Entry& amount_entry() const { return amount_entry_; }
  const tk::Entry& note_entry() const { return note_entry_; }
  const tk::Entry& search_entry() const { return search_entry_; }
  const tk::Variable& date_var() const { return *date_var_; }
  const tk::Variable& category_var() const { return *category_var_; }
  const tk::Variable& amount_var() const { return *amount_var_; }
  const tk::Variable& note_var() const { return *note_var_; }
  const tk::Variable& search_var() const { return *search_var_; }
  const tk::Widget& save_button() const { return form_.save_button(); }
  const tk::Widget& cancel_edit_button() const { return form_.cancel_edit_button(); }
  const tk::Widget& edit_button() const { return edit_button_; }
  const tk::Widget& delete_button() const { return delete_button_; }
  const tk::Treeview& tree() const { return tree_; }
  const std::optional<std::string>& editing_expense_id() const { return form_.editing_id(); }
  // The expense a list row shows, or nothing.
  std::optional<std::string> expense_of_row(const std::string& row) const { return rows_.id_of(row); }

 private:
  void build();
  void on_category_selected();
  void reload_categories(const std::string& selected);
  void save();
  void start_edit();
  void cancel_edit();
  void delete_selected();
  // The expense of the topmost selected row; nothing (after the box) when no row is selected,
  // nothing without a message when the row has no expense.
  std::optional<std::string> selected_expense();

  RecordForm form_;
  RecordRows rows_;

  std::unique_ptr<tk::Variable> date_var_;
  std::unique_ptr<tk::Variable> category_var_;
  std::unique_ptr<tk::Variable> amount_var_;
  std::unique_ptr<tk::Variable> note_var_;
  std::unique_ptr<tk::Variable> search_var_;
  tk::Entry date_entry_;
  tk::Combobox category_combo_;
  tk::Entry amount_entry_;
  tk::Entry note_entry_;
  tk::Entry search_entry_;
  tk::Widget edit_button_;
  tk::Widget delete_button_;
  tk::Treeview tree_;
};

}  // namespace ostrac
