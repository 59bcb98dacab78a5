#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/custom_layout.h"
#include "app/db/invoice_item.h"

namespace ostrac::printing {

// A payment as the A4 invoice lists it.
struct PrintedPayment {
  std::string date;
  double amount = 0.0;
  std::string method;
  std::optional<std::string> note;
};

// The whole invoice handed to print_invoice. Fields without a default initialiser must be
// given by every caller; optional texts count as absent when null or empty.
struct InvoicePrintRequest {
  std::string shop_name;
  std::string invoice_no;
  std::string date;
  std::string customer_name;
  std::optional<std::string> customer_company;
  std::optional<std::string> customer_address;
  std::optional<std::string> customer_mobile;
  std::optional<std::string> awb;
  std::optional<std::string> awb_date = std::nullopt;
  std::vector<InvoiceItem> items;
  std::optional<std::string> total_package;
  std::optional<std::string> gross_weight;
  std::optional<std::string> shipment_mode;
  double amount = 0.0;
  double paid_amount = 0.0;
  double due_amount = 0.0;
  std::optional<std::string> note;
  std::optional<std::vector<PrintedPayment>> payments = std::nullopt;
  std::optional<std::string> printer_name = std::nullopt;
  std::optional<std::string> company_address = std::nullopt;
  std::optional<std::string> company_phone = std::nullopt;
  std::optional<std::string> company_email = std::nullopt;
  std::optional<std::string> company_website = std::nullopt;
  std::optional<std::string> bank_details = std::nullopt;
  std::optional<std::string> logo_path = std::nullopt;
  std::optional<std::string> signature_path = std::nullopt;
  std::optional<std::string> signatory_name = std::nullopt;
  std::optional<std::string> signatory_designation = std::nullopt;
  std::optional<std::string> theme_color = std::nullopt;
  std::string contact_placement = "header";
  std::optional<custom_layout::CustomLayoutConfig> custom_layout = std::nullopt;
};

// Null and empty text both count as absent.
inline bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace ostrac::printing
