/*
 * Edits a stored invoice in a modal window. open() builds the dialog, and the owner link keeps it
 * alive only when build() found the invoice. build() fills Tk variables, header fields, line items
 * and note from the stored row. save() checks the text, rereads the invoice to confirm it still
 * exists, that a changed number is unused and that the new total is not below what was paid, then
 * writes everything in one update_invoice call. It then closes through the owner link, which runs
 * on_saved; Cancel only closes.
 */
#include "app/ui/invoices/edit_invoice_dialog.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/invoices.h"
#include "app/ui/customers/form_fields.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/currency.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"
#include "app/utils/units.h"

namespace ostrac {
namespace {

// Money is kept to the paisa; anything closer than half a paisa is the same amount.
constexpr double HALF_PAISA = 0.005;

// The rows the dialog opens with. A pulled invoice has no stored lines: it shows as the one line
// it prints as, so that saving it unchanged keeps its total.
std::vector<line_items::RowText> opening_rows(const InvoiceRow& invoice) {
  // Stored lines come in repository order, each amount formatted back to editable text.
  std::vector<line_items::RowText> rows;
  for (const InvoiceItemRow& line : invoice_items::list_for_invoice(invoice.id)) {
    rows.push_back({line.particular, numbers::format_number(line.amount)});
  }
  // Example: a pulled invoice with amount 1200 and no service opens as one row "Service" / 1200,
  // so its total is unchanged if saved as is.
  if (rows.empty()) {
    const bool has_service = invoice.service && !invoice.service->empty();
    rows.push_back({has_service ? *invoice.service : "Service", numbers::format_number(invoice.amount)});
  }
  return rows;
}

}  // namespace

std::shared_ptr<EditInvoiceDialog> EditInvoiceDialog::open(const tk::Widget& parent, std::string invoice_id,
                                                           std::function<void()> on_saved) {
  std::shared_ptr<EditInvoiceDialog> dialog(new EditInvoiceDialog(parent, std::move(invoice_id), std::move(on_saved)));
  // keep_open is reached only after a successful build, so a missing invoice leaves the already
  // closed window with nothing holding the dialog beyond the returned pointer.
  if (dialog->build()) dialog->owner_.keep_open(parent, *dialog->modal_, dialog);
  return dialog;
}

EditInvoiceDialog::EditInvoiceDialog(const tk::Widget& parent, std::string invoice_id, std::function<void()> on_saved)
    : invoice_id_(std::move(invoice_id)),
      owner_(std::move(on_saved)),
      modal_(std::make_unique<ModalWindow>(
          parent, ModalOptions{.title = "Edit Invoice", .width = 520, .height = 700, .min_width = 420, .min_height = 320})) {}

// Members are destroyed in reverse declaration order, which would free the text variables before
// body_ and modal_; resetting these two here removes the widgets first.
EditInvoiceDialog::~EditInvoiceDialog() {
  // Widgets before their text variables.
  body_.reset();
  modal_.reset();
}

bool EditInvoiceDialog::build() {
  // A failed lookup closes the window before any widget or variable exists, so the test getters
  // must not be used on such a dialog.
  const std::optional<InvoiceRow> invoice = invoices::get_by_id(invoice_id_);
  if (!invoice) {
    modal_->close();
    return false;
  }
  tk::Interpreter& interp = modal_->window().interp();
  body_ = std::make_unique<ScrollableFrame>(modal_->window());
  body_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  const tk::Widget form = tk::frame(body_->content(), {{"-padding", 16}});
  form.pack({{"-fill", "both"}, {"-expand", 1}});

  number_ = std::make_unique<tk::Variable>(interp, invoice->invoice_no);
  date_ = std::make_unique<tk::Variable>(interp, invoice->date);
  awb_ = std::make_unique<tk::Variable>(interp, invoice->awb.value_or(""));
  awb_date_ = std::make_unique<tk::Variable>(interp, invoice->awb_date.value_or(""));
  // Package and weight are stored with a unit suffix; the fields show only the number.
  package_ = std::make_unique<tk::Variable>(interp, units::strip_unit_suffix(invoice->total_package, units::CTN));
  weight_ = std::make_unique<tk::Variable>(interp, units::strip_unit_suffix(invoice->gross_weight, units::KG));
  mode_ = std::make_unique<tk::Variable>(interp, invoice->shipment_mode.value_or(""));

  mode_combo_ = form_fields::invoice_header_fields(
      form, {*number_, *date_, *awb_, *awb_date_, *mode_, *package_, *weight_});

  form_fields::LineItemsBlock items = form_fields::line_items_block(form, modal_->path());
  line_items_ = std::move(items.items);
  add_item_button_ = items.add_item_button;
  total_label_ = items.total_label;
  // The line items widget also takes the modal path; its rows are loaded only after the block
  // exists.
  line_items_->load_rows(opening_rows(*invoice));

  paid_label_ = tk::label(form, {{"-text", "Already paid: " + currency::format_bdt(invoice->paid_amount) +
                                               " (unchanged here \u2014 record a payment separately to change it)"},
                                 {"-style", "Muted.TLabel"},
                                 {"-wraplength", 460}});
  paid_label_.pack({{"-anchor", "w"}});

  tk::label(form, {{"-text", "Note"}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  note_ = tk::Text::create(form, {{"-height", 3}, {"-wrap", "word"}});
  note_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  // An empty or absent note leaves the text box blank.
  if (invoice->note && !invoice->note->empty()) note_.set_text(*invoice->note);

  const tk::Widget buttons = tk::frame(form);
  buttons.pack({{"-fill", "x"}, {"-pady", tk::Word::list({12, 0})}});
  save_button_ = tk::button(buttons, {{"-text", "Save"}, {"-style", "Brand.TButton"}}, [this] { save(); });
  save_button_.pack({{"-side", "left"}});
  cancel_button_ = tk::button(buttons, {{"-text", "Cancel"}}, [this] { modal_->close(); });
  cancel_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});
  return true;
}

void EditInvoiceDialog::save() {
  tk::Dialogs& dialogs = modal_->window().interp().dialogs();
  const auto refuse = [&](const std::string& message) { dialogs.show_error("Invalid input", message, modal_->path()); };

  // Number and date are stripped before checking, so whitespace alone counts as empty.
  const std::string number = unicode::strip(number_->text());
  const std::string date = unicode::strip(date_->text());
  if (number.empty() || date.empty()) return refuse("Enter the invoice number and date.");

  // The row is reread rather than trusted from build, since it may have been removed or paid
  // against while the dialog was open.
  const std::optional<InvoiceRow> stored = invoices::get_by_id(invoice_id_);
  if (!stored) return report_gone();
  // Keeping the invoice's own number skips the uniqueness check; only a changed number must be
  // unused.
  if (number != stored->invoice_no && invoices::invoice_no_exists(number)) {
    return refuse("This invoice number already exists.");
  }

  line_items::Collected collected = line_items_->collect();
  if (!collected.ok()) return refuse(collected.error);
  numbers::CompensatedSum sum;
  for (const InvoiceItem& item : collected.items) sum.add(item.amount);
  // Lowering the total under what was paid would leave the paid amount out of step with the
  // payments; a payment has to change first.
  if (numbers::round2(sum.result()) < stored->paid_amount - HALF_PAISA) {
    return refuse("The total cannot be less than the amount already paid (" + currency::format_bdt(stored->paid_amount) +
                  "). Edit or delete a payment first.");
  }

  // The stripped note becomes null when empty, as the other optional fields do through
  // text_or_null.
  std::optional<std::string> note = unicode::strip(note_.text());
  if (note->empty()) note.reset();

  try {
    invoices::update_invoice(invoice_id_, {.invoice_no = number,
                                           .date = date,
                                           .items = std::move(collected.items),
                                           .awb = form_fields::text_or_null(*awb_),
                                           .awb_date = form_fields::text_or_null(*awb_date_),
                                           .total_package = form_fields::text_or_null(*package_),
                                           .gross_weight = form_fields::text_or_null(*weight_),
                                           .shipment_mode = form_fields::text_or_null(*mode_),
                                           .note = note});
  } catch (const RuleViolation&) {
    // Removed between the read above and the write.
    if (!invoices::get_by_id(invoice_id_)) return report_gone();
    // Any other rule violation, with the invoice still present, reaches the caller unchanged.
    throw;
  }
  // Closing comes only after a successful write, so on_saved runs with the new data in place.
  owner_.close_then_notify(*modal_);
}

void EditInvoiceDialog::report_gone() {
  modal_->window().interp().dialogs().show_error(
      "Not saved", "This invoice no longer exists; the changes were not saved.", modal_->path());
  // The owner is still notified so it can reload and drop the vanished invoice.
  owner_.close_then_notify(*modal_);
}

}  // namespace ostrac
