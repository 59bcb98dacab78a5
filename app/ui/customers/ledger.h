#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"

// The customer file's ledger and open-invoice choices, decided without Tk.
namespace ostrac::ledger {

// One ledger line. A payment's reference is the id of the invoice it pays.
struct LedgerEntry {
  std::string date;
  std::string kind;  // "invoice" or "payment"
  std::string ref_id;
  std::string ref_label;
  std::string detail;
  double bill = 0.0;
  double paid = 0.0;
  double due = 0.0;
  std::string entity_id;

  bool operator==(const LedgerEntry&) const = default;
};

// Invoices, then payments, sorted by the date text (plain text order, stable): on one date
// every invoice stands above every payment.
std::vector<LedgerEntry> entries(const std::vector<InvoiceRow>& invoices, const std::vector<PaymentRow>& payments);

// The search text as it is matched: trimmed and lower-cased; empty matches everything.
std::string search_key(std::string_view typed);
// Whether reference, detail and date, joined by single spaces and lower-cased, contain the key.
bool matches(const LedgerEntry& entry, std::string_view key);

// The seven cells of a ledger row: date, type, reference, detail, bill, paid, due.
std::vector<std::string> cells(const LedgerEntry& entry);

// An invoice the payment form offers.
struct OpenInvoice {
  std::string invoice_id;
  std::string label;  // "INV-007 — due ৳1,500.00"

  bool operator==(const OpenInvoice&) const = default;
};

// The invoices with more than 0.009 due, in the given order.
std::vector<OpenInvoice> open_invoices(const std::vector<InvoiceRow>& invoices);

}  // namespace ostrac::ledger
