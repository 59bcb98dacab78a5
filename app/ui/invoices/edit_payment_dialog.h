#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/scrollable.h"
#include "app/ui/tk/widget.h"
#include "app/ui/widgets/modal_window.h"

namespace ostrac {

// The modal "Edit Payment" window: date, amount, method and note of a recorded payment. The
// repository checks the invoice's over-payment rule and recomputes its paid and due amounts.
class EditPaymentDialog : public std::enable_shared_from_this<EditPaymentDialog> {
 public:
  // Opens the dialog and returns at once; it keeps itself alive until its window is closed, and
  // closes with `parent`. `on_saved` runs once, after a save, once the window is gone. When no
  // payment has that id, no window is left and nothing is shown.
  static std::shared_ptr<EditPaymentDialog> open(const tk::Widget& parent, std::string payment_id,
                                                 std::function<void()> on_saved);
  ~EditPaymentDialog();
  EditPaymentDialog(const EditPaymentDialog&) = delete;
  EditPaymentDialog& operator=(const EditPaymentDialog&) = delete;

  const ModalWindow& modal() const { return *modal_; }
  bool is_open() const { return modal_->window().exists(); }

  // For tests.
  const tk::Variable& date_var() const { return *date_; }
  const tk::Variable& amount_var() const { return *amount_; }
  const tk::Variable& method_var() const { return *method_; }
  const tk::Variable& method_custom_var() const { return *method_custom_; }
  const tk::Variable& note_var() const { return *note_; }
  const tk::Combobox& method_combo() const { return method_combo_; }
  const tk::Entry& method_custom_entry() const { return method_custom_entry_; }
  const tk::Widget& save_button() const { return save_button_; }
  const tk::Widget& cancel_button() const { return cancel_button_; }

 private:
  EditPaymentDialog(const tk::Widget& parent, std::string payment_id, std::function<void()> on_saved);
  // False when the payment does not exist (the window is then closed).
  bool build();
  void save();

  std::string payment_id_;
  OwnerLink owner_;
  std::unique_ptr<ModalWindow> modal_;
  std::unique_ptr<ScrollableFrame> body_;
  std::unique_ptr<tk::Variable> date_, amount_, method_, method_custom_, note_;
  tk::Combobox method_combo_;
  tk::Entry method_custom_entry_;
  tk::Widget save_button_;
  tk::Widget cancel_button_;
};

}  // namespace ostrac
