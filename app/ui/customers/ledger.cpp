/*
 * Turns a customer's invoice and payment rows into ledger entries, filters those entries against a
 * search key, formats each one as table cells, and picks the invoices that still owe money for the
 * payment form. entries() builds the list that matches() and cells() work on. matches()
 * lower-cases only the entry side, so typed text must go through search_key() first. No widget
 * state is kept.
 */
#include "app/ui/customers/ledger.h"

#include <algorithm>

#include "app/utils/currency.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac::ledger {
namespace {

// Fills the bill and due cells of payment rows, which carry no such figures.
constexpr const char* EM_DASH = "\u2014";

}  // namespace

std::vector<LedgerEntry> entries(const std::vector<InvoiceRow>& invoices, const std::vector<PaymentRow>& payments) {
  std::vector<LedgerEntry> result;
  result.reserve(invoices.size() + payments.size());
  for (const InvoiceRow& invoice : invoices) {
    // An invoice entry uses the invoice id as both ref_id and entity_id, and an invoice without a
    // service gets an empty detail.
    result.push_back({invoice.date, "invoice", invoice.id, invoice.invoice_no, invoice.service.value_or(""),
                      invoice.amount, invoice.paid_amount, invoice.due_amount, invoice.id});
  }
  for (const PaymentRow& payment : payments) {
    // In a payment entry, ref_id and ref_label both hold the paid invoice's id, bill and due are
    // zero, paid is the payment amount, and entity_id is the payment's own id.
    result.push_back({payment.date, "payment", payment.invoice_id, payment.invoice_id, payment.method, 0.0,
                      payment.amount, 0.0, payment.id});
  }
  // Dates are compared as strings, so this order is by date only while every date is written in
  // the same zero-padded year-month-day layout.
  std::stable_sort(result.begin(), result.end(),
                   [](const LedgerEntry& a, const LedgerEntry& b) { return a.date < b.date; });
  return result;
}

std::string search_key(std::string_view typed) {
  return unicode::lower(unicode::strip(typed));
}

bool matches(const LedgerEntry& entry, std::string_view key) {
  if (key.empty()) return true;
  std::string haystack;
  haystack.reserve(entry.ref_label.size() + entry.detail.size() + entry.date.size() + 2);
  // The single spaces let a key that contains a space match across a field boundary, such as the
  // end of the reference and the start of the detail.
  haystack.append(entry.ref_label).append(" ").append(entry.detail).append(" ").append(entry.date);
  // Only the haystack is lower-cased here, so a key with upper-case letters, not passed through
  // search_key(), never matches them.
  return unicode::lower(haystack).find(key) != std::string::npos;
}

std::vector<std::string> cells(const LedgerEntry& entry) {
  // Any kind other than "invoice" is formatted as a payment.
  const bool invoice = entry.kind == "invoice";
  return {entry.date,
          invoice ? "Invoice" : "Payment",
          entry.ref_label,
          entry.detail,
          invoice ? currency::format_bdt(entry.bill) : EM_DASH,
          currency::format_bdt(entry.paid),
          invoice ? currency::format_bdt(entry.due) : EM_DASH};
}

std::vector<OpenInvoice> open_invoices(const std::vector<InvoiceRow>& invoices) {
  std::vector<OpenInvoice> open;
  for (const InvoiceRow& invoice : invoices) {
    // Only a due amount above the tolerance counts as open, so a remainder left by rounding does
    // not offer the invoice.
    if (invoice.due_amount > numbers::MONEY_TOLERANCE) {
      open.push_back({invoice.id, invoice.invoice_no + " \u2014 due " + currency::format_bdt(invoice.due_amount)});
    }
  }
  return open;
}

}  // namespace ostrac::ledger
