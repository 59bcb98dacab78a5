#pragma once

#include <string_view>

#include "app/printing/constants.h"
#include "app/printing/print_request.h"

namespace ostrac::printing {

// Prints one invoice: on the given printer, else the configured one. Refuses when printing
// support is missing (checked first) or no printer is set; a virtual document printer gets
// the A4 PDF, every other printer the ESC/POS receipt.
PrintResult print_invoice(const InvoicePrintRequest& request);

// Whether this process has printing support (the print spooler layer).
bool printing_available();

// True when the name holds "pdf", "xps", "onenote" or "fax" in any letter case.
bool is_virtual_document_printer(std::string_view name);

}  // namespace ostrac::printing
