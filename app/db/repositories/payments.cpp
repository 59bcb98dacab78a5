/*
 * Reads and writes payment rows and rebuilds an invoice's paid and due columns from the sum of its
 * remaining payments whenever a local change alters what it has received. Each local change sets
 * synced to 0 and bumps local_rev. list_unsynced hands those rows out, and mark_synced sets synced
 * back only where local_rev still matches. upsert_from_server applies pulled payments except over
 * unsynced local ones, and leaves invoice totals to the pulled invoice. delete_payment records a
 * tombstone only when asked.
 */
#include "app/db/repositories/payments.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/db/database.h"
#include "app/db/repositories/errors.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/db/repositories/server_row.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"

namespace ostrac::payments {

using database::Connection;
using database::Row;
using database::Value;

namespace {

const std::string SELECT_PAYMENTS =
    "SELECT id, customer_id, invoice_id, date, amount, method, note, synced, local_rev FROM payments ";

PaymentRow payment_from(const Row& row) {
  return PaymentRow{
      .id = row.required_text("id"),
      .customer_id = row.required_text("customer_id"),
      .invoice_id = row.required_text("invoice_id"),
      .date = row.required_text("date"),
      .amount = row.number("amount"),
      .method = row.required_text("method"),
      .note = row.text("note"),
      .synced = row.integer("synced"),
      .local_rev = row.integer("local_rev"),
  };
}

std::vector<PaymentRow> payments_from(const std::vector<Row>& rows) {
  std::vector<PaymentRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(payment_from(row));
  return out;
}

// Builds a LIKE pattern of the zero-padded four-digit year, a dash, the two-digit month and the %
// wildcard, written %% in the format. Month 3 ends in "-03%", matching any date text that starts
// with that year and month.
std::string month_pattern(int year, int month) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d%%", year, month);
  return text;
}

// Paid and due afresh from the payment rows that remain, so no running total can drift.
void recompute_invoice_totals(Connection& conn, const std::string& invoice_id) {
  // An invoice that no longer exists leaves nothing to update.
  const auto invoice = conn.query_one("SELECT amount FROM invoices WHERE id = ?", {invoice_id});
  if (!invoice) return;
  const double paid =
      conn.query_one("SELECT COALESCE(SUM(amount), 0) AS paid FROM payments WHERE invoice_id = ?", {invoice_id})
          ->number("paid");
  // Due is floored at 0: amount 100 with payments summing to 120 stores paid 120 and due 0. The
  // invoice is marked dirty with a new local_rev so the rebuilt totals are pushed.
  const double due = std::max(0.0, numbers::round2(invoice->number("amount") - paid));
  conn.execute(
      "UPDATE invoices SET paid_amount = ?, due_amount = ?, updated_at = ?, dirty = 1, "
      "local_rev = local_rev + 1 WHERE id = ?",
      {numbers::round2(paid), due, ids::now_iso(), invoice_id});
}

}  // namespace

std::optional<PaymentRow> get_by_id(const std::string& payment_id) {
  return database::read([&](Connection& conn) -> std::optional<PaymentRow> {
    const auto row = conn.query_one(SELECT_PAYMENTS + "WHERE id = ?", {payment_id});
    if (!row) return std::nullopt;
    return payment_from(*row);
  });
}

std::vector<PaymentRow> list_for_customer(const std::string& customer_id) {
  return database::read([&](Connection& conn) {
    return payments_from(conn.query(SELECT_PAYMENTS + "WHERE customer_id = ? ORDER BY date DESC", {customer_id}));
  });
}

std::vector<PaymentRow> list_for_invoice(const std::string& invoice_id) {
  return database::read([&](Connection& conn) {
    return payments_from(conn.query(SELECT_PAYMENTS + "WHERE invoice_id = ? ORDER BY date DESC", {invoice_id}));
  });
}

std::vector<PaymentMonthRow> list_for_month(int year, int month) {
  return database::read([&](Connection& conn) {
    std::vector<PaymentMonthRow> out;
    for (const Row& row : conn.query(
             "SELECT p.id, p.customer_id, p.invoice_id, p.date, p.amount, p.method, p.note, p.synced, "
             "p.local_rev, c.name AS customer_name, i.invoice_no AS invoice_no FROM payments p "
             "JOIN customers c ON c.id = p.customer_id JOIN invoices i ON i.id = p.invoice_id "
             "WHERE p.date LIKE ? ORDER BY p.date",
             {month_pattern(year, month)})) {
      PaymentMonthRow month_row;
      // Assigning through the base reference fills the inherited PaymentRow fields; the two joined
      // names are set afterwards.
      static_cast<PaymentRow&>(month_row) = payment_from(row);
      month_row.customer_name = row.required_text("customer_name");
      month_row.invoice_no = row.required_text("invoice_no");
      out.push_back(std::move(month_row));
    }
    return out;
  });
}

std::vector<PaymentRow> list_unsynced() {
  return database::read(
      [](Connection& conn) { return payments_from(conn.query(SELECT_PAYMENTS + "WHERE synced = 0 ORDER BY date")); });
}

std::set<std::string> list_all_synced_ids() {
  return database::read([](Connection& conn) {
    std::set<std::string> ids;
    for (const Row& row : conn.query("SELECT id FROM payments WHERE synced = 1")) ids.insert(row.required_text("id"));
    return ids;
  });
}

// Same revision guard as for invoices: a payment edited after the push read it keeps synced 0.
void mark_synced(const std::vector<SyncMark>& marks) {
  if (marks.empty()) return;
  database::transaction([&](Connection& conn) {
    for (const SyncMark& mark : marks) {
      conn.execute("UPDATE payments SET synced = 1 WHERE id = ? AND local_rev = ?", {mark.id, mark.local_rev});
    }
  });
}

// The guard is inverted compared with invoices: synced 0 marks a local change still waiting, so
// the pulled row is skipped. A payment absent here is inserted already synced.
void upsert_from_server(const nlohmann::json& row) {
  database::transaction([&](Connection& conn) {
    const Value id = server_row::id(row);
    const auto local = conn.query_one("SELECT synced FROM payments WHERE id = ?", {id});
    if (local && !server_row::flag_set((*local)["synced"])) return;
    const std::vector<Value> params = {
        id,
        server_row::required_value(row, "customerId"),
        server_row::required_value(row, "invoiceId"),
        server_row::date(row, "date"),
        server_row::money(row, "amount"),
        server_row::required_value(row, "method"),
        server_row::optional_value(row, "note"),
    };
    // The invoice's totals arrive with the pulled invoice; they are not recomputed here.
    conn.execute(
        "INSERT INTO payments (id, customer_id, invoice_id, date, amount, method, note, synced) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 1) "
        "ON CONFLICT(id) DO UPDATE SET customer_id = excluded.customer_id, invoice_id = excluded.invoice_id, "
        "date = excluded.date, amount = excluded.amount, method = excluded.method, note = excluded.note, "
        "synced = 1",
        params);
  });
}

// Leaves the invoice's totals, dirty flag and local_rev unchanged.
void delete_for_invoice(const std::string& invoice_id) {
  database::transaction(
      [&](Connection& conn) { conn.execute("DELETE FROM payments WHERE invoice_id = ?", {invoice_id}); });
}

// An unknown id returns before any write. Without a tombstone only the row goes. With one, the
// delete runs first so the rebuilt totals sum only the payments left.
void delete_payment(const std::string& payment_id, bool record_tombstone) {
  database::transaction([&](Connection& conn) {
    const auto payment = conn.query_one("SELECT invoice_id FROM payments WHERE id = ?", {payment_id});
    if (!payment) return;
    conn.execute("DELETE FROM payments WHERE id = ?", {payment_id});
    // The refresh mirrors a deletion the server already made; its invoice arrives corrected.
    if (!record_tombstone) return;
    recompute_invoice_totals(conn, payment->required_text("invoice_id"));
    pending_deletes::record(pending_deletes::PAYMENT, payment_id);
  });
}

void update_payment(const std::string& payment_id, const std::string& date, double amount, const std::string& method,
                    const std::optional<std::string>& note) {
  database::transaction([&](Connection& conn) {
    const auto payment = conn.query_one("SELECT invoice_id FROM payments WHERE id = ?", {payment_id});
    if (!payment) throw RuleViolation(rule_messages::PAYMENT_NOT_FOUND);
    const std::string invoice_id = payment->required_text("invoice_id");
    const auto invoice = conn.query_one("SELECT amount FROM invoices WHERE id = ?", {invoice_id});
    if (!invoice) throw RuleViolation(rule_messages::INVOICE_NOT_FOUND);
    // others sums every other payment of the invoice, so the check covers the total after the
    // edit. Invoice 100, others 60 and a new amount 50 give 110, which is rejected unless within
    // MONEY_TOLERANCE; a new amount 40 passes.
    const double others = conn.query_one(
                                  "SELECT COALESCE(SUM(amount), 0) AS others FROM payments "
                                  "WHERE invoice_id = ? AND id != ?",
                                  {invoice_id, payment_id})
                              ->number("others");
    if (others + amount > invoice->number("amount") + numbers::MONEY_TOLERANCE) throw RuleViolation(rule_messages::PAID_EXCEEDS_TOTAL);
    // synced 0 and a new local_rev make list_unsynced return the payment and stop an older
    // SyncMark from marking it synced.
    conn.execute(
        "UPDATE payments SET date = ?, amount = ?, method = ?, note = ?, synced = 0, local_rev = local_rev + 1 "
        "WHERE id = ?",
        {date, amount, method, note, payment_id});
    // Runs after the update so the new amount is part of the rebuilt sum.
    recompute_invoice_totals(conn, invoice_id);
  });
}

}  // namespace ostrac::payments
