#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/customers/ledger.h"
#include "app/ui/tk/widget.h"

namespace ostrac {

namespace payment_form {

inline constexpr std::array<const char*, 5> METHODS = {"cash", "bank", "bKash", "Nagad", "other"};

// The form's texts at the moment of "Save Payment".
struct Input {
  std::optional<std::string> invoice_id;  // the chosen open invoice, if any
  std::string date;
  std::string amount;
  std::string method;
  std::string custom_method;
  std::string note;
};

// A payment ready for the repository.
struct Payment {
  std::string invoice_id;
  std::string date;
  double amount = 0.0;
  std::string method;
  std::optional<std::string> note;
};

// The form's checks in order; the payment, or the "Invalid input" sentence.
struct Checked {
  std::optional<Payment> payment;
  std::string error;
};
Checked check(const Input& input);

}  // namespace payment_form

// The "Add Payment" form of a customer file: a payment against one of the customer's open invoices.
class PaymentForm {
 public:
  // Builds the form as a label frame in grid cell (0, 1) of `parent`. `reload` is the file's
  // reload, run after a recorded payment.
  PaymentForm(const tk::Widget& parent, std::function<void()> reload);
  ~PaymentForm();
  PaymentForm(const PaymentForm&) = delete;
  PaymentForm& operator=(const PaymentForm&) = delete;

  // Offers these invoices. The invoice chosen before stays chosen while it is still offered;
  // otherwise the first is chosen (or nothing, when none is open).
  void set_open_invoices(const std::vector<ledger::OpenInvoice>& open);
  // The chosen invoice's id, if any.
  std::optional<std::string> chosen_invoice_id() const;

  void save();

  // For tests.
  const tk::Widget& frame() const { return frame_; }
  const tk::Combobox& invoice_combo() const { return invoice_combo_; }
  const tk::Variable& invoice_var() const { return *invoice_; }
  const std::vector<std::string>& invoice_ids() const { return invoice_ids_; }
  const tk::Variable& date_var() const { return *date_; }
  const tk::Variable& amount_var() const { return *amount_; }
  const tk::Variable& method_var() const { return *method_; }
  const tk::Combobox& method_combo() const { return method_combo_; }
  const tk::Variable& custom_method_var() const { return *custom_method_; }
  const tk::Entry& custom_method_entry() const { return custom_method_entry_; }
  const tk::Variable& note_var() const { return *note_; }
  const tk::Widget& save_button() const { return save_button_; }

 private:
  std::function<void()> reload_;
  tk::Widget frame_;
  std::unique_ptr<tk::Variable> invoice_, date_, amount_, method_, custom_method_, note_;
  tk::Combobox invoice_combo_;
  std::vector<std::string> invoice_ids_;
  tk::Combobox method_combo_;
  tk::Entry custom_method_entry_;
  tk::Widget save_button_;
};

}  // namespace ostrac
