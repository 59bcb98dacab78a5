#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

class CustomerDetailScreen;

// The question asked before a customer file is deleted: the name as stored and, when there are
// any, the number of invoices that go with it.
std::string delete_customer_question(const std::string& name, std::int64_t invoice_count);

// The "Customer Files" tab. It shows either the customer list (a form that creates a customer
// file, a search box, the list with each customer's invoice count and due total, and the row
// actions) or one open customer file in the list's place, until that file's back button.
class CustomersScreen {
 public:
  // Builds the list view, shows it and loads it.
  explicit CustomersScreen(const tk::Widget& parent);
  ~CustomersScreen();
  CustomersScreen(const CustomersScreen&) = delete;
  CustomersScreen& operator=(const CustomersScreen&) = delete;

  // The screen's frame, to be placed by the caller (a notebook page).
  const tk::Widget& widget() const { return frame_.get(); }

  // Refills the list from the database, filtered by the search box's text as typed. A database
  // error passes to the caller and leaves the rows added so far.
  void refresh_list();
  // After a server refresh: reloads the list while it is the view; reloads the open file; goes
  // back to the (reloaded) list when the open file's customer no longer exists.
  void refresh_current();
  // Whether a customer's file is showing in place of the list.
  bool customer_file_open() const { return current_detail_screen_ != nullptr; }

  // Extra accessors (for testing).
  const ScrollableFrame& list_container() const { return *list_container_; }
  const tk::Widget& detail_container() const { return detail_container_; }
  CustomerDetailScreen* current_detail_screen() const { return current_detail_screen_; }
  const tk::Treeview& tree() const { return tree_; }
  // Tree item id -> customer id, one entry per row after every reload.
  const std::unordered_map<std::string, std::string>& row_ids() const { return row_ids_; }
  const tk::Variable& name_var() const { return *name_var_; }
  const tk::Variable& mobile_var() const { return *mobile_var_; }
  const tk::Variable& email_var() const { return *email_var_; }
  const tk::Variable& company_var() const { return *company_var_; }
  const tk::Variable& address_var() const { return *address_var_; }
  const tk::Variable& code_var() const { return *code_var_; }
  const tk::Variable& search_var() const { return *search_var_; }
  const tk::Widget& search_entry() const { return search_entry_; }
  const tk::Widget& create_button() const { return create_button_; }
  const tk::Widget& open_button() const { return open_button_; }
  const tk::Widget& edit_button() const { return edit_button_; }
  const tk::Widget& delete_button() const { return delete_button_; }

 private:
  void build();
  void build_list(const tk::Widget& parent);
  void inline_field(const tk::Widget& parent, const char* label, const tk::Variable& var, int width = 1);
  void create_customer();
  void open_selected();
  void edit_selected();
  void delete_selected();
  void open_customer(const std::string& customer_id);
  void show_list();
  // The customer id of the first selected row; empty when there is none.
  std::string selected_customer_id() const;

  tk::OwnedWidget frame_;
  std::unordered_map<std::string, std::string> row_ids_;
  // The open file, or null while the list is shown.
  CustomerDetailScreen* current_detail_screen_ = nullptr;
  // The last file opened, kept (hidden) after going back until the next open replaces it.
  std::unique_ptr<CustomerDetailScreen> detail_screen_;

  std::unique_ptr<ScrollableFrame> list_container_;
  tk::Widget detail_container_;
  std::unique_ptr<tk::Variable> name_var_;
  std::unique_ptr<tk::Variable> mobile_var_;
  std::unique_ptr<tk::Variable> email_var_;
  std::unique_ptr<tk::Variable> company_var_;
  std::unique_ptr<tk::Variable> address_var_;
  std::unique_ptr<tk::Variable> code_var_;
  std::unique_ptr<tk::Variable> search_var_;
  tk::Widget search_entry_;
  tk::Treeview tree_;
  tk::Widget create_button_;
  tk::Widget open_button_;
  tk::Widget edit_button_;
  tk::Widget delete_button_;
};

}  // namespace ostrac
