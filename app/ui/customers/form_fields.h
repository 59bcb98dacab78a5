#pragma once

#include <string>

#include "app/ui/tk/widget.h"

// The labelled entries of the customer file's forms; both pack into `parent`.
namespace ostrac::form_fields {

// A label (west, 6 px above) and below it an entry on `var` filling the width (2 px above).
tk::Entry field(const tk::Widget& parent, const std::string& label, const tk::Variable& var);
// The same with a muted unit label 6 px to the right of the entry.
tk::Entry field_with_unit(const tk::Widget& parent, const std::string& label, const tk::Variable& var,
                          const std::string& unit);

}  // namespace ostrac::form_fields
