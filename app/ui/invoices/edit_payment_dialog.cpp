/*
 * Edits one recorded payment in a modal window, with the same open/build/save shape as the invoice
 * editor: open() keeps the dialog alive only when build() finds the payment. build() splits the
 * stored method between a read-only preset combobox and a free-text entry used when "other" is
 * chosen. save() runs the shared payment form checks and hands the result to
 * payments::update_payment. A RuleViolation from that call is shown and the window stays open;
 * otherwise it closes and notifies the owner.
 */
#include "app/ui/invoices/edit_payment_dialog.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/payments.h"
#include "app/ui/customers/form_fields.h"
#include "app/ui/customers/payment_form.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/numbers.h"

namespace ostrac {
namespace {

// Exact, case-sensitive match against the preset list.
bool is_preset(const std::string& method) {
  return std::any_of(payment_form::METHODS.begin(), payment_form::METHODS.end(),
                     [&method](const char* preset) { return method == preset; });
}

}  // namespace

std::shared_ptr<EditPaymentDialog> EditPaymentDialog::open(const tk::Widget& parent, std::string payment_id,
                                                           std::function<void()> on_saved) {
  std::shared_ptr<EditPaymentDialog> dialog(new EditPaymentDialog(parent, std::move(payment_id), std::move(on_saved)));
  // keep_open runs only after a successful build, so an unknown id keeps nothing alive.
  if (dialog->build()) dialog->owner_.keep_open(parent, *dialog->modal_, dialog);
  return dialog;
}

EditPaymentDialog::EditPaymentDialog(const tk::Widget& parent, std::string payment_id, std::function<void()> on_saved)
    : payment_id_(std::move(payment_id)),
      owner_(std::move(on_saved)),
      modal_(std::make_unique<ModalWindow>(
          parent, ModalOptions{.title = "Edit Payment", .width = 380, .height = 340, .min_width = 320, .min_height = 260})) {}

// Without these resets the variables, declared after body_ and modal_, would be destroyed before
// the widgets bound to them.
EditPaymentDialog::~EditPaymentDialog() {
  // Widgets before their text variables.
  body_.reset();
  modal_.reset();
}

bool EditPaymentDialog::build() {
  const std::optional<PaymentRow> payment = payments::get_by_id(payment_id_);
  if (!payment) {
    modal_->close();
    return false;
  }
  tk::Interpreter& interp = modal_->window().interp();
  body_ = std::make_unique<ScrollableFrame>(modal_->window());
  body_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  const tk::Widget form = tk::frame(body_->content(), {{"-padding", 16}});
  form.pack({{"-fill", "both"}, {"-expand", 1}});

  // A stored method not in METHODS, such as free-typed text, opens as "other" with its text in the
  // custom entry; a preset opens with the entry empty.
  const bool preset = is_preset(payment->method);
  date_ = std::make_unique<tk::Variable>(interp, payment->date);
  amount_ = std::make_unique<tk::Variable>(interp, numbers::format_number(payment->amount));
  method_ = std::make_unique<tk::Variable>(interp, preset ? payment->method : "other");
  method_custom_ = std::make_unique<tk::Variable>(interp, preset ? "" : payment->method);
  note_ = std::make_unique<tk::Variable>(interp, payment->note.value_or(""));

  form_fields::field(form, "Date (YYYY-MM-DD)", *date_);
  form_fields::field(form, "Amount", *amount_);
  tk::label(form, {{"-text", "Method"}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  const std::vector<std::string> methods(payment_form::METHODS.begin(), payment_form::METHODS.end());
  method_combo_ = tk::Combobox::create(
      form, {{"-textvariable", method_->name()}, {"-values", tk::Word(methods)}, {"-state", "readonly"}});
  method_combo_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  // The entry starts enabled only when the method is "other", matching what the combobox binding
  // sets on each later selection.
  method_custom_entry_ = tk::Entry::create(
      form, {{"-textvariable", method_custom_->name()}, {"-state", method_->text() == "other" ? "normal" : "disabled"}});
  method_custom_entry_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  form_fields::field(form, "Note", *note_);

  const tk::Widget buttons = tk::frame(form);
  buttons.pack({{"-fill", "x"}, {"-pady", tk::Word::list({16, 0})}});
  save_button_ = tk::button(buttons, {{"-text", "Save"}, {"-style", "Brand.TButton"}}, [this] { save(); });
  save_button_.pack({{"-side", "left"}});
  cancel_button_ = tk::button(buttons, {{"-text", "Cancel"}}, [this] { modal_->close(); });
  cancel_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});

  // Choosing a preset greys the custom text out without clearing it.
  method_combo_.bind("<<ComboboxSelected>>",
                     [this] { method_custom_entry_.set_enabled(method_->text() == "other"); });
  // The custom text is sent to the check on every save, whichever method is chosen; the check
  // decides whether to use it.
  return true;
}

void EditPaymentDialog::save() {
  tk::Dialogs& dialogs = modal_->window().interp().dialogs();
  // The entry form's checks; here the payment stands in for the form's chosen invoice.
  const payment_form::Checked checked = payment_form::check(
      {payment_id_, date_->text(), amount_->text(), method_->text(), method_custom_->text(), note_->text()});
  // A failed check leaves every field as typed, so the user can correct and save again.
  if (!checked.payment) {
    dialogs.show_error("Invalid input", checked.error, modal_->path());
    return;
  }
  const payment_form::Payment& payment = *checked.payment;
  try {
    payments::update_payment(payment_id_, payment.date, payment.amount, payment.method, payment.note);
  } catch (const RuleViolation& violation) {
    dialogs.show_error("Invalid input", violation.what(), modal_->path());
    return;
  }
  // Reached only after the update succeeded.
  owner_.close_then_notify(*modal_);
}

}  // namespace ostrac
