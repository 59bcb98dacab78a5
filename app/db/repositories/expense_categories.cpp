/*
 * Keeps the expense category table: it fills an empty table with DEFAULT_CATEGORIES, lists the
 * active names, and adds or reactivates a name. Each function does its work inside
 * database::transaction, and list_active calls ensure_seeded before it reads.
 */
#include "app/db/repositories/expense_categories.h"

#include "app/db/database.h"
#include "app/utils/ids.h"
#include "app/utils/unicode.h"

namespace ostrac::expense_categories {

using database::Connection;
using database::Row;

void ensure_seeded() {
  database::transaction([](Connection& conn) {
    // Seeding happens only when the table holds no row at all, so a table whose categories are all
    // inactive is not refilled.
    if (conn.query_one("SELECT COUNT(*) AS n FROM expense_categories")->integer("n") > 0) return;
    const std::string created_at = ids::now_iso();
    // ON CONFLICT(name) DO NOTHING skips any default whose name is already stored.
    for (const char* name : DEFAULT_CATEGORIES) {
      conn.execute(
          "INSERT INTO expense_categories (id, name, is_active, created_at) VALUES (?, ?, 1, ?) "
          "ON CONFLICT(name) DO NOTHING",
          {ids::new_id(), name, created_at});
    }
  });
}

std::vector<std::string> list_active() {
  return database::transaction([](Connection& conn) {
    // Seeding first means the first call on an empty table returns the defaults, sorted by name.
    ensure_seeded();
    std::vector<std::string> names;
    for (const Row& row : conn.query("SELECT name FROM expense_categories WHERE is_active = 1 ORDER BY name")) {
      names.push_back(row.required_text("name"));
    }
    return names;
  });
}

void add_category(const std::string& name) {
  const std::string trimmed = unicode::strip(name);
  // A name that is blank after trimming never reaches the table.
  if (trimmed.empty()) return;
  database::transaction([&](Connection& conn) {
    // When the name is already stored, the conflict branch only sets is_active = 1, so the
    // existing row keeps its id and created_at, and the new ones are dropped.
    conn.execute(
        "INSERT INTO expense_categories (id, name, is_active, created_at) VALUES (?, ?, 1, ?) "
        "ON CONFLICT(name) DO UPDATE SET is_active = 1",
        {ids::new_id(), trimmed, ids::now_iso()});
  });
}

}  // namespace ostrac::expense_categories
