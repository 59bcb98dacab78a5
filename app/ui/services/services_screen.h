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

// What the service form stores: the trimmed name and the price, none for a service without one.
struct ServiceFormValues {
  std::string name;
  std::optional<double> default_price;

  bool operator==(const ServiceFormValues&) const = default;
};

// The service form's checks, in order: the values to store, or the message of the first failure.
// A blank price box means no price; any finite number is a price, zero and negatives included.
std::variant<ServiceFormValues, std::string> check_service_form(const std::string& name_text,
                                                                const std::string& price_text);

// The "Services" tab: the catalogue of billable services offered by the invoice forms. One form
// adds a service or changes the one being edited; the list shows the active services matching
// the search box, rebuilt on every key release there.
class ServicesScreen : public ScrollableFrame {
 public:
  explicit ServicesScreen(const tk::Widget& parent);

  // Rebuilds the list from the search text as typed; no row stays selected.
  void refresh();

  // Extra methods (for testing)
  const tk::Widget& form_frame() const { return form_.frame(); }
  const tk::Entry& name_entry() const { return name_entry_; }
  const tk::Entry& price_entry() const { return price_entry_; }
  const tk::Entry& search_entry() const { return search_entry_; }
  const tk::Variable& name_var() const { return *name_var_; }
  const tk::Variable& price_var() const { return *price_var_; }
  const tk::Variable& search_var() const { return *search_var_; }
  const tk::Widget& save_button() const { return form_.save_button(); }
  const tk::Widget& cancel_edit_button() const { return form_.cancel_edit_button(); }
  const tk::Widget& edit_button() const { return edit_button_; }
  const tk::Widget& remove_button() const { return remove_button_; }
  const tk::Treeview& tree() const { return tree_; }
  const std::optional<std::string>& editing_service_id() const { return form_.editing_id(); }
  // The service a list row shows, or nothing.
  std::optional<std::string> service_of_row(const std::string& row) const { return rows_.id_of(row); }

 private:
  void build();
  void save();
  void start_edit();
  void cancel_edit();
  void delete_selected();
  // The service of the topmost selected row; nothing (after the box) when no row is selected,
  // nothing without a message when the row has no service.
  std::optional<std::string> selected_service();

  RecordForm form_;
  RecordRows rows_;

  std::unique_ptr<tk::Variable> name_var_;
  std::unique_ptr<tk::Variable> price_var_;
  std::unique_ptr<tk::Variable> search_var_;
  tk::Entry name_entry_;
  tk::Entry price_entry_;
  tk::Entry search_entry_;
  tk::Widget edit_button_;
  tk::Widget remove_button_;
  tk::Treeview tree_;
};

}  // namespace ostrac
