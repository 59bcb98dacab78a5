#include "app/printing/invoice_document.h"

namespace ostrac::printing {

PrintResult print_invoice_document(const InvoicePrintRequest&) {
  return PrintResult{false, "The A4 invoice document is not available in this build.", std::nullopt};
}

}  // namespace ostrac::printing
