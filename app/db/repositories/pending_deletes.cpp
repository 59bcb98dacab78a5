/*
 * Keeps tombstones keyed by entity kind and id in the pending_deletes table. record adds one per
 * deletion, list_ids returns the ids of one kind, and clear removes a given set of them in chunked
 * deletes inside one transaction.
 */
#include "app/db/repositories/pending_deletes.h"

#include <algorithm>

#include "app/db/database.h"

namespace ostrac::pending_deletes {

using database::Connection;
using database::Value;

void record(const std::string& entity, const std::string& entity_id) {
  database::transaction([&](Connection& conn) {
    conn.execute("INSERT OR IGNORE INTO pending_deletes (id, entity) VALUES (?, ?)", {entity_id, entity});
  });
}

std::vector<std::string> list_ids(const std::string& entity) {
  return database::read([&](Connection& conn) {
    std::vector<std::string> ids;
    for (const auto& row : conn.query("SELECT id FROM pending_deletes WHERE entity = ?", {entity})) {
      ids.push_back(row.required_text("id"));
    }
    return ids;
  });
}

void clear(const std::string& entity, const std::vector<std::string>& entity_ids) {
  if (entity_ids.empty()) return;
  database::transaction([&](Connection& conn) {
    // One statement per chunk keeps each under SQLite's parameter limit.
    const std::size_t chunk = std::min<std::size_t>(database::max_parameters(conn) - 1, 500);
    for (std::size_t start = 0; start < entity_ids.size(); start += chunk) {
      const std::size_t n = std::min(chunk, entity_ids.size() - start);
      std::vector<Value> params;
      params.reserve(n + 1);
      params.emplace_back(entity);
      for (std::size_t i = 0; i < n; ++i) params.emplace_back(entity_ids[start + i]);
      conn.execute("DELETE FROM pending_deletes WHERE entity = ? AND id IN (" + database::placeholders(n) + ")",
                   params);
    }
  });
}

}  // namespace ostrac::pending_deletes
