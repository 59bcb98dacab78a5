#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ui/tk/widget.h"
#include "app/ui/widgets/line_items.h"

// The labelled entries of the customer file's forms; both pack into `parent`.
namespace ostrac::form_fields {

// A label (west, 6 px above) and below it an entry on `var` filling the width (2 px above).
tk::Entry field(const tk::Widget& parent, const std::string& label, const tk::Variable& var);
// The same with a muted unit label 6 px to the right of the entry.
tk::Entry field_with_unit(const tk::Widget& parent, const std::string& label, const tk::Variable& var,
                          const std::string& unit);
// The variable's text without surrounding white space, or no value (stored as null) when that
// leaves nothing.
std::optional<std::string> text_or_null(const tk::Variable& var);

// The text variables of an invoice's particulars, as both invoice forms lay them out.
struct InvoiceHeaderVars {
  const tk::Variable& number;
  const tk::Variable& date;
  const tk::Variable& awb;
  const tk::Variable& awb_date;
  const tk::Variable& mode;
  const tk::Variable& package;
  const tk::Variable& weight;
};
// Number, date, AWB number and date, the read-only shipment mode choice (returned), package and
// weight with their units, then the "Line Items (Particulars)" caption.
tk::Combobox invoice_header_fields(const tk::Widget& parent, const InvoiceHeaderVars& vars);

// The line-item rows, "+ Add Item" and the running "Total" under the caption, as both invoice
// forms lay them out; the rows start empty (load them with LineItems::load_rows).
struct LineItemsBlock {
  std::unique_ptr<LineItems> items;
  tk::Widget add_item_button;
  tk::Widget total_label;
};
// `owner` is the window path the rows' message boxes and prompts belong to ("" for none).
LineItemsBlock line_items_block(const tk::Widget& parent, const std::string& owner);

}  // namespace ostrac::form_fields
