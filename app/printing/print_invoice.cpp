#include "app/printing/print_invoice.h"

#include <string>

#include "app/platform/print_spooler.h"
#include "app/printing/invoice_document.h"
#include "app/printing/print_settings.h"
#include "app/printing/receipt.h"

namespace ostrac::printing {

PrintResult print_invoice(const InvoicePrintRequest& request) {
  // The invoice is already saved: whatever fails here is reported, never thrown at the screen.
  try {
    // The order is fixed: the configured printer is read before the support check, and the
    // support check answers before the missing printer does.
    const std::optional<std::string> target =
        present(request.printer_name) ? request.printer_name : get_configured_printer();
    if (!printing_available()) return PrintResult{false, PRINTING_SUPPORT_MISSING, std::nullopt};
    if (!present(target)) return PrintResult{false, NO_PRINTER_SELECTED, std::nullopt};
    if (is_virtual_document_printer(*target)) return print_invoice_document(request);
    return print_receipt(request, *target);
  } catch (const std::exception& error) {
    return PrintResult{false, std::string("Print failed: ") + error.what(), std::nullopt};
  } catch (...) {
    return PrintResult{false, "Print failed: an unexpected error", std::nullopt};
  }
}

bool printing_available() { return platform::print_spooler().available(); }

bool is_virtual_document_printer(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* marker : VIRTUAL_DOCUMENT_PRINTER_MARKERS) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace ostrac::printing
