/*
 * Builds the labelled inputs that the customer forms stack with pack. Each helper packs its
 * widgets straight into the given parent in call order, so the layout follows the order of the
 * calls. invoice_header_fields ends with the caption that the rows of a following line_items_block
 * sit under.
 */
#include "app/ui/customers/form_fields.h"

#include <vector>

#include "app/ui/customers/customer_detail_screen.h"
#include "app/ui/styles.h"
#include "app/utils/unicode.h"
#include "app/utils/units.h"

namespace ostrac::form_fields {

tk::Entry field(const tk::Widget& parent, const std::string& label, const tk::Variable& var) {
  tk::label(parent, {{"-text", label}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  // The entry is bound to the variable through its Tcl name, not through the C++ object.
  const tk::Entry entry = tk::Entry::create(parent, {{"-textvariable", var.name()}});
  entry.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  return entry;
}

tk::Entry field_with_unit(const tk::Widget& parent, const std::string& label, const tk::Variable& var,
                          const std::string& unit) {
  tk::label(parent, {{"-text", label}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  // The entry expands inside its own line frame so the unit label keeps its natural width beside
  // it.
  const tk::Widget line = tk::frame(parent);
  line.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  const tk::Entry entry = tk::Entry::create(line, {{"-textvariable", var.name()}});
  entry.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", 1}});
  tk::label(line, {{"-text", unit}, {"-style", "Muted.TLabel"}})
      .pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  return entry;
}

tk::Combobox invoice_header_fields(const tk::Widget& parent, const InvoiceHeaderVars& vars) {
  field(parent, "Invoice No.", vars.number);
  field(parent, "Date (YYYY-MM-DD)", vars.date);
  field(parent, "Shipment/AWB No.", vars.awb);
  field(parent, "AWB Date (YYYY-MM-DD, optional)", vars.awb_date);
  tk::label(parent, {{"-text", "Shipment Mode"}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  // The mode list is copied into a vector for -values; readonly allows only picking from it,
  // although the variable may start empty.
  const std::vector<std::string> modes(customer_detail_screen::SHIPMENT_MODES.begin(),
                                       customer_detail_screen::SHIPMENT_MODES.end());
  const tk::Combobox mode = tk::Combobox::create(
      parent, {{"-textvariable", vars.mode.name()}, {"-values", tk::Word(modes)}, {"-state", "readonly"}});
  mode.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  field_with_unit(parent, "Total Package", vars.package, units::CTN);
  field_with_unit(parent, "Gross Weight", vars.weight, units::KG);
  tk::label(parent, {{"-text", "Line Items (Particulars)"}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({10, 0})}});
  return mode;
}

std::optional<std::string> text_or_null(const tk::Variable& var) {
  // Stripping first turns white-space-only text into a null as well: "  a " gives "a", and "   "
  // gives no value.
  std::string text = unicode::strip(var.text());
  if (text.empty()) return std::nullopt;
  return text;
}

LineItemsBlock line_items_block(const tk::Widget& parent, const std::string& owner) {
  LineItemsBlock block;
  block.items = std::make_unique<LineItems>(parent, owner);
  block.items->container().pack({{"-fill", "x"}, {"-pady", tk::Word::list({4, 0})}});

  // The button captures the raw LineItems pointer, not the block, because the block and its
  // unique_ptr are moved out on return. The LineItems object keeps its address, so the pointer
  // stays valid while the receiver keeps block.items.
  LineItems* items = block.items.get();
  block.add_item_button = tk::button(parent, {{"-text", "+ Add Item"}}, [items] { items->add_row(); });
  block.add_item_button.pack({{"-anchor", "w"}, {"-pady", tk::Word::list({4, 8})}});

  const tk::Widget total_line = tk::frame(parent);
  total_line.pack({{"-fill", "x"}, {"-pady", tk::Word::list({0, 6})}});
  tk::label(total_line, {{"-text", "Total"}, {"-font", styles::font(10, true)}}).pack({{"-side", "left"}});
  // Bound to the rows' total variable by name, so it follows edits without further calls.
  block.total_label =
      tk::label(total_line, {{"-textvariable", items->total_var().name()}, {"-font", styles::font(10, true)}});
  block.total_label.pack({{"-side", "right"}});
  return block;
}

}  // namespace ostrac::form_fields
