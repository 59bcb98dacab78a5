/*
 * Reads and writes the services table, running each call's SQL inside database::read or
 * database::transaction. Listing turns every result row into a ServiceRow through services_from.
 * Creating inserts a new id with an empty category and is_active 1. Updating reports whether any
 * row matched. Deactivating sets is_active to 0, so list_active stops returning the row while it
 * stays in the table.
 */
#include "app/db/repositories/services.h"

#include "app/db/database.h"
#include "app/utils/ids.h"

namespace ostrac::services {

using database::Connection;
using database::Row;

namespace {

// Ends with a space so each caller can append "ORDER BY" or "AND ..." straight after it.
const std::string SELECT_ACTIVE =
    "SELECT id, category, name, default_price, is_active, created_at FROM services WHERE is_active = 1 ";

// Every required_text and integer read throws when its column holds NULL or another kind; only
// default_price may be NULL.
std::vector<ServiceRow> services_from(const std::vector<Row>& rows) {
  std::vector<ServiceRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) {
    out.push_back(ServiceRow{
        .id = row.required_text("id"),
        .category = row.required_text("category"),
        .name = row.required_text("name"),
        .default_price = row.optional_number("default_price"),
        .is_active = row.integer("is_active"),
        .created_at = row.required_text("created_at"),
    });
  }
  return out;
}

}  // namespace

std::vector<ServiceRow> list_active(const std::string& search) {
  return database::read([&](Connection& conn) {
    if (search.empty()) return services_from(conn.query(SELECT_ACTIVE + "ORDER BY name"));
    // A search of "ab" binds "%ab%" as a parameter: quotes in it cannot alter the SQL, but a typed
    // % or _ still acts as a LIKE wildcard.
    return services_from(conn.query(SELECT_ACTIVE + "AND name LIKE ? ORDER BY name", {"%" + search + "%"}));
  });
}

std::string create_service(const std::string& name, std::optional<double> default_price) {
  const std::string id = ids::new_id();
  database::transaction([&](Connection& conn) {
    conn.execute(
        "INSERT INTO services (id, category, name, default_price, is_active, created_at) VALUES (?, '', ?, ?, 1, ?)",
        {id, name, default_price, ids::now_iso()});
  });
  return id;
}

// is_active is left as it is, so renaming a deactivated service does not bring it back into
// list_active.
bool update_service(const std::string& service_id, const std::string& name, std::optional<double> default_price) {
  return database::transaction([&](Connection& conn) {
    return conn.execute("UPDATE services SET name = ?, default_price = ? WHERE id = ?",
                        {name, default_price, service_id}) > 0;
  });
}

void deactivate_service(const std::string& service_id) {
  database::transaction(
      [&](Connection& conn) { conn.execute("UPDATE services SET is_active = 0 WHERE id = ?", {service_id}); });
}

}  // namespace ostrac::services
