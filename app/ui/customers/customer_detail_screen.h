#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/repositories/customers.h"
#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/line_items.h"

namespace ostrac {

class InvoiceForm;
class PaymentForm;

namespace customer_detail_screen {

// The "Shipment Mode" choices of the invoice forms; the empty one means no mode.
inline constexpr std::array<const char*, 4> SHIPMENT_MODES = {"", "AIR", "SEA", "ROAD"};
inline constexpr const char* ADD_NEW_SERVICE_SENTINEL = line_items::ADD_NEW_SERVICE_SENTINEL;

}  // namespace customer_detail_screen

// One customer's file inside the "Customer Files" tab: header, totals, the invoice and payment
// entry forms, the combined ledger and its row actions. Built once; refresh() reloads the parts
// that change. A customer that does not exist gets only "Customer not found." and "← Back".
class CustomerDetailScreen : public ScrollableFrame {
 public:
  CustomerDetailScreen(const tk::Widget& parent, std::string customer_id, std::function<void()> on_back);
  ~CustomerDetailScreen() override;

  // Reloads the totals cards, the payment form's invoice choices and the ledger (with the
  // search text). Does nothing on a file built for a missing customer.
  void refresh();

  const std::string& customer_id() const { return customer_id_; }
  // False when the file was built for a missing customer.
  bool found() const { return found_; }

  // Prints one stored invoice of this customer on the configured printer and reports the outcome
  // in a message box.
  void print_invoice(const std::string& invoice_id);

  // The id of the topmost selected ledger row when it is an invoice (payment) row.
  std::optional<std::string> selected_invoice_id() const;
  std::optional<std::string> selected_payment_id() const;

  // For tests (valid only when found()).
  const tk::Widget& stats_frame() const { return stats_frame_; }
  const tk::Treeview& ledger_tree() const { return ledger_tree_; }
  const tk::Variable& ledger_search_var() const { return *ledger_search_; }
  const tk::Entry& ledger_search_entry() const { return ledger_search_entry_; }
  InvoiceForm& invoice_form() const { return *invoice_form_; }
  PaymentForm& payment_form() const { return *payment_form_; }
  // "Print Selected Invoice", "Manage Attachments", "Edit Selected Invoice", "Delete Selected
  // Invoice", "Edit Selected Payment", "Delete Selected Payment".
  const std::vector<tk::Widget>& action_buttons() const { return action_buttons_; }

 private:
  std::optional<CustomerRow> customer() const;
  void build();
  void build_not_found();
  void build_header(const CustomerRow& customer);
  void build_ledger();
  void build_cards(std::int64_t count, double bill, double paid, double due);

  void print_selected_invoice();
  void manage_attachments();
  void edit_selected_invoice();
  void delete_selected_invoice();
  void edit_selected_payment();
  void delete_selected_payment();
  void on_ledger_double_click();
  void show_payment_details(const std::string& payment_id);
  std::optional<std::string> selected_of_kind(const char* kind) const;
  // The selected row's id, or nothing after the "Select a row" box.
  std::optional<std::string> invoice_row_or_ask() const;
  std::optional<std::string> payment_row_or_ask() const;

  std::string customer_id_;
  std::function<void()> on_back_;
  bool found_ = false;
  tk::Widget stats_frame_;
  std::unique_ptr<InvoiceForm> invoice_form_;
  std::unique_ptr<PaymentForm> payment_form_;
  std::unique_ptr<tk::Variable> ledger_search_;
  tk::Entry ledger_search_entry_;
  tk::Treeview ledger_tree_;
  std::vector<tk::Widget> action_buttons_;
};

}  // namespace ostrac
