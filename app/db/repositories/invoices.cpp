/*
 * Reads and writes invoice rows and keeps each invoice's total, paid and due columns consistent
 * with its lines and payments. create_invoice and update_invoice first run derive over the lines
 * to get the total and the service and qty_weight texts. They then write the invoice and replace
 * its lines in one transaction; record_payment raises paid and lowers due while adding a payments
 * row. Every local write sets dirty and bumps local_rev, list_dirty hands those rows out, and
 * mark_synced clears dirty only where local_rev still matches. upsert_from_server applies pulled
 * rows but never over a dirty one.
 */
#include "app/db/repositories/invoices.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/db/database.h"
#include "app/db/repositories/errors.h"
#include "app/db/repositories/invoice_items.h"
#include "app/db/repositories/payments.h"
#include "app/db/repositories/pending_deletes.h"
#include "app/db/repositories/server_row.h"
#include "app/utils/ids.h"
#include "app/utils/numbers.h"
#include "app/utils/unicode.h"
#include "app/utils/units.h"

namespace ostrac::invoices {

using database::Connection;
using database::Row;
using database::Value;

namespace {

// Upper bound on the joined service text; derive cuts longer text with unicode::truncate before
// storing it.
constexpr std::size_t SERVICE_TEXT_MAX_CHARS = 300;
constexpr const char* ADVANCE_PAYMENT_NOTE = "Advance payment at invoice creation";

// Shared column list that callers extend with their own WHERE clause, hence the trailing space;
// its columns must match the keys invoice_from reads.
const std::string SELECT_INVOICES =
    "SELECT id, customer_id, invoice_no, date, awb, awb_date, service, qty_weight, total_package, "
    "gross_weight, shipment_mode, amount, paid_amount, due_amount, note, updated_at, dirty, local_rev "
    "FROM invoices ";

// id, customer_id, invoice_no, date and updated_at are read with required_text; the other texts
// are read with text() into optional fields.
InvoiceRow invoice_from(const Row& row) {
  return InvoiceRow{
      .id = row.required_text("id"),
      .customer_id = row.required_text("customer_id"),
      .invoice_no = row.required_text("invoice_no"),
      .date = row.required_text("date"),
      .awb = row.text("awb"),
      .awb_date = row.text("awb_date"),
      .service = row.text("service"),
      .qty_weight = row.text("qty_weight"),
      .total_package = row.text("total_package"),
      .gross_weight = row.text("gross_weight"),
      .shipment_mode = row.text("shipment_mode"),
      .amount = row.number("amount"),
      .paid_amount = row.number("paid_amount"),
      .due_amount = row.number("due_amount"),
      .note = row.text("note"),
      .updated_at = row.required_text("updated_at"),
      .dirty = row.integer("dirty"),
      .local_rev = row.integer("local_rev"),
  };
}

std::vector<InvoiceRow> invoices_from(const std::vector<Row>& rows) {
  std::vector<InvoiceRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(invoice_from(row));
  return out;
}

// What an invoice's lines and shipment fields make of its total and its two summary texts.
struct Derived {
  double amount = 0.0;
  std::optional<std::string> service;
  std::optional<std::string> qty_weight;
};

// Sums the line amounts with a compensated sum and rounds once at the end instead of rounding each
// line. service joins the particulars in list order with ", ": lines "Freight" and "Docs" give
// "Freight, Docs". Particulars that join to an empty text leave service null.
Derived derive(const std::vector<InvoiceItem>& items, const std::optional<std::string>& total_package,
               const std::optional<std::string>& gross_weight) {
  Derived d;
  numbers::CompensatedSum sum;
  std::string service;
  for (std::size_t i = 0; i < items.size(); ++i) {
    sum.add(items[i].amount);
    if (i > 0) service += ", ";
    service += items[i].particular;
  }
  d.amount = numbers::round2(sum.result());
  service = unicode::truncate(service, SERVICE_TEXT_MAX_CHARS);
  if (!service.empty()) d.service = std::move(service);

  std::string qty;
  for (const auto& part : {units::with_unit(total_package, units::CTN), units::with_unit(gross_weight, units::KG)}) {
    // A missing value or an empty labelled text is skipped, so no stray separator appears; with
    // only a gross weight, qty_weight is just its labelled text, and with neither it stays null.
    if (!part || part->empty()) continue;
    if (!qty.empty()) qty += " / ";
    qty += *part;
  }
  if (!qty.empty()) d.qty_weight = std::move(qty);
  return d;
}

}  // namespace

// Formats the row count plus one with at least three digits: 7 rows give "INV-008", 1234 rows give
// "INV-1235". It counts every row, pulled ones too, and does not look at the numbers already in
// use.
std::string next_invoice_no_suggestion() {
  const std::int64_t count = database::read(
      [](Connection& conn) { return conn.query_one("SELECT COUNT(*) AS n FROM invoices")->integer("n"); });
  char text[32];
  std::snprintf(text, sizeof text, "INV-%03lld", static_cast<long long>(count + 1));
  return text;
}

bool invoice_no_exists(const std::string& invoice_no) {
  return database::read([&](Connection& conn) {
    return conn.query_one("SELECT 1 FROM invoices WHERE invoice_no = ? LIMIT 1", {invoice_no}).has_value();
  });
}

std::optional<InvoiceRow> get_by_id(const std::string& invoice_id) {
  return database::read([&](Connection& conn) -> std::optional<InvoiceRow> {
    const auto row = conn.query_one(SELECT_INVOICES + "WHERE id = ?", {invoice_id});
    if (!row) return std::nullopt;
    return invoice_from(*row);
  });
}

std::vector<InvoiceRow> list_for_customer(const std::string& customer_id) {
  return database::read([&](Connection& conn) {
    return invoices_from(conn.query(SELECT_INVOICES + "WHERE customer_id = ? ORDER BY date DESC", {customer_id}));
  });
}

// The clamp keeps the advance between 0 and the derived total. paid_now 150 on a total of 100
// stores paid 100 and due 0. paid_now -5 stores paid 0, due 100 and no payment row.
std::string create_invoice(const NewInvoice& invoice) {
  const Derived d = derive(invoice.items, invoice.total_package, invoice.gross_weight);
  const double paid = std::max(0.0, std::min(invoice.paid_now, d.amount));
  const double due = numbers::round2(d.amount - paid);
  const std::string invoice_id = ids::new_id();
  database::transaction([&](Connection& conn) {
    // The new row starts with dirty 1 and local_rev 1, so list_dirty returns it until a push marks
    // it synced.
    conn.execute(
        "INSERT INTO invoices (id, customer_id, invoice_no, date, awb, awb_date, service, qty_weight, "
        "total_package, gross_weight, shipment_mode, amount, paid_amount, due_amount, note, updated_at, "
        "dirty, local_rev) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)",
        {invoice_id, invoice.customer_id, invoice.invoice_no, invoice.date, invoice.awb, invoice.awb_date,
         d.service, d.qty_weight, invoice.total_package, invoice.gross_weight, invoice.shipment_mode, d.amount,
         paid, due, invoice.note, ids::now_iso()});
    invoice_items::replace_for_invoice(invoice_id, invoice.items);
    // The payment row carries exactly paid, so the invoice's paid_amount equals the sum of its
    // payments from the start; recompute_invoice_totals in payments later rebuilds paid from that
    // sum.
    if (paid > 0.0) {
      conn.execute(
          "INSERT INTO payments (id, customer_id, invoice_id, date, amount, method, note, synced, local_rev) "
          "VALUES (?, ?, ?, ?, ?, 'cash', ?, 0, 1)",
          {ids::new_id(), invoice.customer_id, invoice_id, invoice.date, paid, ADVANCE_PAYMENT_NOTE});
    }
  });
  return invoice_id;
}

// The stored paid_amount is read in the same transaction that overwrites it. With paid 80, a new
// total of 50 stores paid 50 and due 0, and a new total of 120 stores paid 80 and due 40.
void update_invoice(const std::string& invoice_id, const InvoiceEdit& edit) {
  const Derived d = derive(edit.items, edit.total_package, edit.gross_weight);
  database::transaction([&](Connection& conn) {
    const auto stored = conn.query_one("SELECT paid_amount FROM invoices WHERE id = ?", {invoice_id});
    if (!stored) throw RuleViolation(rule_messages::INVOICE_NOT_FOUND);
    // The paid total is kept, and only lowered when the new total falls below it.
    const double paid = std::min(stored->number("paid_amount"), d.amount);
    const double due = numbers::round2(d.amount - paid);
    // Bumping local_rev makes a mark_synced carrying the previous revision match nothing, so an
    // edit made while a push is running stays dirty and is sent again.
    conn.execute(
        "UPDATE invoices SET invoice_no = ?, date = ?, awb = ?, awb_date = ?, service = ?, qty_weight = ?, "
        "total_package = ?, gross_weight = ?, shipment_mode = ?, amount = ?, paid_amount = ?, due_amount = ?, "
        "note = ?, updated_at = ?, dirty = 1, local_rev = local_rev + 1 WHERE id = ?",
        {edit.invoice_no, edit.date, edit.awb, edit.awb_date, d.service, d.qty_weight, edit.total_package,
         edit.gross_weight, edit.shipment_mode, d.amount, paid, due, edit.note, ids::now_iso(), invoice_id});
    invoice_items::replace_for_invoice(invoice_id, edit.items);
  });
}

std::string record_payment(const std::string& invoice_id, const std::string& date, double amount,
                           const std::string& method, const std::optional<std::string>& note) {
  return database::transaction([&](Connection& conn) {
    const auto invoice = conn.query_one(
        "SELECT customer_id, amount, paid_amount, due_amount FROM invoices WHERE id = ?", {invoice_id});
    if (!invoice) throw RuleViolation(rule_messages::INVOICE_NOT_FOUND);
    // The check is against the stored due, not the total, so earlier payments already count
    // against the new one.
    if (amount > invoice->number("due_amount") + numbers::MONEY_TOLERANCE) throw RuleViolation(rule_messages::PAYMENT_EXCEEDS_DUE);
    // With amount 100 and paid 30, a payment of 50 stores paid 80 and due 20. Due is taken from
    // the stored total minus the new paid, not from the old due.
    const double new_paid = numbers::round2(invoice->number("paid_amount") + amount);
    // No floor: a payment within the tolerance above the due may leave a due of -0.01.
    const double new_due = numbers::round2(invoice->number("amount") - new_paid);
    const std::string payment_id = ids::new_id();
    conn.execute(
        "UPDATE invoices SET paid_amount = ?, due_amount = ?, updated_at = ?, dirty = 1, "
        "local_rev = local_rev + 1 WHERE id = ?",
        {new_paid, new_due, ids::now_iso(), invoice_id});
    // The customer comes from the invoice row, not from the caller, and the payment starts
    // unsynced at local_rev 1.
    conn.execute(
        "INSERT INTO payments (id, customer_id, invoice_id, date, amount, method, note, synced, local_rev) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1)",
        {payment_id, invoice->required_text("customer_id"), invoice_id, date, amount, method, note});
    return payment_id;
  });
}

// The aggregate yields one row even for a customer with no invoices, and COALESCE turns the null
// sums into 0, so row is dereferenced without a check.
CustomerTotals totals_for_customer(const std::string& customer_id) {
  return database::read([&](Connection& conn) {
    const auto row = conn.query_one(
        "SELECT COUNT(*) AS count, COALESCE(SUM(amount), 0) AS bill, COALESCE(SUM(paid_amount), 0) AS paid, "
        "COALESCE(SUM(due_amount), 0) AS due FROM invoices WHERE customer_id = ?",
        {customer_id});
    return CustomerTotals{
        .count = row->integer("count"),
        .bill = row->number("bill"),
        .paid = row->number("paid"),
        .due = row->number("due"),
    };
  });
}

std::vector<InvoiceRow> list_dirty() {
  return database::read([](Connection& conn) { return invoices_from(conn.query(SELECT_INVOICES + "WHERE dirty = 1")); });
}

// Each update matches only while local_rev still equals the revision the push read. An empty list
// returns before opening a transaction.
void mark_synced(const std::vector<SyncMark>& marks) {
  if (marks.empty()) return;
  database::transaction([&](Connection& conn) {
    for (const SyncMark& mark : marks) {
      conn.execute("UPDATE invoices SET dirty = 0 WHERE id = ? AND local_rev = ?", {mark.id, mark.local_rev});
    }
  });
}

// Rows with no local change waiting; upsert_from_server overwrites only these and rows absent
// here.
std::set<std::string> list_all_not_dirty_ids() {
  return database::read([](Connection& conn) {
    std::set<std::string> ids;
    for (const Row& row : conn.query("SELECT id FROM invoices WHERE dirty = 0")) ids.insert(row.required_text("id"));
    return ids;
  });
}

bool has_unsynced_payments(const std::string& invoice_id) {
  return database::read([&](Connection& conn) {
    return conn.query_one("SELECT 1 FROM payments WHERE invoice_id = ? AND synced = 0 LIMIT 1", {invoice_id})
        .has_value();
  });
}

// No data column changes; the new local_rev alone makes list_dirty return the row again and keeps
// any older SyncMark from clearing it.
void mark_changed(const std::string& invoice_id) {
  database::transaction([&](Connection& conn) {
    conn.execute("UPDATE invoices SET dirty = 1, updated_at = ?, local_rev = local_rev + 1 WHERE id = ?",
                 {ids::now_iso(), invoice_id});
  });
}

// A dirty local row is left untouched, so local edits win until they are pushed and marked synced.
// All parameters are built before the write, so a missing or malformed key throws with nothing
// changed. The stored row gets dirty 0.
void upsert_from_server(const nlohmann::json& row) {
  database::transaction([&](Connection& conn) {
    const Value id = server_row::id(row);
    const auto local = conn.query_one("SELECT dirty FROM invoices WHERE id = ?", {id});
    if (local && server_row::flag_set((*local)["dirty"])) return;
    const std::vector<Value> params = {
        id,
        server_row::required_value(row, "customerId"),
        server_row::required_value(row, "invoiceNo"),
        server_row::date(row, "date"),
        server_row::optional_value(row, "awb"),
        server_row::optional_value(row, "service"),
        server_row::optional_value(row, "qtyWeight"),
        server_row::money(row, "amount"),
        server_row::money(row, "paidAmount"),
        server_row::money(row, "dueAmount"),
        server_row::optional_value(row, "note"),
        server_row::required_value(row, "updatedAt"),
    };
    // awb_date, total_package, gross_weight and shipment_mode are local only and stay.
    conn.execute(
        "INSERT INTO invoices (id, customer_id, invoice_no, date, awb, service, qty_weight, amount, "
        "paid_amount, due_amount, note, updated_at, dirty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0) "
        "ON CONFLICT(id) DO UPDATE SET customer_id = excluded.customer_id, invoice_no = excluded.invoice_no, "
        "date = excluded.date, awb = excluded.awb, service = excluded.service, "
        "qty_weight = excluded.qty_weight, amount = excluded.amount, paid_amount = excluded.paid_amount, "
        "due_amount = excluded.due_amount, note = excluded.note, updated_at = excluded.updated_at, dirty = 0",
        params);
  });
}

// Order inside the transaction: lines, payments, the invoice row, then the tombstone. Payments are
// removed without payment tombstones, so only the invoice's deletion is queued; with
// record_tombstone false, nothing is queued for the next push.
void delete_invoice(const std::string& invoice_id, bool record_tombstone) {
  database::transaction([&](Connection& conn) {
    invoice_items::replace_for_invoice(invoice_id, {});
    payments::delete_for_invoice(invoice_id);
    conn.execute("DELETE FROM invoices WHERE id = ?", {invoice_id});
    if (record_tombstone) pending_deletes::record(pending_deletes::INVOICE, invoice_id);
  });
}

}  // namespace ostrac::invoices
