#include "app/ui/customers/form_fields.h"

namespace ostrac::form_fields {

tk::Entry field(const tk::Widget& parent, const std::string& label, const tk::Variable& var) {
  tk::label(parent, {{"-text", label}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  const tk::Entry entry = tk::Entry::create(parent, {{"-textvariable", var.name()}});
  entry.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  return entry;
}

tk::Entry field_with_unit(const tk::Widget& parent, const std::string& label, const tk::Variable& var,
                          const std::string& unit) {
  tk::label(parent, {{"-text", label}}).pack({{"-anchor", "w"}, {"-pady", tk::Word::list({6, 0})}});
  const tk::Widget line = tk::frame(parent);
  line.pack({{"-fill", "x"}, {"-pady", tk::Word::list({2, 0})}});
  const tk::Entry entry = tk::Entry::create(line, {{"-textvariable", var.name()}});
  entry.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", 1}});
  tk::label(line, {{"-text", unit}, {"-style", "Muted.TLabel"}})
      .pack({{"-side", "left"}, {"-padx", tk::Word::list({6, 0})}});
  return entry;
}

}  // namespace ostrac::form_fields
