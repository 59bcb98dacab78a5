/*
 * Checks the Add Payment form's texts into a payment for the repository and builds the Tk form
 * that collects them. PaymentForm keeps invoice_ids_ parallel to the labels in the invoice
 * combobox, so the combobox's selected index maps back to an invoice id. For that reason
 * set_open_invoices() refills both together. save() reads the current texts, runs
 * payment_form::check(), records the payment through the invoices repository, and then calls the
 * reload callback given at construction.
 */
#include "app/ui/customers/payment_form.h"

#include <algorithm>
#include <utility>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/customers/form_fields.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {

namespace payment_form {

Checked check(const Input& input) {
  // The checks run in a fixed order (invoice, date, amount), and only the first failure's sentence
  // is returned.
  if (!input.invoice_id) return {std::nullopt, "Choose an invoice."};
  std::string date = unicode::strip(input.date);
  // An undated payment would sort first, fall out of every month and be pushed as "".
  if (date.empty()) return {std::nullopt, "Enter the date."};
  const std::optional<double> read =
      input.amount.empty() ? std::optional<double>(0.0) : numbers::parse_number(input.amount);
  if (!read) return {std::nullopt, "Enter the amount as a number."};
  const double amount = numbers::round2(*read);
  // The positive test applies to the rounded amount, and the negated comparison also rejects a
  // NaN.
  if (!(amount > 0.0)) return {std::nullopt, "Enter an amount."};
  std::string method = input.method;
  // When "other" is chosen but the custom text is blank, the method stays the literal "other".
  if (method == "other") {
    std::string custom = unicode::strip(input.custom_method);
    if (!custom.empty()) method = std::move(custom);
  }
  std::optional<std::string> note = unicode::strip(input.note);
  // A note that is blank after trimming is stored as no note.
  if (note->empty()) note.reset();
  return {Payment{*input.invoice_id, std::move(date), amount, std::move(method), std::move(note)}, {}};
}

}  // namespace payment_form

PaymentForm::PaymentForm(const tk::Widget& parent, std::function<void()> reload) : reload_(std::move(reload)) {
  tk::Interpreter& interp = parent.interp();
  frame_ = tk::create(parent, "ttk::labelframe", {{"-text", "Add Payment"}, {"-padding", 10}}, "payment");
  frame_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}, {"-padx", tk::Word::list({6, 0})}});

  invoice_ = std::make_unique<tk::Variable>(interp);
  // The date starts at today's local date and the method at "cash", the first of METHODS.
  date_ = std::make_unique<tk::Variable>(interp, ids::today_local());
  amount_ = std::make_unique<tk::Variable>(interp);
  method_ = std::make_unique<tk::Variable>(interp, "cash");
  custom_method_ = std::make_unique<tk::Variable>(interp);
  note_ = std::make_unique<tk::Variable>(interp);

  tk::label(frame_, {{"-text", "Choose an invoice"}}).pack({{"-anchor", "w"}});
  // Read-only, so only the offered labels can be chosen, which keeps the selected index inside
  // invoice_ids_.
  invoice_combo_ = tk::Combobox::create(frame_, {{"-textvariable", invoice_->name()}, {"-state", "readonly"}});
  invoice_combo_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 8})}});

  form_fields::field(frame_, "Date (YYYY-MM-DD)", *date_);
  form_fields::field(frame_, "Amount", *amount_);
  tk::label(frame_, {{"-text", "Method"}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  const std::vector<std::string> methods(payment_form::METHODS.begin(), payment_form::METHODS.end());
  method_combo_ = tk::Combobox::create(
      frame_, {{"-textvariable", method_->name()}, {"-values", tk::Word(methods)}, {"-state", "readonly"}});
  method_combo_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  // The entry starts disabled to match the initial method "cash".
  custom_method_entry_ =
      tk::Entry::create(frame_, {{"-textvariable", custom_method_->name()}, {"-state", "disabled"}});
  custom_method_entry_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  // The custom entry's enabled state follows this selection event only.
  method_combo_.bind("<<ComboboxSelected>>",
                     [this] { custom_method_entry_.set_enabled(method_->text() == "other"); });
  form_fields::field(frame_, "Note", *note_);
  save_button_ = tk::button(frame_, {{"-text", "Save Payment"}, {"-style", "Brand.TButton"}}, [this] { save(); });
  save_button_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({8, 0})}});
}

PaymentForm::~PaymentForm() = default;

void PaymentForm::set_open_invoices(const std::vector<ledger::OpenInvoice>& open) {
  // The old choice is read before the values are replaced, while the index still refers to the old
  // invoice_ids_.
  const std::optional<std::string> before = chosen_invoice_id();
  std::vector<std::string> labels;
  invoice_ids_.clear();
  for (const ledger::OpenInvoice& invoice : open) {
    labels.push_back(invoice.label);
    invoice_ids_.push_back(invoice.invoice_id);
  }
  invoice_combo_.set_values(labels);
  if (open.empty()) {
    invoice_->set("");
    return;
  }
  // For example, if "b" was chosen and the new ids are "a", "b", the index becomes 1. If "b" is
  // gone, the first invoice, index 0, is chosen.
  int index = 0;
  if (before) {
    const auto kept = std::find(invoice_ids_.begin(), invoice_ids_.end(), *before);
    if (kept != invoice_ids_.end()) index = static_cast<int>(kept - invoice_ids_.begin());
  }
  invoice_combo_.select_index(index);
}

std::optional<std::string> PaymentForm::chosen_invoice_id() const {
  const int index = invoice_combo_.selected_index();
  // A negative or stale index gives no id, which check() then reports as "Choose an invoice."
  if (index < 0 || static_cast<std::size_t>(index) >= invoice_ids_.size()) return std::nullopt;
  return invoice_ids_[static_cast<std::size_t>(index)];
}

void PaymentForm::save() {
  tk::Dialogs& dialogs = frame_.interp().dialogs();
  const payment_form::Checked checked = payment_form::check({chosen_invoice_id(), date_->text(), amount_->text(),
                                                             method_->text(), custom_method_->text(), note_->text()});
  if (!checked.payment) {
    dialogs.show_error("Invalid input", checked.error);
    return;
  }
  const payment_form::Payment& payment = *checked.payment;
  // A RuleViolation from the repository is shown like an input error. Other exceptions pass to the
  // caller.
  try {
    invoices::record_payment(payment.invoice_id, payment.date, payment.amount, payment.method, payment.note);
  } catch (const RuleViolation& violation) {
    dialogs.show_error("Invalid input", violation.what());
    return;
  }
  // Only amount and note are cleared, so the date, the method and the invoice choice stay for the
  // next payment.
  amount_->set("");
  note_->set("");
  reload_();
}

}  // namespace ostrac
