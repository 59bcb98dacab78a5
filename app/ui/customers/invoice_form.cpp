/*
 * Builds a customer file's invoice-entry form and stores its contents as a new invoice. The
 * constructor proposes the first unused number and today's local date, lays out the shared
 * particulars and line-item block, then adds the paid amount, the note and two save buttons. Both
 * buttons go through save, which blocks re-entry and lets store validate and create the invoice.
 * Only after a stored invoice does it reset the form, call the reload hook and, for Save & Print,
 * call the print hook with the new id.
 */
#include "app/ui/customers/invoice_form.h"

#include <cstdio>
#include <utility>

#include "app/db/repositories/invoices.h"
#include "app/ui/customers/form_fields.h"
#include "app/ui/tk/dialogs.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {
namespace {

constexpr const char* INVOICE_PREFIX = "INV-";

// Pads to at least three digits: 7 gives "INV-007", and 1234 gives "INV-1234".
std::string numbered(long long number) {
  char text[32];
  std::snprintf(text, sizeof text, "INV-%03lld", number);
  return text;
}

}  // namespace

std::string next_free_invoice_no() {
  std::string suggestion = invoices::next_invoice_no_suggestion();
  // Reads the digits after the prefix and counts up until a number is free. A suggestion "INV-005"
  // that exists leads to "INV-006", then "INV-007", and so on. std::stoll throws when no digits
  // follow the four-character prefix.
  long long number = std::stoll(suggestion.substr(std::string(INVOICE_PREFIX).size()));
  while (invoices::invoice_no_exists(suggestion)) suggestion = numbered(++number);
  return suggestion;
}

InvoiceForm::InvoiceForm(const tk::Widget& parent, std::string customer_id, Hooks hooks)
    : customer_id_(std::move(customer_id)), hooks_(std::move(hooks)) {
  tk::Interpreter& interp = parent.interp();
  frame_ = tk::create(parent, "ttk::labelframe", {{"-text", "Create New Invoice"}, {"-padding", 10}}, "invoice");
  frame_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", tk::Word::list({0, 6})}});

  number_ = std::make_unique<tk::Variable>(interp, next_free_invoice_no());
  date_ = std::make_unique<tk::Variable>(interp, ids::today_local());
  awb_ = std::make_unique<tk::Variable>(interp);
  awb_date_ = std::make_unique<tk::Variable>(interp);
  package_ = std::make_unique<tk::Variable>(interp);
  weight_ = std::make_unique<tk::Variable>(interp);
  mode_ = std::make_unique<tk::Variable>(interp);
  // Paid Now starts at "0"; reset restores it, and store also treats empty text as 0.
  paid_ = std::make_unique<tk::Variable>(interp, "0");

  mode_combo_ = form_fields::invoice_header_fields(
      frame_, {*number_, *date_, *awb_, *awb_date_, *mode_, *package_, *weight_});

  form_fields::LineItemsBlock items = form_fields::line_items_block(frame_, "");
  line_items_ = std::move(items.items);
  add_item_button_ = items.add_item_button;
  total_label_ = items.total_label;
  line_items_->load_rows({});

  form_fields::field(frame_, "Paid Now", *paid_);
  tk::label(frame_, {{"-text", "Note"}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  note_ = tk::Text::create(frame_, {{"-height", 3}, {"-wrap", "word"}});
  note_.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});

  const tk::Widget buttons = tk::frame(frame_);
  buttons.pack({{"-fill", "x"}, {"-pady", tk::Word::list({8, 0})}});
  save_button_ = tk::button(buttons, {{"-text", "Save"}, {"-style", "Brand.TButton"}}, [this] { save(false); });
  save_button_.pack({{"-side", "left"}});
  save_print_button_ = tk::button(buttons, {{"-text", "Save & Print"}}, [this] { save(true); });
  save_print_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
}

InvoiceForm::~InvoiceForm() = default;

std::optional<std::string> InvoiceForm::save(bool print_after) {
  // A second click that arrives while a save is still on the stack (a message box runs a nested
  // event loop) must not store the same form again.
  if (saving_) return std::nullopt;
  // The flag is cleared on the throwing path too; otherwise one failed store would leave every
  // later click ignored.
  saving_ = true;
  std::optional<std::string> id;
  try {
    id = store();
  } catch (...) {
    saving_ = false;
    throw;
  }
  saving_ = false;
  // A refused save keeps the typed values so the user can correct them.
  if (id) {
    reset();
    hooks_.reload();
    if (print_after) hooks_.print(*id);
  }
  return id;
}

std::optional<std::string> InvoiceForm::store() {
  tk::Dialogs& dialogs = frame_.interp().dialogs();
  const auto refuse = [&dialogs](const std::string& message) -> std::optional<std::string> {
    dialogs.show_error("Invalid input", message);
    return std::nullopt;
  };

  const std::string number = unicode::strip(number_->text());
  const std::string date = unicode::strip(date_->text());
  if (number.empty() || date.empty()) return refuse("Enter the invoice number and date.");
  // Checked again here because the user may have typed over the number the form proposed.
  if (invoices::invoice_no_exists(number)) return refuse("This invoice number already exists.");

  line_items::Collected collected = line_items_->collect();
  if (!collected.ok()) return refuse(collected.error);

  const std::string paid_text = paid_->text();
  // Empty text counts as 0; any other text must parse as a number.
  const std::optional<double> paid_read = paid_text.empty() ? std::optional<double>(0.0) : numbers::parse_number(paid_text);
  if (!paid_read) return refuse("Enter the paid amount as a number.");
  const double paid = numbers::round2(*paid_read);
  // Paid and the compensated item sum are both rounded to cents before the comparison, which
  // allows up to MONEY_TOLERANCE above the total. For example, items 10.10 and 20.20 give a total
  // of 30.30, so a paid amount of 30.30 passes and -1 is refused.
  numbers::CompensatedSum sum;
  for (const InvoiceItem& item : collected.items) sum.add(item.amount);
  const double total = numbers::round2(sum.result());
  if (paid < 0.0 || paid > total + numbers::MONEY_TOLERANCE) {
    return refuse("The amount paid now must be between 0 and the invoice total.");
  }

  // The note comes from a Text widget, not a variable, so it is stripped here instead of through
  // text_or_null, then reset to null when empty.
  std::optional<std::string> note = unicode::strip(note_.text());
  if (note->empty()) note.reset();

  return invoices::create_invoice({.customer_id = customer_id_,
                                   .invoice_no = number,
                                   .date = date,
                                   .items = std::move(collected.items),
                                   .awb = form_fields::text_or_null(*awb_),
                                   .awb_date = form_fields::text_or_null(*awb_date_),
                                   .total_package = form_fields::text_or_null(*package_),
                                   .gross_weight = form_fields::text_or_null(*weight_),
                                   .shipment_mode = form_fields::text_or_null(*mode_),
                                   .paid_now = paid,
                                   .note = note});
}

void InvoiceForm::reset() {
  // The date is kept. The number is recomputed, so the invoice just stored now counts as taken and
  // its number is skipped.
  number_->set(next_free_invoice_no());
  for (const tk::Variable* var : {awb_.get(), awb_date_.get(), package_.get(), weight_.get(), mode_.get()}) {
    var->set("");
  }
  paid_->set("0");
  note_.set_text("");
  line_items_->load_rows({});
}

}  // namespace ostrac
