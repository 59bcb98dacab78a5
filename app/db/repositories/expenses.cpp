/*
 * Stores expenses and keeps them in step with a server. A local write sets synced = 0 and raises
 * local_rev. A push reads list_unsynced, then calls mark_synced with the local_rev values it read.
 * A pull passes server rows to upsert_from_server, which leaves unsynced local rows untouched. A
 * delete can also record a tombstone through pending_deletes.
 */
#include "app/db/repositories/expenses.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/db/database.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/db/repositories/server_row.h"
#include "app/utils/ids.h"

namespace ostrac::expenses {

using database::Connection;
using database::Row;
using database::Value;

namespace {

// The trailing space lets callers append WHERE and ORDER BY clauses straight onto this text.
const std::string SELECT_EXPENSES = "SELECT id, date, category, amount, note, synced, local_rev FROM expenses ";

// note is the only nullable column here, so it comes through row.text as an optional, while the
// other text columns use required_text.
ExpenseRow expense_from(const Row& row) {
  return ExpenseRow{
      .id = row.required_text("id"),
      .date = row.required_text("date"),
      .category = row.required_text("category"),
      .amount = row.number("amount"),
      .note = row.text("note"),
      .synced = row.integer("synced"),
      .local_rev = row.integer("local_rev"),
  };
}

std::vector<ExpenseRow> expenses_from(const std::vector<Row>& rows) {
  std::vector<ExpenseRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(expense_from(row));
  return out;
}

}  // namespace

std::string create_expense(const std::string& date, const std::string& category, double amount,
                           const std::optional<std::string>& note) {
  // The id is made before the transaction so it can be returned once the insert has run. A new row
  // starts unsynced at local_rev 1, so the next push sends it.
  const std::string id = ids::new_id();
  database::transaction([&](Connection& conn) {
    conn.execute(
        "INSERT INTO expenses (id, date, category, amount, note, synced, local_rev) VALUES (?, ?, ?, ?, ?, 0, 1)",
        {id, date, category, amount, note});
  });
  return id;
}

std::optional<ExpenseRow> get_by_id(const std::string& expense_id) {
  return database::read([&](Connection& conn) -> std::optional<ExpenseRow> {
    const auto row = conn.query_one(SELECT_EXPENSES + "WHERE id = ?", {expense_id});
    if (!row) return std::nullopt;
    return expense_from(*row);
  });
}

bool update_expense(const std::string& expense_id, const std::string& date, const std::string& category,
                    double amount, const std::optional<std::string>& note) {
  return database::transaction([&](Connection& conn) {
    // execute returns the count of changed rows, so 0 means no expense had that id. Raising
    // local_rev stops an earlier push's mark_synced from marking this newer edit as synced.
    return conn.execute(
        "UPDATE expenses SET date = ?, category = ?, amount = ?, note = ?, synced = 0, local_rev = local_rev + 1 "
        "WHERE id = ?",
        {date, category, amount, note, expense_id}) > 0;
  });
}

void delete_expense(const std::string& expense_id, bool record_tombstone) {
  database::transaction([&](Connection& conn) {
    // The delete is not checked, so an unknown id still gets a tombstone when one is asked for.
    conn.execute("DELETE FROM expenses WHERE id = ?", {expense_id});
    if (record_tombstone) pending_deletes::record(pending_deletes::EXPENSE, expense_id);
  });
}

std::vector<ExpenseRow> list_all(std::int64_t limit, const std::string& search) {
  return database::read([&](Connection& conn) {
    if (search.empty()) return expenses_from(conn.query(SELECT_EXPENSES + "ORDER BY date DESC LIMIT ?", {limit}));
    // The search is placed into the pattern unchanged, so any % or _ in it keeps its LIKE meaning.
    const std::string pattern = "%" + search + "%";
    return expenses_from(conn.query(
        SELECT_EXPENSES + "WHERE category LIKE ? OR note LIKE ? OR date LIKE ? ORDER BY date DESC LIMIT ?",
        {pattern, pattern, pattern, limit}));
  });
}

std::vector<ExpenseRow> list_for_month(int year, int month) {
  char pattern[32];
  // %04d-%02d gives a four-digit year, a dash and a two-digit month, and %% adds a literal %. The
  // pattern therefore matches every date text that starts with that year and month.
  std::snprintf(pattern, sizeof pattern, "%04d-%02d%%", year, month);
  return database::read([&](Connection& conn) {
    return expenses_from(conn.query(SELECT_EXPENSES + "WHERE date LIKE ? ORDER BY date", {pattern}));
  });
}

std::vector<ExpenseRow> list_unsynced() {
  return database::read(
      [](Connection& conn) { return expenses_from(conn.query(SELECT_EXPENSES + "WHERE synced = 0 ORDER BY date")); });
}

void mark_synced(const std::vector<SyncMark>& marks) {
  // An empty list returns without opening a transaction.
  if (marks.empty()) return;
  database::transaction([&](Connection& conn) {
    for (const SyncMark& mark : marks) {
      // The update takes effect only if local_rev still equals the value the push read. For
      // example, if the push read rev 3 and the user then edited the row to rev 4, marking with 3
      // matches nothing, and the row stays unsynced for the next push.
      conn.execute("UPDATE expenses SET synced = 1 WHERE id = ? AND local_rev = ?", {mark.id, mark.local_rev});
    }
  });
}

void upsert_from_server(const nlohmann::json& row) {
  database::transaction([&](Connection& conn) {
    const Value id = server_row::id(row);
    const auto local = conn.query_one("SELECT synced FROM expenses WHERE id = ?", {id});
    // A local copy with unsynced changes wins, so the pulled row is dropped.
    if (local && !server_row::flag_set((*local)["synced"])) return;
    // Every value is read from the JSON before execute runs, so a missing key throws before
    // anything is written.
    const std::vector<Value> params = {
        id,
        server_row::date(row, "date"),
        server_row::required_value(row, "category"),
        server_row::money(row, "amount"),
        server_row::optional_value(row, "note"),
    };
    // local_rev is not in the column list, so an overwritten row keeps its own local_rev.
    conn.execute(
        "INSERT INTO expenses (id, date, category, amount, note, synced) VALUES (?, ?, ?, ?, ?, 1) "
        "ON CONFLICT(id) DO UPDATE SET date = excluded.date, category = excluded.category, "
        "amount = excluded.amount, note = excluded.note, synced = 1",
        params);
  });
}

std::set<std::string> list_all_synced_ids() {
  return database::read([](Connection& conn) {
    std::set<std::string> ids;
    // Unsynced rows are left out.
    for (const Row& row : conn.query("SELECT id FROM expenses WHERE synced = 1")) ids.insert(row.required_text("id"));
    return ids;
  });
}

}  // namespace ostrac::expenses
