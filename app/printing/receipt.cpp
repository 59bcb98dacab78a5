/*
 * Builds the thermal receipt as ESC/POS output. print_receipt opens an escpos::Printer job on the
 * named printer, print_receipt_body writes the header, shipment details, items and totals through
 * it, and close ends the job. Each customer or server text is passed through safe before printing.
 * line lays out each label and value pair against the receipt width.
 */
#include "app/printing/receipt.h"

#include <algorithm>
#include <exception>

#include "app/platform/print_spooler.h"
#include "app/printing/escpos.h"
#include "app/utils/currency.h"
#include "app/utils/unicode.h"
#include "app/utils/units.h"

namespace ostrac::printing {
namespace {

constexpr std::size_t ITEM_DESCRIPTION_CHARS = 28;
constexpr std::string_view TAKA_SIGN = "\u09F3";

using escpos::Align;

// Field texts come from customers and the server: reduced to what the printer shows as text.
std::string safe(std::string_view text) { return escpos::printable(text); }

std::string rule() { return std::string(RECEIPT_WIDTH, '-'); }

void print_receipt_body(escpos::Printer& printer, const InvoicePrintRequest& r) {
  printer.style({.align = Align::center, .emphasis = true, .width = 2, .height = 2});
  printer.print_line(safe(r.shop_name));
  printer.style({.align = Align::center, .emphasis = true, .width = 1, .height = 1});
  printer.print_line("INVOICE");
  printer.style({.align = Align::left, .emphasis = false});
  printer.print_line(rule());
  printer.print_line("Invoice No: " + safe(r.invoice_no));
  printer.print_line("Date: " + safe(r.date));
  printer.print_line("Customer: " + safe(r.customer_name));
  if (present(r.customer_company)) printer.print_line(safe(*r.customer_company));
  if (present(r.customer_mobile)) printer.print_line("Mobile: " + safe(*r.customer_mobile));
  printer.print_line(rule());

  if (present(r.awb)) {
    std::string value = *r.awb;
    // The date joins the AWB in parentheses, as "AWB (date)", and the pair goes through safe as
    // one text.
    if (present(r.awb_date)) value += " (" + *r.awb_date + ")";
    printer.print_text(line("Shipment/AWB", safe(value)));
  }
  if (present(r.total_package)) {
    printer.print_text(line("Total Package", safe(units::with_unit(r.total_package, units::CTN).value_or(""))));
  }
  if (present(r.gross_weight)) {
    printer.print_text(line("Gross Weight", safe(units::with_unit(r.gross_weight, units::KG).value_or(""))));
  }
  printer.print_line(rule());

  for (const InvoiceItem& item : r.items) {
    // Descriptions are cut to 28 characters before filtering. A long amount can still push the
    // line past the width, because line never cuts.
    printer.print_text(line(safe(unicode::truncate(item.particular, ITEM_DESCRIPTION_CHARS)),
                            format_bdt_ascii(item.amount)));
  }
  printer.print_line(rule());

  printer.style({.emphasis = true});
  printer.print_text(line("Total", format_bdt_ascii(r.amount)));
  printer.style({.emphasis = false});
  printer.print_text(line("Paid", format_bdt_ascii(r.paid_amount)));
  // The due line appears only for a positive due; a zero or negative due prints nothing.
  if (r.due_amount > 0) {
    printer.style({.emphasis = true});
    printer.print_text(line("Due", format_bdt_ascii(r.due_amount)));
    printer.style({.emphasis = false});
  }
  printer.print_line(rule());

  printer.style({.align = Align::center});
  printer.print_line("Thank you.");
  printer.print_line(FOOTER_BRAND);
  printer.feed(3);
  printer.cut();
}

}  // namespace

std::string format_bdt_ascii(double amount) {
  std::string text = currency::format_bdt(amount);
  // Only a leading taka sign is removed, and the rest of the formatted text is kept unchanged
  // before "Tk " is put in front.
  if (text.starts_with(TAKA_SIGN)) text.erase(0, TAKA_SIGN.size());
  return "Tk " + text;
}

std::string line(std::string_view left, std::string_view right, int width) {
  const long used = static_cast<long>(unicode::length(left) + unicode::length(right));
  // Worked: at width 42, "Total" (5 columns) and "Tk 1,234.50" (11 columns) give a gap of 26. A
  // pair that is already 45 columns long gets a gap of 1 and runs on.
  const long gap = std::max(1L, static_cast<long>(width) - used);
  std::string out;
  out.reserve(left.size() + static_cast<std::size_t>(gap) + right.size() + 1);
  out.append(left);
  out.append(static_cast<std::size_t>(gap), ' ');
  out.append(right);
  out.push_back('\n');
  return out;
}

PrintResult print_receipt(const InvoicePrintRequest& request, const std::string& printer_name) {
  try {
    escpos::Printer printer(platform::print_spooler(), printer_name, "Receipt " + safe(request.invoice_no));
    print_receipt_body(printer, request);
    // close runs only after the whole body has been written. A throw anywhere before it skips
    // close and becomes the failed result below.
    printer.close();
    return PrintResult{true, std::nullopt, std::nullopt};
  } catch (const std::exception& e) {
    return PrintResult{false, std::string("Print failed: ") + e.what(), std::nullopt};
  } catch (...) {
    // An exception of a non-std type carries no reason, so the message is the prefix alone.
    return PrintResult{false, std::string("Print failed: "), std::nullopt};
  }
}

}  // namespace ostrac::printing
