/*
 * Checks the Daily Expenses form and runs the tab that adds, edits, lists, searches and deletes
 * expenses. build() lays out the fields inside a RecordForm, then the search row, the list and the
 * action buttons. RecordForm holds the id of the expense being edited, and RecordRows maps list
 * rows to expense ids. refresh() refills the list from the repository using the current search
 * text, and each successful save or delete ends with it. Every category choice list ends with the
 * add-new sentinel. Choosing the sentinel asks for a new name and reloads the choices.
 */
#include "app/ui/expenses/expenses_screen.h"

#include <vector>

#include "app/db/repositories/expense_categories.h"
#include "app/db/repositories/expenses.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {
namespace {

std::vector<std::string> category_choices() {
  // Active categories come first and the sentinel last, so the sentinel is always the final entry.
  std::vector<std::string> names = expense_categories::list_active();
  names.emplace_back(expenses_screen::ADD_NEW_SENTINEL);
  return names;
}

}  // namespace

std::variant<ExpenseFormValues, std::string> check_expense_form(const std::string& date_text,
                                                                const std::string& category_text,
                                                                const std::string& amount_text,
                                                                const std::string& note_text) {
  ExpenseFormValues values;
  // The category is trimmed before the date is checked, but the date's message still comes first.
  values.category = unicode::strip(category_text);
  values.date = unicode::strip(date_text);
  if (values.date.empty()) return std::string("Enter a date.");
  // The sentinel is refused as a category, so it can never be stored.
  if (values.category.empty() || values.category == expenses_screen::ADD_NEW_SENTINEL) return std::string("Choose a category.");
  // An empty box counts as no amount; a box of blanks is not a number.
  double amount = 0.0;
  if (!amount_text.empty()) {
    const std::optional<double> parsed = numbers::parse_number(amount_text);
    if (!parsed) return std::string("Enter the amount as a number.");
    amount = *parsed;
  }
  // The positive test applies to the rounded amount, and the negated comparison also rejects a
  // NaN.
  values.amount = numbers::round2(amount);
  if (!(values.amount > 0)) return std::string("Enter an amount.");
  std::string note = unicode::strip(note_text);
  // A note that is blank after trimming stays unset.
  if (!note.empty()) values.note = std::move(note);
  return values;
}

ExpensesScreen::ExpensesScreen(const tk::Widget& parent) : ScrollableFrame(parent, {{"-padding", 12}}) {
  build();
  refresh();
}

void ExpensesScreen::build() {
  tk::Interpreter& interp = content().interp();
  const std::vector<std::string> categories = category_choices();
  date_var_ = std::make_unique<tk::Variable>(interp, ids::today_local());
  // The first category; with none, only the "+ Add new category..." entry is there.
  category_var_ = std::make_unique<tk::Variable>(interp, categories.size() > 1 ? categories.front() : "");
  amount_var_ = std::make_unique<tk::Variable>(interp);
  note_var_ = std::make_unique<tk::Variable>(interp);
  search_var_ = std::make_unique<tk::Variable>(interp);

  form_.build(content(), {"Add Daily Expense", "Edit Daily Expense", "Save Expense", "Update Expense"});

  const tk::Widget fields = tk::frame(form_.frame());
  fields.pack({{"-fill", "x"}});
  // Each field gets its own frame, packed to the left, with its label above the widget.
  const auto column = [&](const char* title) {
    const tk::Widget frame = tk::frame(fields);
    frame.pack({{"-side", "left"}, {"-padx", tk::Word::list({0, 10})}});
    tk::label(frame, {{"-text", title}}).pack({{"-anchor", "w"}});
    return frame;
  };
  date_entry_ = tk::Entry::create(column("Date"), {{"-textvariable", date_var_->name()}, {"-width", 14}});
  date_entry_.pack();
  category_combo_ = tk::Combobox::create(
      column("Category"), {{"-textvariable", category_var_->name()}, {"-state", "readonly"}, {"-width", 28}});
  category_combo_.set_values(categories);
  category_combo_.pack();
  // Choosing the sentinel entry opens the new-category prompt.
  category_combo_.bind("<<ComboboxSelected>>", [this] { on_category_selected(); });
  amount_entry_ = tk::Entry::create(column("Amount (৳)"), {{"-textvariable", amount_var_->name()}, {"-width", 14}});
  amount_entry_.pack();

  const tk::Widget notes = tk::frame(form_.frame());
  notes.pack({{"-fill", "x"}, {"-pady", tk::Word::list({8, 0})}});
  tk::label(notes, {{"-text", "Notes"}}).pack({{"-anchor", "w"}});
  note_entry_ = tk::Entry::create(notes, {{"-textvariable", note_var_->name()}});
  note_entry_.pack({{"-fill", "x"}});

  form_.add_buttons([this] { save(); }, [this] { cancel_edit(); });

  const tk::Widget search_row = tk::frame(content());
  search_row.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 8})}});
  tk::label(search_row, {{"-text", "Search"}}).pack({{"-side", "left"}});
  search_entry_ = tk::Entry::create(search_row, {{"-textvariable", search_var_->name()}, {"-width", 30}});
  search_entry_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  // Every key release reruns refresh(), so the list is queried again on each keystroke.
  search_entry_.bind("<KeyRelease>", [this] { refresh(); });

  tree_ = tk::Treeview::create(content(), {"date", "category", "amount", "note"},
                               {{"-show", "headings"}, {"-height", 12}});
  tree_.pack({{"-fill", "both"}, {"-expand", 1}, {"-pady", tk::Word::list({4, 8})}});
  styles::setup_tree_columns(tree_, {{"date", "Date", 100, "w"},
                                     {"category", "Category", 220, "w"},
                                     {"amount", "Amount", 110, "w"},
                                     {"note", "Note", std::nullopt, "w"}});

  const tk::Widget actions = tk::frame(content());
  actions.pack({{"-anchor", "w"}});
  edit_button_ = tk::button(actions, {{"-text", "Edit Selected Expense"}}, [this] { start_edit(); });
  edit_button_.pack({{"-side", "left"}});
  delete_button_ = tk::button(actions, {{"-text", "Delete Selected Expense"}}, [this] { delete_selected(); });
  delete_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
}

void ExpensesScreen::on_category_selected() {
  // Only the sentinel entry triggers the prompt. Ordinary categories just stay selected.
  if (category_var_->text() != expenses_screen::ADD_NEW_SENTINEL) return;
  const std::optional<std::string> answer =
      content().interp().dialogs().ask_string("New Category", "Enter the new expense category name:", widget().path());
  // A cancelled prompt gives no answer, which is treated like a blank name.
  const std::string name = unicode::strip(answer.value_or(""));
  if (name.empty()) {
    const std::vector<std::string> names = expense_categories::list_active();
    // Falls back to the first active category, or to empty when there is none, so the sentinel
    // does not stay selected in the variable.
    category_var_->set(names.empty() ? std::string() : names.front());
    return;
  }
  expense_categories::add_category(name);
  // The new name is both added to the choices and selected.
  reload_categories(name);
}

void ExpensesScreen::reload_categories(const std::string& selected) {
  // The choices are rebuilt before the variable is set, and the variable is set directly even if
  // the name is not among the active choices.
  category_combo_.set_values(category_choices());
  category_var_->set(selected);
}

void ExpensesScreen::refresh() {
  // Tree and row map are cleared together, so every row id maps to an expense in the current list.
  tree_.clear();
  rows_.clear();
  // Asks for at most 500 expenses and passes the search text exactly as typed.
  for (const ExpenseRow& expense : expenses::list_all(500, search_var_->text())) {
    rows_.add(tree_.insert({expense.date, expense.category, currency::format_bdt(expense.amount),
                            expense.note.value_or("")}),
              expense.id);
  }
}

void ExpensesScreen::save() {
  const auto checked =
      check_expense_form(date_var_->text(), category_var_->text(), amount_var_->text(), note_var_->text());
  if (const auto* message = std::get_if<std::string>(&checked)) {
    content().interp().dialogs().show_error("Invalid input", *message, widget().path());
    return;
  }
  const ExpenseFormValues& values = std::get<ExpenseFormValues>(checked);
  if (const std::optional<std::string> editing = form_.editing_id()) {
    // A false result means no expense with this id was updated.
    if (!expenses::update_expense(*editing, values.date, values.category, values.amount, values.note)) {
      // Removed meanwhile (a Refresh): keep what was typed, so that it can be saved as new.
      form_.leave_edit_mode();
      refresh();
      content().interp().dialogs().show_error(
          "Not saved", "This expense no longer exists; the changes were not saved.", widget().path());
      return;
    }
    // A successful update returns the form to add mode with today's date and empty amount and
    // note.
    cancel_edit();
  } else {
    expenses::create_expense(values.date, values.category, values.amount, values.note);
    // After a new expense, the date and category stay for the next entry.
    amount_var_->set("");
    note_var_->set("");
  }
  refresh();
}

std::optional<std::string> ExpensesScreen::selected_expense() {
  return rows_.selected(tree_, "Select an expense", "Select an expense first.", widget().path());
}

void ExpensesScreen::start_edit() {
  const std::optional<std::string> id = selected_expense();
  if (!id) return;
  // By id, not among the listed rows: a sync may have pushed it out of the newest 500.
  const std::optional<ExpenseRow> expense = expenses::get_by_id(*id);
  if (!expense) return;

  date_var_->set(expense->date);
  // Rebuilds the category choices and selects the stored category, even if that category is no
  // longer active.
  reload_categories(expense->category);
  amount_var_->set(numbers::format_number(expense->amount));
  note_var_->set(expense->note.value_or(""));
  // The form switches to edit mode only after every field holds the stored values.
  form_.enter_edit_mode(*id);
}

void ExpensesScreen::cancel_edit() {
  form_.leave_edit_mode();
  date_var_->set(ids::today_local());
  amount_var_->set("");
  note_var_->set("");
}

void ExpensesScreen::delete_selected() {
  const std::optional<std::string> id = selected_expense();
  if (!id) return;
  if (!content().interp().dialogs().ask_yes_no("Confirm", "Delete this expense?", widget().path())) return;
  expenses::delete_expense(*id);
  // If the deleted expense was being edited, the form leaves edit mode so a later save does not
  // target a removed id. When nothing is being edited, the comparison is false.
  if (form_.editing_id() == *id) cancel_edit();
  refresh();
}

}  // namespace ostrac
