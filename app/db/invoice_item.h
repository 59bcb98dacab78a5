#pragma once

#include <string>

namespace ostrac {

// One invoice line as the forms build it, the invoices repository stores it and printing prints it.
struct InvoiceItem {
  std::string particular;
  double amount = 0.0;

  bool operator==(const InvoiceItem&) const = default;
};

}  // namespace ostrac
