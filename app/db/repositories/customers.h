#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/db/repositories/sync_mark.h"

namespace ostrac {

struct CustomerRow {
  std::string id{};
  std::string customer_code{};
  std::string name{};
  std::optional<std::string> mobile{};
  std::optional<std::string> email{};
  std::optional<std::string> company{};
  std::optional<std::string> address{};
  std::string updated_at{};
  std::int64_t dirty = 0;
  std::int64_t local_rev = 0;  // grows with every local write; see SyncMark

  bool operator==(const CustomerRow&) const = default;
};

namespace customers {

// Ordered by name; a non-empty search matches name, code or mobile with LIKE "%search%".
std::vector<CustomerRow> list_customers(const std::string& search = "");
std::optional<CustomerRow> get_by_id(const std::string& customer_id);

// One customer as the customer list shows it, with the count and the due total of their invoices.
struct CustomerListEntry {
  std::string id{};
  std::string customer_code{};
  std::string name{};
  std::optional<std::string> mobile{};
  std::optional<std::string> company{};
  std::int64_t invoice_count = 0;  // totals_for_customer's count
  double due = 0.0;                // totals_for_customer's due

  bool operator==(const CustomerListEntry&) const = default;
};
// list_customers (same search, same order) with each customer's invoice count and due total,
// read in one snapshot.
std::vector<CustomerListEntry> list_with_totals(const std::string& search = "");
bool code_exists(const std::string& customer_code);
// "CUS-" and the row count plus one, at least three digits. A suggestion only.
std::string next_customer_code();
// next_customer_code, stepped on (CUS-004 taken gives CUS-005) until no customer has it.
std::string next_free_customer_code();

std::string create_customer(const std::string& customer_code, const std::string& name,
                            const std::optional<std::string>& mobile = std::nullopt,
                            const std::optional<std::string>& email = std::nullopt,
                            const std::optional<std::string>& company = std::nullopt,
                            const std::optional<std::string>& address = std::nullopt);

// One (column, value) pair of update_customer. The column must be one of customer_code,
// name, mobile, email, company, address; any other name throws std::invalid_argument.
using CustomerField = std::pair<std::string, std::optional<std::string>>;
// Sets the given columns in order, stamps updated_at and marks the customer dirty;
// an empty list does nothing. False when no customer has that id (nothing changed).
bool update_customer(const std::string& customer_id, const std::vector<CustomerField>& fields);

std::vector<CustomerRow> list_dirty();
// Clears dirty of each row still at the local_rev the push read.
void mark_synced(const std::vector<SyncMark>& marks);
std::set<std::string> list_all_not_dirty_ids();
// True while one of the customer's invoices or payments still waits to be pushed.
bool has_unpushed_dependents(const std::string& customer_id);
// Marks the row changed here, so the next push sends it again (the web deleted it while rows
// that refer to it still wait to be pushed).
void mark_changed(const std::string& customer_id);
// Inserts or overwrites the customer from a pulled row unless the local copy is dirty.
// Throws MissingKeyError before any write when a required key is absent.
void upsert_from_server(const nlohmann::json& row);
// Deletes the customer's invoices (without tombstones; their attachments stay), then the
// customer; then records a customer tombstone when asked. All or nothing.
void delete_customer(const std::string& customer_id, bool record_tombstone = true);

}  // namespace customers
}  // namespace ostrac
