#pragma once

#include <optional>
#include <string>
#include <vector>

// The printers this computer can print to, asked anew at every call.
namespace ostrac::printing {

// The spooler's printer names in its order; empty when there are none, when printing
// support is missing or when the spooler fails (never a partial list).
std::vector<std::string> list_printer_names();

// The default printer; null when none is set, support is missing or the spooler fails.
std::optional<std::string> get_default_printer_name();

}  // namespace ostrac::printing
