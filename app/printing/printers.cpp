/*
 * Asks the process-wide print spooler for its printers and its default printer. An unavailable
 * spooler, or any thrown std::exception, becomes an empty list or nothing; other exception types
 * still reach the caller.
 */
#include "app/printing/printers.h"

#include <exception>

#include "app/platform/print_spooler.h"

namespace ostrac::printing {

std::vector<std::string> list_printer_names() {
  platform::PrintSpooler& spooler = platform::print_spooler();
  if (!spooler.available()) return {};
  try {
    return spooler.list_printers();
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<std::string> get_default_printer_name() {
  platform::PrintSpooler& spooler = platform::print_spooler();
  if (!spooler.available()) return std::nullopt;
  try {
    return spooler.default_printer();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace ostrac::printing
