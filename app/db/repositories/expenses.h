#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/db/repositories/sync_mark.h"

namespace ostrac {

struct ExpenseRow {
  std::string id{};
  std::string date{};
  std::string category{};
  double amount = 0.0;
  std::optional<std::string> note{};
  std::int64_t synced = 0;
  std::int64_t local_rev = 0;  // grows with every local write; see SyncMark

  bool operator==(const ExpenseRow&) const = default;
};

namespace expenses {

std::string create_expense(const std::string& date, const std::string& category, double amount,
                           const std::optional<std::string>& note = std::nullopt);
std::optional<ExpenseRow> get_by_id(const std::string& expense_id);
// Replaces all four values (a null note clears it) and marks the row unsynced. False when no
// expense has that id (nothing changed).
bool update_expense(const std::string& expense_id, const std::string& date, const std::string& category,
                    double amount, const std::optional<std::string>& note = std::nullopt);
// Deletes the expense, then records an expense tombstone when asked. All or nothing.
void delete_expense(const std::string& expense_id, bool record_tombstone = true);

// Newest date first, at most limit rows; a non-empty search matches category, note or date
// with LIKE "%search%".
std::vector<ExpenseRow> list_all(std::int64_t limit = 500, const std::string& search = "");
// Oldest date first.
std::vector<ExpenseRow> list_for_month(int year, int month);

// Oldest date first.
std::vector<ExpenseRow> list_unsynced();
// Sets synced on each row still at the local_rev the push read.
void mark_synced(const std::vector<SyncMark>& marks);
// Inserts or overwrites the expense from a pulled row unless the local copy is unsynced.
// Throws MissingKeyError before any write when a required key is absent.
void upsert_from_server(const nlohmann::json& row);
std::set<std::string> list_all_synced_ids();

}  // namespace expenses
}  // namespace ostrac
