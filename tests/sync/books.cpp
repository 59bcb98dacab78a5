/*
 * Lets sync tests compare rows in the local database and in the substitute backend in one shape,
 * the wire form. One table maps each wire list to its local table and to pairs of wire member and
 * column; local_wire_rows reads the named columns from the table, server_wire_rows picks the same
 * members from the backend's stored rows, and both sort by id so that the two results are equal
 * when the data agree. The other helpers seed local records through the repositories, count work
 * still to push, and build rows and replies in the backend's format.
 */
#include "tests/sync/books.h"

#include <algorithm>
#include <utility>

#include "app/db/database.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"

namespace ostrac::testing {
namespace {

// Only the members listed here are compared; any other column or backend member is ignored on both
// sides.
struct ListColumns {
  const char* list;
  const char* table;
  std::vector<std::pair<const char*, const char*>> members;  // wire member, column
};

// Built once, on the first call, as a function-local static.
const std::vector<ListColumns>& lists() {
  static const std::vector<ListColumns> all = {
      {SubstituteBackend::CUSTOMERS,
       "customers",
       {{"id", "id"},
        {"customerCode", "customer_code"},
        {"name", "name"},
        {"mobile", "mobile"},
        {"email", "email"},
        {"company", "company"},
        {"address", "address"}}},
      {SubstituteBackend::INVOICES,
       "invoices",
       {{"id", "id"},
        {"customerId", "customer_id"},
        {"invoiceNo", "invoice_no"},
        {"date", "date"},
        {"awb", "awb"},
        {"service", "service"},
        {"qtyWeight", "qty_weight"},
        {"amount", "amount"},
        {"paidAmount", "paid_amount"},
        {"dueAmount", "due_amount"},
        {"note", "note"}}},
      {SubstituteBackend::PAYMENTS,
       "payments",
       {{"id", "id"},
        {"customerId", "customer_id"},
        {"invoiceId", "invoice_id"},
        {"date", "date"},
        {"amount", "amount"},
        {"method", "method"},
        {"note", "note"}}},
      {SubstituteBackend::EXPENSES,
       "expenses",
       {{"id", "id"}, {"date", "date"}, {"category", "category"}, {"amount", "amount"}, {"note", "note"}}},
  };
  return all;
}

const ListColumns& columns_of(const std::string& list) {
  for (const auto& l : lists()) {
    if (list == l.list) return l;
  }
  throw std::invalid_argument("unknown list " + list);
}

// Null becomes JSON null, integers and reals keep their numeric kind, and anything else is read as
// text.
Json to_json(const database::Value& value) {
  if (value.is_null()) return nullptr;
  if (value.is_integer()) return value.as_int();
  if (value.is_real()) return value.as_double();
  return value.as_text();
}

void sort_by_id(Json& rows) {
  // at("id") throws for a row without an id; ids compare as JSON values, so string ids sort in
  // text order.
  std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) { return a.at("id") < b.at("id"); });
}

}  // namespace

Books add_books(const std::string& name) {
  Books books;
  // Created in dependency order, since the invoice needs the customer's id.
  books.customer = customers::create_customer("CUS-001", name, "01711000000", std::nullopt, "Rahim & Sons", "Dhaka");
  invoices::NewInvoice invoice;
  invoice.customer_id = books.customer;
  invoice.invoice_no = "INV-001";
  invoice.date = "2025-03-01";
  invoice.items = {{"Customs clearance", 1200.5}, {"Transport", 300.25}};
  invoice.awb = "AWB-77";
  invoice.awb_date = "2025-02-27";
  invoice.total_package = "12";
  invoice.gross_weight = "250.5";
  invoice.shipment_mode = "AIR";
  // A nonzero amount paid now makes the invoice come with an advance payment, which the query
  // below finds by invoice id.
  invoice.paid_now = 500;
  books.invoice = invoices::create_invoice(invoice);
  books.payment = database::read([&](database::Connection& conn) {
    // The result of query_one is dereferenced without a check, so a payment for the invoice must
    // exist.
    return conn.query_one("SELECT id FROM payments WHERE invoice_id = ?", {books.invoice})->required_text("id");
  });
  books.expense = expenses::create_expense("2025-03-02", "Office rent", 8000, "March");
  return books;
}

Json local_wire_rows(const std::string& list) {
  const ListColumns& l = columns_of(list);
  Json rows = Json::array();
  database::read([&](database::Connection& conn) {
    // SELECT * followed by picking columns by name leaves out every column not listed, such as the
    // sync flags.
    for (const auto& row : conn.query(std::string("SELECT * FROM ") + l.table)) {
      Json object = Json::object();
      for (const auto& [member, column] : l.members) object[member] = to_json(row[column]);
      rows.push_back(std::move(object));
    }
  });
  sort_by_id(rows);
  return rows;
}

Json server_wire_rows(const SubstituteBackend& backend, const std::string& list) {
  const ListColumns& l = columns_of(list);
  Json rows = Json::array();
  // A member the backend row lacks becomes null, so absent and null compare alike; members the
  // backend adds are never copied.
  for (const auto& stored : backend.rows(list)) {
    Json object = Json::object();
    for (const auto& [member, column] : l.members)
      object[member] = stored.contains(member) ? stored.at(member) : Json();
    rows.push_back(std::move(object));
  }
  sort_by_id(rows);
  return rows;
}

std::int64_t count_of(const std::string& sql) {
  // Reads column 0 of the single row, so it suits a scalar query such as COUNT(*).
  return database::read([&](database::Connection& conn) { return conn.query_one(sql)->at(0).as_int(); });
}

std::int64_t pending_count() {
  // Customers and invoices count by their dirty flag, payments and expenses by synced = 0, and
  // each tombstone in pending_deletes counts once.
  return count_of(
      "SELECT (SELECT COUNT(*) FROM customers WHERE dirty = 1) + (SELECT COUNT(*) FROM invoices WHERE dirty = 1) + "
      "(SELECT COUNT(*) FROM payments WHERE synced = 0) + (SELECT COUNT(*) FROM expenses WHERE synced = 0) + "
      "(SELECT COUNT(*) FROM pending_deletes)");
}

Json wire_customer(const std::string& id, const std::string& name) {
  // Only id and name vary; every other member is fixed.
  return {{"id", id},         {"customerCode", "WEB-1"}, {"name", name},       {"mobile", "01800000000"},
          {"email", nullptr}, {"company", nullptr},      {"address", "Khulna"}};
}

Json wire_invoice(const std::string& id, const std::string& customer_id, double amount) {
  return {{"id", id},          {"customerId", customer_id}, {"invoiceNo", "WEB-INV-1"}, {"date", "2025-05-01"},
          {"awb", nullptr},    {"service", "Freight"},      {"qtyWeight", nullptr},     {"amount", amount},
          {"paidAmount", 0.0}, {"dueAmount", amount},       {"note", nullptr}};
}

Json wire_payment(const std::string& id, const std::string& customer_id, const std::string& invoice_id, double amount) {
  return {{"id", id},         {"customerId", customer_id}, {"invoiceId", invoice_id}, {"date", "2025-05-02"},
          {"amount", amount}, {"method", "bKash"},         {"note", nullptr}};
}

Json wire_expense(const std::string& id, double amount) {
  return {{"id", id}, {"date", "2025-05-03"}, {"category", "Fuel"}, {"amount", amount}, {"note", nullptr}};
}

// Returns the JSON text, not a Json, with all four lists empty.
std::string empty_pull_reply(const std::string& server_time) {
  Json reply = {{"ostracCustomers", Json::array()},
                {"ostracInvoices", Json::array()},
                {"ostracExpenses", Json::array()},
                {"ostracPayments", Json::array()},
                {"serverTime", server_time}};
  return reply.dump();
}

}  // namespace ostrac::testing
