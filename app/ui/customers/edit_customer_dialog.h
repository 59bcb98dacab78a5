#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/modal_window.h"

namespace ostrac {

// The modal "Edit Customer File" window: name, mobile, e-mail, company and address of one
// customer, written back in one update that marks the customer for the next sync. The customer
// code is neither shown nor changed.
class EditCustomerDialog : public std::enable_shared_from_this<EditCustomerDialog> {
 public:
  // Opens the dialog and returns at once; the dialog keeps itself alive until its window is
  // closed, and closes with `parent`. `on_saved` runs once the window is gone, after a save, or
  // after a save found the customer deleted meanwhile (so that the opener's list drops it), never
  // for a parent that is gone. When no customer has that id, no window is left and nothing is shown.
  static std::shared_ptr<EditCustomerDialog> open(const tk::Widget& parent, std::string customer_id,
                                                  std::function<void()> on_saved);
  ~EditCustomerDialog();
  EditCustomerDialog(const EditCustomerDialog&) = delete;
  EditCustomerDialog& operator=(const EditCustomerDialog&) = delete;

  const ModalWindow& modal() const { return *modal_; }
  bool is_open() const { return modal_->window().exists(); }

  // Extra accessors (for testing).
  const tk::Variable& name_var() const { return *name_var_; }
  const tk::Variable& mobile_var() const { return *mobile_var_; }
  const tk::Variable& email_var() const { return *email_var_; }
  const tk::Variable& company_var() const { return *company_var_; }
  const tk::Variable& address_var() const { return *address_var_; }
  const tk::Widget& save_button() const { return save_button_; }
  const tk::Widget& cancel_button() const { return cancel_button_; }

 private:
  EditCustomerDialog(const tk::Widget& parent, std::string customer_id, std::function<void()> on_saved);
  // False when the customer does not exist (the window is then closed).
  bool build();
  void save();

  std::string customer_id_;
  OwnerLink owner_;
  std::unique_ptr<ModalWindow> modal_;
  std::unique_ptr<ScrollableFrame> body_;
  std::unique_ptr<tk::Variable> name_var_;
  std::unique_ptr<tk::Variable> mobile_var_;
  std::unique_ptr<tk::Variable> email_var_;
  std::unique_ptr<tk::Variable> company_var_;
  std::unique_ptr<tk::Variable> address_var_;
  tk::Widget save_button_;
  tk::Widget cancel_button_;
};

}  // namespace ostrac
