/*
 * Fills the branding fields of an InvoicePrintRequest. apply_shop_branding first copies the shop
 * profile's texts, then applies the stored look through apply_stored_look, then sets the stored
 * custom layout. Each call overwrites whatever those fields held before.
 */
#include "app/printing/invoice_branding.h"

#include "app/custom_layout.h"
#include "app/printing/print_settings.h"

namespace ostrac::printing {

std::optional<std::string> unless_empty(const std::optional<std::string>& text) {
  // A value that present() rejects becomes nullopt, so the later present() checks in the invoice
  // layout leave it out.
  return present(text) ? text : std::nullopt;
}

void apply_stored_look(InvoicePrintRequest& request) {
  request.logo_path = get_configured_logo_path();
  request.signature_path = get_configured_signature_path();
  request.theme_color = get_configured_theme_color();
  request.contact_placement = get_configured_contact_placement();
}

void apply_shop_branding(InvoicePrintRequest& request, const ShopProfile& shop) {
  request.shop_name = shop_name_for_print(shop);
  request.company_address = unless_empty(shop.shop_address);
  request.company_phone = unless_empty(shop.shop_phone);
  request.bank_details = unless_empty(shop.shop_bank_details);
  request.signatory_name = unless_empty(shop.shop_signatory_name);
  request.signatory_designation = unless_empty(shop.shop_signatory_designation);
  apply_stored_look(request);
  request.custom_layout = custom_layout::get_custom_layout();
}

}  // namespace ostrac::printing
