#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db/invoice_item.h"

namespace ostrac {

struct InvoiceItemRow {
  std::string id{};
  std::string invoice_id{};
  std::int64_t position = 0;
  std::string particular{};
  double amount = 0.0;

  bool operator==(const InvoiceItemRow&) const = default;
};

namespace invoice_items {

// The invoice's lines by position.
std::vector<InvoiceItemRow> list_for_invoice(const std::string& invoice_id);
// Makes items the complete set of the invoice's lines, positions 0, 1, ... in list order.
void replace_for_invoice(const std::string& invoice_id, const std::vector<InvoiceItem>& items);

}  // namespace invoice_items
}  // namespace ostrac
