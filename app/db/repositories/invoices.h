#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/db/invoice_item.h"
#include "app/db/repositories/sync_mark.h"

namespace ostrac {

struct InvoiceRow {
  std::string id{};
  std::string customer_id{};
  std::string invoice_no{};
  std::string date{};
  std::optional<std::string> awb{};
  std::optional<std::string> awb_date{};       // local only
  std::optional<std::string> service{};
  std::optional<std::string> qty_weight{};
  std::optional<std::string> total_package{};  // local only
  std::optional<std::string> gross_weight{};   // local only
  std::optional<std::string> shipment_mode{};  // local only
  double amount = 0.0;
  double paid_amount = 0.0;
  double due_amount = 0.0;
  std::optional<std::string> note{};
  std::string updated_at{};
  std::int64_t dirty = 0;
  std::int64_t local_rev = 0;  // grows with every local write; see SyncMark

  bool operator==(const InvoiceRow&) const = default;
};

// Plain database sums of one customer's invoices; all zero without invoices.
struct CustomerTotals {
  std::int64_t count = 0;
  double bill = 0.0;
  double paid = 0.0;
  double due = 0.0;

  bool operator==(const CustomerTotals&) const = default;
};

namespace invoices {

// The arguments of create_invoice.
struct NewInvoice {
  std::string customer_id{};
  std::string invoice_no{};
  std::string date{};
  std::vector<InvoiceItem> items{};
  std::optional<std::string> awb{};
  std::optional<std::string> awb_date{};
  std::optional<std::string> total_package{};
  std::optional<std::string> gross_weight{};
  std::optional<std::string> shipment_mode{};
  double paid_now = 0.0;
  std::optional<std::string> note{};
};

// The arguments of update_invoice; every optional text replaces the stored one (null clears).
struct InvoiceEdit {
  std::string invoice_no{};
  std::string date{};
  std::vector<InvoiceItem> items{};
  std::optional<std::string> awb{};
  std::optional<std::string> awb_date{};
  std::optional<std::string> total_package{};
  std::optional<std::string> gross_weight{};
  std::optional<std::string> shipment_mode{};
  std::optional<std::string> note{};
};

// "INV-" and the row count plus one, at least three digits. A suggestion only.
std::string next_invoice_no_suggestion();
bool invoice_no_exists(const std::string& invoice_no);
std::optional<InvoiceRow> get_by_id(const std::string& invoice_id);
// Newest date first.
std::vector<InvoiceRow> list_for_customer(const std::string& customer_id);

// Stores the invoice, its lines and, when something was paid on the spot, its advance
// payment, all or nothing. Returns the new id.
std::string create_invoice(const NewInvoice& invoice);
// Throws RuleViolation "Invoice not found" before any write.
void update_invoice(const std::string& invoice_id, const InvoiceEdit& edit);
// Throws RuleViolation "Invoice not found" or "Payment amount exceeds the invoice's due
// balance" before any write. Returns the new payment's id.
std::string record_payment(const std::string& invoice_id, const std::string& date, double amount,
                           const std::string& method = "cash",
                           const std::optional<std::string>& note = std::nullopt);

CustomerTotals totals_for_customer(const std::string& customer_id);

std::vector<InvoiceRow> list_dirty();
// Clears dirty of each row still at the local_rev the push read.
void mark_synced(const std::vector<SyncMark>& marks);
std::set<std::string> list_all_not_dirty_ids();
// True while one of the invoice's payments still waits to be pushed.
bool has_unsynced_payments(const std::string& invoice_id);
// Marks the row changed here, so the next push sends it again (the web deleted it while rows
// that refer to it still wait to be pushed).
void mark_changed(const std::string& invoice_id);
// Inserts or overwrites the synced columns from a pulled row unless the local copy is
// dirty; the four local-only columns and the lines stay. Throws MissingKeyError before any
// write when a required key is absent.
void upsert_from_server(const nlohmann::json& row);
// Removes the invoice's lines, its payments and the invoice, then records an invoice tombstone
// when asked. All or nothing. Its attachments stay, rows and copies: they exist nowhere else.
void delete_invoice(const std::string& invoice_id, bool record_tombstone = true);

}  // namespace invoices
}  // namespace ostrac
