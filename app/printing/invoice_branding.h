#pragma once

#include <optional>
#include <string>

#include "app/printing/print_request.h"
#include "app/printing/shop_profile.h"

namespace ostrac::printing {

// The text, or nothing when it is empty.
std::optional<std::string> unless_empty(const std::optional<std::string>& text);

// The stored look of every printed invoice: logo, signature, theme colour and contact placement.
void apply_stored_look(InvoicePrintRequest& request);

// The shop's part of a real invoice: its name as printed; address, phone, bank details and
// signatory from its profile (empty ones left out); the stored look and the stored custom layout.
void apply_shop_branding(InvoicePrintRequest& request, const ShopProfile& shop);

}  // namespace ostrac::printing
