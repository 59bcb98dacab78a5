#pragma once

#include <string>
#include <string_view>

#include "app/printing/constants.h"
#include "app/printing/print_request.h"

// The 42-column thermal receipt, sent as ESC/POS commands in one raw print job.
namespace ostrac::printing {

// "Tk " + the amount with two decimals and grouped thousands: Tk 1,234.50, Tk -50.00.
std::string format_bdt_ascii(double amount);

// left, at least one blank, right against the right edge of width columns, then a line
// feed. Columns are characters; nothing is cut, so an overlong pair simply runs on.
std::string line(std::string_view left, std::string_view right, int width = RECEIPT_WIDTH);

// Prints the receipt on printer_name through the process-wide spooler. Every failure comes
// back as "Print failed: " + its reason; what was sent before it stays its own job.
PrintResult print_receipt(const InvoicePrintRequest& request, const std::string& printer_name);

}  // namespace ostrac::printing
