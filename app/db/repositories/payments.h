#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/db/repositories/sync_mark.h"

namespace ostrac {

struct PaymentRow {
  std::string id{};
  std::string customer_id{};
  std::string invoice_id{};
  std::string date{};
  double amount = 0.0;
  std::string method{};
  std::optional<std::string> note{};
  std::int64_t synced = 0;
  std::int64_t local_rev = 0;  // grows with every local write; see SyncMark

  bool operator==(const PaymentRow&) const = default;
};

// A payment of the monthly report, with its customer's name and its invoice's number.
struct PaymentMonthRow : PaymentRow {
  std::string customer_name{};
  std::string invoice_no{};

  bool operator==(const PaymentMonthRow&) const = default;
};

namespace payments {

std::optional<PaymentRow> get_by_id(const std::string& payment_id);
// Newest date first.
std::vector<PaymentRow> list_for_customer(const std::string& customer_id);
std::vector<PaymentRow> list_for_invoice(const std::string& invoice_id);
// Payments dated in that month whose customer and invoice exist here, oldest first.
std::vector<PaymentMonthRow> list_for_month(int year, int month);

// Oldest date first.
std::vector<PaymentRow> list_unsynced();
std::set<std::string> list_all_synced_ids();
// Sets synced on each row still at the local_rev the push read.
void mark_synced(const std::vector<SyncMark>& marks);
// Inserts or overwrites the payment from a pulled row unless the local copy is unsynced.
// Throws MissingKeyError before any write when a required key is absent.
void upsert_from_server(const nlohmann::json& row);

// Deletes every payment of the invoice; no tombstones.
void delete_for_invoice(const std::string& invoice_id);
// Deletes one payment. With record_tombstone (a user's delete) the invoice's totals are
// recomputed and a payment tombstone is recorded, all or nothing. An unknown id does nothing.
void delete_payment(const std::string& payment_id, bool record_tombstone = false);
// Throws RuleViolation "Payment not found", "Invoice not found" or "This amount would make
// the invoice's total paid exceed its total amount" before any write; otherwise changes the
// payment, marks it unsynced and recomputes the invoice's totals, all or nothing.
void update_payment(const std::string& payment_id, const std::string& date, double amount,
                    const std::string& method = "cash",
                    const std::optional<std::string>& note = std::nullopt);

}  // namespace payments
}  // namespace ostrac
