/*
 * Builds the "Printer Settings" form in a scrollable frame inside a modal window, then lets the
 * user pick, store and test an invoice printer. When printing is unavailable, only a note is shown
 * and no other control or variable is created. Otherwise a read-only combobox writes the chosen
 * name into printer_var_. selected_printer() reads that variable and is the single source for the
 * hint, Save and Test Print. build() must create hint_label_ before its final update_hint() call,
 * because the hint is shown for the preselected printer without any selection event.
 */
#include "app/ui/settings/printer_settings_dialog.h"

#include <algorithm>

#include "app/printing/invoice_branding.h"
#include "app/printing/print_invoice.h"
#include "app/printing/print_settings.h"
#include "app/printing/printers.h"
#include "app/printing/shop_profile.h"
#include "app/ui/tk/dialogs.h"

namespace ostrac {
namespace {

// Shown under the combobox only when the printer list is empty.
constexpr const char* NO_PRINTERS_NOTE =
    "No printers found — check that a printer is installed in this system's printer settings (CUPS).";
// Set by update_hint() only for a printer that is_virtual_document_printer() reports as virtual.
constexpr const char* VIRTUAL_PRINTER_HINT =
    "This isn't a thermal printer — the invoice will be saved as a PDF named after the invoice number instead "
    "of printing directly.";
// Line width in pixels for the note, hint and status labels, so long messages wrap inside the
// 380-pixel-wide dialog.
constexpr int WRAP_LENGTH = 320;

}  // namespace

std::optional<int> preselected_printer(const std::vector<std::string>& printers,
                                       const std::optional<std::string>& stored) {
  if (stored) {
    // For example, printers {"A", "B"} with stored "B" gives 1, and stored "C" falls through to 0.
    // An empty list gives nothing even when a name is stored.
    const auto it = std::find(printers.begin(), printers.end(), *stored);
    if (it != printers.end()) return static_cast<int>(it - printers.begin());
  }
  if (!printers.empty()) return 0;
  return std::nullopt;
}

// Its amounts agree with each other: one item of 100.0, with 100.0 paid and 0.0 due.
printing::InvoicePrintRequest test_print_request(const std::string& printer) {
  const printing::ShopProfile profile = printing::read_shop_profile();
  printing::InvoicePrintRequest request;
  request.invoice_no = "TEST-0001";
  request.date = "2026-01-01";
  request.customer_name = "Test Customer";
  request.awb = "TEST-AWB";
  request.items = {{"Test Service", 100.0}};
  request.total_package = "1";
  request.gross_weight = "1.00";
  request.amount = 100.0;
  request.paid_amount = 100.0;
  request.due_amount = 0.0;
  request.printer_name = printer;
  // Branding is applied last, from the profile read at entry, to a request whose printer and lines
  // are already set.
  printing::apply_shop_branding(request, profile);
  return request;
}

std::shared_ptr<PrinterSettingsDialog> PrinterSettingsDialog::open(const tk::Widget& parent) {
  // Built with new because std::make_shared cannot reach the private constructor.
  std::shared_ptr<PrinterSettingsDialog> dialog(new PrinterSettingsDialog(parent));
  // Registers the dialog with the interpreter under the modal window's path, so the caller need
  // not keep the returned pointer.
  parent.interp().keep_until_destroyed(dialog->modal_.path(), dialog);
  return dialog;
}

PrinterSettingsDialog::PrinterSettingsDialog(const tk::Widget& parent)
    : modal_(parent, ModalOptions{.title = "Printer Settings", .width = 380, .height = 220, .min_width = 320,
                               .min_height = 200}) {
  // The handlers built here capture this, so the object must stay at one address. open() places it
  // on the heap, and copying is deleted.
  build();
}

void PrinterSettingsDialog::build() {
  scroller_ = std::make_unique<ScrollableFrame>(modal_.window());
  scroller_->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  form_ = tk::frame(scroller_->content(), {{"-padding", 16}});
  form_.pack({{"-fill", "both"}, {"-expand", 1}});
  form_.grid_columnconfigure(0, {{"-weight", 1}});

  // Early return leaves printer_var_ null and the combobox and buttons unbuilt. No handler that
  // reads the selection can then be reached.
  if (!printing::printing_available()) {
    tk::label(form_, {{"-text", printing::PRINTING_SUPPORT_MISSING},
                      {"-style", "Muted.TLabel"},
                      {"-wraplength", WRAP_LENGTH}})
        .grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
    return;
  }

  const std::vector<std::string> printers = printing::list_printer_names();
  const std::optional<std::string> stored = printing::get_configured_printer();

  tk::label(form_, {{"-text", "Choose an invoice printer"}}).grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
  // Starts as the stored name, or empty. The preselection below then picks a listed entry.
  printer_var_ = std::make_unique<tk::Variable>(form_.interp(), stored.value_or(""));
  combo_ = tk::Combobox::create(
      form_, {{"-textvariable", printer_var_->name()}, {"-values", tk::Word(printers)}, {"-state", "readonly"}});
  combo_.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::Word::list({4, 4})}});
  // Tk raises this event only for selections made by the user. A programmatic select_index() does
  // not raise it, hence the explicit update_hint() at the end of build().
  combo_.bind("<<ComboboxSelected>>", [this] { update_hint(); });
  if (const std::optional<int> index = preselected_printer(printers, stored)) combo_.select_index(*index);

  if (printers.empty()) {
    tk::label(form_, {{"-text", NO_PRINTERS_NOTE}, {"-style", "Muted.TLabel"}, {"-wraplength", WRAP_LENGTH}})
        .grid({{"-row", 2}, {"-column", 0}, {"-sticky", "w"}, {"-pady", tk::Word::list({4, 0})}});
  }
  hint_label_ = tk::label(form_, {{"-text", ""}, {"-style", "Muted.TLabel"}, {"-wraplength", WRAP_LENGTH}});
  hint_label_.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "w"}, {"-pady", tk::Word::list({4, 0})}});

  const tk::Widget buttons = tk::frame(form_);
  buttons.grid({{"-row", 3}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::Word::list({16, 0})}});
  save_button_ = tk::button(buttons, {{"-text", "Save"}, {"-style", "Brand.TButton"}}, [this] { save(); });
  save_button_.pack({{"-side", "left"}});
  test_print_button_ = tk::button(buttons, {{"-text", "Test Print"}}, [this] { test_print(); });
  test_print_button_.pack({{"-side", "left"}, {"-padx", tk::Word::list({8, 0})}});

  status_label_ = tk::label(form_, {{"-text", ""}, {"-style", "Muted.TLabel"}, {"-wraplength", WRAP_LENGTH}});
  status_label_.grid({{"-row", 4}, {"-column", 0}, {"-sticky", "w"}, {"-pady", tk::Word::list({8, 0})}});

  update_hint();
}

// Empty text counts as no selection. Save then stores nothing, and Test Print warns instead of
// printing.
std::optional<std::string> PrinterSettingsDialog::selected_printer() const {
  std::string name = printer_var_->text();
  if (name.empty()) return std::nullopt;
  return name;
}

void PrinterSettingsDialog::update_hint() {
  const std::optional<std::string> printer = selected_printer();
  // Short-circuits, so the virtual-printer check never runs without a name.
  const bool virtual_printer = printer && printing::is_virtual_document_printer(*printer);
  hint_label_.configure({{"-text", virtual_printer ? VIRTUAL_PRINTER_HINT : ""}});
}

void PrinterSettingsDialog::save() {
  printing::set_configured_printer(selected_printer());
  status_label_.configure({{"-text", "Saved."}});
}

void PrinterSettingsDialog::test_print() {
  const std::optional<std::string> printer = selected_printer();
  if (!printer) {
    // The warning is owned by the modal window, so it appears above the dialog.
    form_.interp().dialogs().show_warning("No printer", "Choose a printer first.", modal_.path());
    return;
  }
  const printing::PrintResult result = printing::print_invoice(test_print_request(*printer));
  std::string status;
  // A non-empty saved_path marks output written to a file rather than sent to a printer. For
  // example, ok with saved path "/tmp/x.pdf" shows "PDF saved: /tmp/x.pdf".
  if (result.ok && result.saved_path && !result.saved_path->empty()) {
    status = "PDF saved: " + *result.saved_path;
  } else if (result.ok) {
    status = "Test print sent.";
  } else {
    // A failure without error text shows an empty status, which clears the previous message.
    status = result.error.value_or("");
  }
  status_label_.configure({{"-text", status}});
}

}  // namespace ostrac
