/*
 * Reads and writes customer rows and their sync bookkeeping. A local change sets dirty = 1 and
 * raises local_rev. list_dirty hands those rows out, and mark_synced clears dirty only where
 * local_rev still matches, so an edit made meanwhile stays queued. upsert_from_server writes
 * server rows but leaves a dirty local row as it is. Every function runs inside database's read,
 * snapshot or transaction wrappers. delete_customer removes the customer's invoices through the
 * invoices repository within its own transaction.
 */
#include "app/db/repositories/customers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "app/db/database.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/db/repositories/server_row.h"
#include "app/utils/ids.h"

namespace ostrac::customers {

using database::Connection;
using database::Row;
using database::Value;

namespace {

// Ends in a space so WHERE and ORDER BY clauses can be appended directly.
const std::string SELECT_CUSTOMERS =
    "SELECT id, customer_code, name, mobile, email, company, address, updated_at, dirty, local_rev "
    "FROM customers ";

// The columns update_customer may set; the statement text is built from these constants only.
constexpr std::array<std::string_view, 6> UPDATABLE_COLUMNS = {"customer_code", "name",    "mobile",
                                                                "email",         "company", "address"};

// id, customer_code, name and updated_at must be text; the four contact columns may be NULL.
CustomerRow customer_from(const Row& row) {
  return CustomerRow{
      .id = row.required_text("id"),
      .customer_code = row.required_text("customer_code"),
      .name = row.required_text("name"),
      .mobile = row.text("mobile"),
      .email = row.text("email"),
      .company = row.text("company"),
      .address = row.text("address"),
      .updated_at = row.required_text("updated_at"),
      .dirty = row.integer("dirty"),
      .local_rev = row.integer("local_rev"),
  };
}

std::vector<CustomerRow> customers_from(const std::vector<Row>& rows) {
  std::vector<CustomerRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(customer_from(row));
  return out;
}

// The customer list's columns, and every customer's invoice count and due total made in one pass
// over their covering index. SQLite would join the two by seeking per customer (or by building a
// temporary index); matching them up by id here costs far less.
const std::string SELECT_LIST = "SELECT id, customer_code, name, mobile, company FROM customers ";
// Totals cover every customer, not only the listed ones; ids missing from the list are skipped by
// the lookup.
const std::string SELECT_TOTALS =
    "SELECT customer_id, COUNT(*), SUM(due_amount) FROM invoices GROUP BY customer_id";

std::string code_for(std::int64_t number) {
  char text[32];
  // Zero-pads to at least three digits: 7 gives CUS-007, 1234 gives CUS-1234.
  std::snprintf(text, sizeof text, "CUS-%03lld", static_cast<long long>(number));
  return text;
}

std::int64_t customer_count(Connection& conn) {
  // COUNT(*) yields exactly one row, so the optional always holds a value here.
  return conn.query_one("SELECT COUNT(*) AS n FROM customers")->integer("n");
}

bool code_taken(Connection& conn, const std::string& customer_code) {
  return conn.query_one("SELECT 1 FROM customers WHERE customer_code = ? LIMIT 1", {customer_code}).has_value();
}

std::string_view updatable_column(const std::string& name) {
  // The returned view points into the constant array, so the SQL text only ever holds a listed
  // name; anything else throws before a statement runs.
  const auto it = std::find(UPDATABLE_COLUMNS.begin(), UPDATABLE_COLUMNS.end(), name);
  if (it == UPDATABLE_COLUMNS.end()) throw std::invalid_argument("not a customer column: " + name);
  return *it;
}

}  // namespace

std::vector<CustomerRow> list_customers(const std::string& search) {
  return database::read([&](Connection& conn) {
    // An empty search lists everyone; otherwise any of name, code or mobile containing the text
    // matches.
    if (search.empty()) return customers_from(conn.query(SELECT_CUSTOMERS + "ORDER BY name"));
    const std::string pattern = "%" + search + "%";
    return customers_from(conn.query(
        SELECT_CUSTOMERS + "WHERE name LIKE ? OR customer_code LIKE ? OR mobile LIKE ? ORDER BY name",
        {pattern, pattern, pattern}));
  });
}

std::vector<CustomerListEntry> list_with_totals(const std::string& search) {
  // A snapshot so that both queries read the same state of the data.
  return database::snapshot([&](Connection& conn) {
    std::vector<CustomerListEntry> out;
    const auto add = [&](const database::RowReader& row) {
      out.push_back({.id = row.required_text(0),
                     .customer_code = row.required_text(1),
                     .name = row.required_text(2),
                     .mobile = row.text(3),
                     .company = row.text(4)});
    };
    if (search.empty()) {
      // rowid breaks ties, so customers sharing a name keep a fixed order.
      conn.for_each_row(SELECT_LIST + "ORDER BY name, rowid", {}, add);
    } else {
      const std::string pattern = "%" + search + "%";
      const std::vector<Value> params = {pattern, pattern, pattern};
      conn.for_each_row(SELECT_LIST + "WHERE name LIKE ? OR customer_code LIKE ? OR mobile LIKE ? ORDER BY name, rowid",
                        params, add);
    }
    if (out.empty()) return out;
    // Keys view the ids inside out, which is not resized after this point, so the views and
    // pointers stay valid.
    std::unordered_map<std::string_view, CustomerListEntry*> by_id;
    by_id.reserve(out.size());
    for (CustomerListEntry& entry : out) by_id.emplace(entry.id, &entry);
    conn.for_each_row(SELECT_TOTALS, {}, [&](const database::RowReader& row) {
      // text_view looks the id up without copying; it is valid only within this callback.
      const auto it = by_id.find(row.text_view(0));
      if (it == by_id.end()) return;
      it->second->invoice_count = row.integer(1);
      it->second->due = row.number(2);
    });
    return out;
  });
}

std::optional<CustomerRow> get_by_id(const std::string& customer_id) {
  return database::read([&](Connection& conn) -> std::optional<CustomerRow> {
    const auto row = conn.query_one(SELECT_CUSTOMERS + "WHERE id = ?", {customer_id});
    if (!row) return std::nullopt;
    return customer_from(*row);
  });
}

bool code_exists(const std::string& customer_code) {
  return database::read([&](Connection& conn) { return code_taken(conn, customer_code); });
}

// count + 1 without checking whether the code is taken: 12 customers give CUS-013.
std::string next_customer_code() {
  return code_for(database::read([](Connection& conn) { return customer_count(conn); }) + 1);
}

std::string next_free_customer_code() {
  return database::snapshot([](Connection& conn) {
    std::int64_t number = customer_count(conn) + 1;
    while (code_taken(conn, code_for(number))) ++number;
    return code_for(number);
  });
}

std::string create_customer(const std::string& customer_code, const std::string& name,
                            const std::optional<std::string>& mobile, const std::optional<std::string>& email,
                            const std::optional<std::string>& company, const std::optional<std::string>& address) {
  // A new row starts dirty with local_rev 1, so it is queued for upload.
  const std::string id = ids::new_id();
  database::transaction([&](Connection& conn) {
    conn.execute(
        "INSERT INTO customers (id, customer_code, name, mobile, email, company, address, updated_at, dirty, "
        "local_rev) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1)",
        {id, customer_code, name, mobile, email, company, address, ids::now_iso()});
  });
  return id;
}

bool update_customer(const std::string& customer_id, const std::vector<CustomerField>& fields) {
  // With no fields nothing is written; the result only says whether the customer exists.
  if (fields.empty()) return get_by_id(customer_id).has_value();
  std::string sql = "UPDATE customers SET ";
  std::vector<Value> params;
  params.reserve(fields.size() + 2);
  for (const auto& [column, value] : fields) {
    // Fields {name, mobile} build "SET name = ?, mobile = ?, updated_at = ?, dirty = 1, local_rev
    // = local_rev + 1 WHERE id = ?" with values name, mobile, timestamp, id.
    sql += updatable_column(column);
    sql += " = ?, ";
    params.emplace_back(value);
  }
  sql += "updated_at = ?, dirty = 1, local_rev = local_rev + 1 WHERE id = ?";
  params.emplace_back(ids::now_iso());
  params.emplace_back(customer_id);
  // False when no row has that id.
  return database::transaction([&](Connection& conn) { return conn.execute(sql, params) > 0; });
}

std::vector<CustomerRow> list_dirty() {
  return database::read([](Connection& conn) { return customers_from(conn.query(SELECT_CUSTOMERS + "WHERE dirty = 1")); });
}

void mark_synced(const std::vector<SyncMark>& marks) {
  if (marks.empty()) return;
  database::transaction([&](Connection& conn) {
    for (const SyncMark& mark : marks) {
      // The local_rev test skips a row edited after its upload began, so it stays dirty for the
      // next push.
      conn.execute("UPDATE customers SET dirty = 0 WHERE id = ? AND local_rev = ?", {mark.id, mark.local_rev});
    }
  });
}

std::set<std::string> list_all_not_dirty_ids() {
  return database::read([](Connection& conn) {
    std::set<std::string> ids;
    for (const Row& row : conn.query("SELECT id FROM customers WHERE dirty = 0")) ids.insert(row.required_text("id"));
    return ids;
  });
}

bool has_unpushed_dependents(const std::string& customer_id) {
  return database::read([&](Connection& conn) {
    // Busy when the customer has a dirty invoice, or an unsynced payment tied to the customer or
    // to one of its invoices.
    return conn
               .query_one(
                   "SELECT EXISTS (SELECT 1 FROM invoices WHERE customer_id = ? AND dirty = 1) OR "
                   "EXISTS (SELECT 1 FROM payments WHERE synced = 0 AND (customer_id = ? OR invoice_id IN "
                   "(SELECT id FROM invoices WHERE customer_id = ?))) AS busy",
                   {customer_id, customer_id, customer_id})
               ->integer("busy") != 0;
  });
}

void mark_changed(const std::string& customer_id) {
  database::transaction([&](Connection& conn) {
    conn.execute("UPDATE customers SET dirty = 1, updated_at = ?, local_rev = local_rev + 1 WHERE id = ?",
                 {ids::now_iso(), customer_id});
  });
}

void upsert_from_server(const nlohmann::json& row) {
  database::transaction([&](Connection& conn) {
    const Value id = server_row::id(row);
    const auto local = conn.query_one("SELECT dirty FROM customers WHERE id = ?", {id});
    // An unpushed local edit wins over the server copy.
    if (local && server_row::flag_set((*local)["dirty"])) return;
    const std::vector<Value> params = {
        id,
        server_row::required_value(row, "customerCode"),
        server_row::required_value(row, "name"),
        server_row::optional_value(row, "mobile"),
        server_row::optional_value(row, "email"),
        server_row::optional_value(row, "company"),
        server_row::optional_value(row, "address"),
        server_row::required_value(row, "updatedAt"),
    };
    // local_rev is not in the column list, so a new row takes the column default and an existing
    // row keeps its own value.
    conn.execute(
        "INSERT INTO customers (id, customer_code, name, mobile, email, company, address, updated_at, dirty) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0) "
        "ON CONFLICT(id) DO UPDATE SET customer_code = excluded.customer_code, name = excluded.name, "
        "mobile = excluded.mobile, email = excluded.email, company = excluded.company, "
        "address = excluded.address, updated_at = excluded.updated_at, dirty = 0",
        params);
  });
}

void delete_customer(const std::string& customer_id, bool record_tombstone) {
  database::transaction([&](Connection& conn) {
    // The whole list is read before the first deletion.
    std::vector<std::string> invoice_ids;
    for (const Row& row : conn.query("SELECT id FROM invoices WHERE customer_id = ?", {customer_id})) {
      invoice_ids.push_back(row.required_text("id"));
    }
    // The server removes a deleted customer's invoices itself: no invoice tombstones.
    for (const std::string& invoice_id : invoice_ids) invoices::delete_invoice(invoice_id, false);
    conn.execute("DELETE FROM customers WHERE id = ?", {customer_id});
    // The tombstone is recorded in the same transaction, so it commits only together with the
    // deletion.
    if (record_tombstone) pending_deletes::record(pending_deletes::CUSTOMER, customer_id);
  });
}

}  // namespace ostrac::customers
