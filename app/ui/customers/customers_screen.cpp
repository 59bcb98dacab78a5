/*
 * Runs the customers tab, which switches between a list view and a single customer file. The list
 * view holds the creation form, the search box, the customer tree and its action buttons.
 * refresh_list fills the tree and rebuilds row_ids_, which maps each tree item to a customer id
 * for the selection actions. open_customer replaces any earlier CustomerDetailScreen inside
 * detail_container_ and hides the list. show_list reverses that but keeps the detail screen alive
 * while hidden. current_detail_screen_ is set only while a file is shown, and refresh_current uses
 * it to choose what to reload.
 */
#include "app/ui/customers/customers_screen.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/db/repositories/customers.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/customers/edit_customer_dialog.h"
#include "app/ui/customers/form_fields.h"
#include "app/ui/styles.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {
namespace {

// A balance counts as open only beyond this tolerance.

const std::vector<styles::ColumnSpec> COLUMNS = {
    {"code", "Code", 90, "w"},         {"name", "Name", 180, "w"},         {"mobile", "Mobile", 120, "w"},
    {"company", "Company", 160, "w"}, {"invoices", "Invoices", 80, "w"}, {"due", "Due", 110, "w"},
};

// The ids come out in the order of COLUMNS, and that order must match the value order refresh_list
// builds.
std::vector<std::string> column_ids() {
  std::vector<std::string> ids;
  for (const styles::ColumnSpec& column : COLUMNS) ids.push_back(column.id);
  return ids;
}

}  // namespace

// For example, ("Ann", 2) gives: Delete customer "Ann"? This also deletes their 2 invoices and all
// payment records. This cannot be undone here. With a count of 0, the middle sentence is dropped.
std::string delete_customer_question(const std::string& name, std::int64_t invoice_count) {
  std::string question = "Delete customer \"" + name + "\"?";
  if (invoice_count > 0) {
    question += " This also deletes their " + std::to_string(invoice_count) + " invoice" +
                (invoice_count == 1 ? "" : "s") + " and all payment records.";
  }
  return question + " This cannot be undone here.";
}

// show_list packs the list and fills the tree, so the tab opens on a loaded list.
CustomersScreen::CustomersScreen(const tk::Widget& parent) : frame_(tk::frame(parent, {{"-padding", 12}})) {
  build();
  show_list();
}

CustomersScreen::~CustomersScreen() {
  // Widgets before their text variables, so that no entry re-creates a variable it loses.
  detail_screen_.reset();
  list_container_.reset();
  if (frame_->exists()) frame_->destroy();
}

// The detail container starts empty and unpacked, and it is shown only by open_customer.
void CustomersScreen::build() {
  list_container_ = std::make_unique<ScrollableFrame>(widget());
  detail_container_ = tk::frame(widget());
  build_list(list_container_->content());
}

void CustomersScreen::build_list(const tk::Widget& parent) {
  tk::Interpreter& interp = parent.interp();
  const tk::Widget form =
      tk::create(parent, "ttk::labelframe", {{"-text", "Create New Customer File"}, {"-padding", 12}}, "lf");
  form.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 12})}});

  const tk::Widget row1 = tk::frame(form);
  row1.pack({{"-fill", "x"}});
  name_var_ = std::make_unique<tk::Variable>(interp);
  mobile_var_ = std::make_unique<tk::Variable>(interp);
  inline_field(row1, "Name *", *name_var_);
  inline_field(row1, "Mobile", *mobile_var_);

  const tk::Widget row2 = tk::frame(form);
  row2.pack({{"-fill", "x"}, {"-pady", tk::Word::list({8, 0})}});
  email_var_ = std::make_unique<tk::Variable>(interp);
  company_var_ = std::make_unique<tk::Variable>(interp);
  inline_field(row2, "Email", *email_var_);
  inline_field(row2, "Company", *company_var_);

  const tk::Widget row3 = tk::frame(form);
  row3.pack({{"-fill", "x"}, {"-pady", tk::Word::list({8, 0})}});
  address_var_ = std::make_unique<tk::Variable>(interp);
  code_var_ = std::make_unique<tk::Variable>(interp);
  // Address gets width 3 and so stretches. Customer Code gets 1 and keeps a fixed entry.
  inline_field(row3, "Address", *address_var_, 3);
  inline_field(row3, "Customer Code", *code_var_, 1);

  create_button_ = tk::button(form, {{"-text", "Create Customer File"}, {"-style", "Brand.TButton"}},
                              [this] { create_customer(); });
  create_button_.pack({{"-anchor", "e"}, {"-pady", tk::Word::list({10, 0})}});

  const tk::Widget search_bar = tk::frame(parent);
  search_bar.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 8})}});
  tk::label(search_bar, {{"-text", "Search"}}).pack({{"-side", "left"}});
  search_var_ = std::make_unique<tk::Variable>(interp);
  search_entry_ = tk::Entry::create(search_bar, {{"-textvariable", search_var_->name()}, {"-width", 30}});
  search_entry_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  search_entry_.bind("<KeyRelease>", [this] { refresh_list(); });

  tree_ = tk::Treeview::create(parent, column_ids(), {{"-show", "headings"}});
  styles::setup_tree_columns(tree_, COLUMNS);
  tree_.tag_configure("has_due", {{"-foreground", styles::RED_600}});
  tree_.pack({{"-fill", "both"}, {"-expand", 1}});
  tree_.bind("<Double-1>", [this] { open_selected(); });

  const tk::Widget actions = tk::frame(parent);
  actions.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({8, 0})}});
  open_button_ = tk::button(actions, {{"-text", "Open (or double-click a row)"}}, [this] { open_selected(); });
  open_button_.pack({{"-side", "left"}});
  edit_button_ = tk::button(actions, {{"-text", "Edit Selected"}}, [this] { edit_selected(); });
  edit_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  delete_button_ = tk::button(actions, {{"-text", "Delete Selected"}}, [this] { delete_selected(); });
  delete_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
}

// Only width > 1 matters: any such value stretches and fills, so 2 and 3 lay out the same.
// Anything else gives a fixed 20-character entry.
void CustomersScreen::inline_field(const tk::Widget& parent, const char* label, const tk::Variable& var,
                                   int width) {
  const bool stretch = width > 1;
  const tk::Widget field = tk::frame(parent);
  field.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", stretch ? 1 : 0}, {"-padx", tk::Word::list({0, 10})}});
  tk::label(field, {{"-text", label}}).pack({{"-anchor", "w"}});
  if (stretch) {
    tk::Entry::create(field, {{"-textvariable", var.name()}}).pack({{"-fill", "x"}, {"-anchor", "w"}});
  } else {
    tk::Entry::create(field, {{"-textvariable", var.name()}, {"-width", 20}}).pack({{"-anchor", "w"}});
  }
}

void CustomersScreen::create_customer() {
  tk::Dialogs& dialogs = widget().interp().dialogs();
  // The name is stripped first, so a name made only of spaces counts as empty.
  const std::string name = unicode::strip(name_var_->text());
  if (name.empty()) {
    dialogs.show_error("Invalid input", "Enter the customer's name.");
    return;
  }
  std::string code = unicode::strip(code_var_->text());
  // A generated code still goes through the code_exists check below, just like a typed one.
  if (code.empty()) code = customers::next_free_customer_code();
  if (customers::code_exists(code)) {
    dialogs.show_error("Invalid input", "This customer code already exists.");
    return;
  }
  const std::string id = customers::create_customer(code, name, form_fields::text_or_null(*mobile_var_),
                                                    form_fields::text_or_null(*email_var_), form_fields::text_or_null(*company_var_),
                                                    form_fields::text_or_null(*address_var_));
  // The loop runs over pointers to the unique_ptrs, so it can reset all six fields, including the
  // code, in one pass.
  for (const auto* var : {&name_var_, &mobile_var_, &email_var_, &company_var_, &address_var_, &code_var_}) {
    (*var)->set("");
  }
  refresh_list();
  // The new customer's file opens at once, which hides the list.
  open_customer(id);
}

// The tree and row_ids_ are cleared together so that no stale item id keeps a customer id.
void CustomersScreen::refresh_list() {
  tree_.clear();
  row_ids_.clear();
  const std::vector<customers::CustomerListEntry> rows = customers::list_with_totals(search_var_->text());
  // Each row's values go straight into one Tcl list; the words many rows share are made once.
  const tk::Obj empty = tk::Obj::text("");
  const tk::Obj due_tags = tk::Obj::list({tk::Obj::text("has_due")});
  const tk::Obj no_tags = tk::Obj::list(std::span<const tk::Obj>());
  const auto optional_text = [&](const std::optional<std::string>& text) {
    return text && !text->empty() ? tk::Obj::text(*text) : empty;
  };
  std::vector<tk::Obj> values;
  std::vector<tk::Obj> tags;
  values.reserve(rows.size());
  tags.reserve(rows.size());
  for (const customers::CustomerListEntry& row : rows) {
    values.push_back(tk::Obj::list({tk::Obj::text(row.customer_code), tk::Obj::text(row.name),
                                    optional_text(row.mobile), optional_text(row.company),
                                    tk::Obj::integer(row.invoice_count), tk::Obj::text(currency::format_bdt(row.due))}));
    // Rows whose due is above MONEY_TOLERANCE get the "has_due" tag, which colours them red. A due
    // at or below the tolerance counts as settled.
    tags.push_back(row.due > numbers::MONEY_TOLERANCE ? due_tags : no_tags);
  }
  const std::vector<std::string> items = tree_.insert_rows(values, tags);
  row_ids_.reserve(items.size());
  // Pairing items[i] with rows[i] needs insert_rows to return item ids in the same order as the
  // values it was given.
  for (std::size_t i = 0; i < items.size(); ++i) row_ids_.emplace(items[i], rows[i].id);
}

// It returns an empty string both when nothing is selected and when the selected item has no entry
// in row_ids_.
std::string CustomersScreen::selected_customer_id() const {
  const std::vector<std::string> selection = tree_.selection();
  if (selection.empty()) return {};
  const auto it = row_ids_.find(selection.front());
  return it == row_ids_.end() ? std::string() : it->second;
}

void CustomersScreen::open_selected() {
  const std::string id = selected_customer_id();
  if (!id.empty()) open_customer(id);
}

// An empty selection gets an info box. A selection with no mapped id returns without a message.
void CustomersScreen::edit_selected() {
  if (tree_.selection().empty()) {
    widget().interp().dialogs().show_info("Select a customer", "Select a customer first.");
    return;
  }
  const std::string id = selected_customer_id();
  if (id.empty()) return;
  EditCustomerDialog::open(widget(), id, [this] { refresh_list(); });
}

void CustomersScreen::delete_selected() {
  tk::Dialogs& dialogs = widget().interp().dialogs();
  if (tree_.selection().empty()) {
    dialogs.show_info("Select a customer", "Select a customer first.");
    return;
  }
  const std::string id = selected_customer_id();
  if (id.empty()) return;
  const std::optional<CustomerRow> customer = customers::get_by_id(id);
  if (!customer) return;
  // The count comes from loading the customer's invoices, and it is used only to word the
  // question.
  const auto invoice_count = static_cast<std::int64_t>(invoices::list_for_customer(id).size());
  if (!dialogs.ask_yes_no("Confirm", delete_customer_question(customer->name, invoice_count))) return;
  customers::delete_customer(id);
  refresh_list();
}

// current_detail_screen_ is cleared before the reset, so it never points at a destroyed screen.
// Any children left over are then removed before the new screen is built, and its back button
// calls show_list.
void CustomersScreen::open_customer(const std::string& customer_id) {
  list_container_->widget().pack_forget();
  current_detail_screen_ = nullptr;
  detail_screen_.reset();
  detail_container_.destroy_children();
  detail_screen_ = std::make_unique<CustomerDetailScreen>(detail_container_, customer_id, [this] { show_list(); });
  current_detail_screen_ = detail_screen_.get();
  detail_screen_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  detail_container_.pack({{"-fill", "both"}, {"-expand", 1}});
}

// The detail screen is only unpacked here, not destroyed. Clearing current_detail_screen_ is what
// makes refresh_current reload the list instead.
void CustomersScreen::show_list() {
  current_detail_screen_ = nullptr;
  detail_container_.pack_forget();
  list_container_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  refresh_list();
}

void CustomersScreen::refresh_current() {
  // Decided from the state, not from what Tk has mapped: on another tab the list is not mapped.
  if (!current_detail_screen_) {
    refresh_list();
    return;
  }
  // If the open customer has been deleted, the view falls back to the list instead of refreshing a
  // file for a customer that no longer exists.
  if (!customers::get_by_id(current_detail_screen_->customer_id())) {
    show_list();
    return;
  }
  current_detail_screen_->refresh();
}

}  // namespace ostrac
