#pragma once

#include "app/printing/constants.h"
#include "app/printing/print_request.h"

namespace ostrac::printing {

// The A4 invoice: laid out, rendered, saved as a PDF in documents/ and opened in the viewer.
PrintResult print_invoice_document(const InvoicePrintRequest& request);

}  // namespace ostrac::printing
