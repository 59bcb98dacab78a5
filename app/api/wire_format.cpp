/*
 * Builds the JSON bodies for the sync push request and checks the parts of server replies that the
 * sync steps read. A push body starts from empty_payload, and its eight arrays are then filled
 * with the row objects that the serialize_ functions produce. Optional text columns are written as
 * JSON null rather than left out. On the reply side, counts_of, whole_counts and rows_of check the
 * reply's shape and call reply_unreadable, which throws client::ApiError with status 0, when it
 * does not fit. whole_counts expects input that counts_of has already checked.
 */
#include "app/api/wire_format.h"

#include <cmath>
#include <limits>

#include "app/api/client.h"

namespace ostrac::sync::wire {

// The members come out in the order of the list below, because ordered_json keeps insertion order
// and the serializers' rows are later added to arrays that already sit in place.
nlohmann::ordered_json empty_payload() {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  for (const char* member : {CUSTOMERS, INVOICES, PAYMENTS, EXPENSES, DELETED_CUSTOMER_IDS, DELETED_INVOICE_IDS,
                             DELETED_EXPENSE_IDS, DELETED_PAYMENT_IDS}) {
    payload[member] = nlohmann::ordered_json::array();
  }
  return payload;
}

namespace {

// An absent value still produces the key, holding null, so every row object has the same set of
// members.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json serialize_customer(const CustomerRow& c) {
  nlohmann::ordered_json o;
  o["id"] = c.id;
  o["customerCode"] = c.customer_code;
  o["name"] = c.name;
  o["mobile"] = text_or_null(c.mobile);
  o["email"] = text_or_null(c.email);
  o["company"] = text_or_null(c.company);
  o["address"] = text_or_null(c.address);
  return o;
}

nlohmann::ordered_json serialize_invoice(const InvoiceRow& i) {
  nlohmann::ordered_json o;
  o["id"] = i.id;
  o["customerId"] = i.customer_id;
  o["invoiceNo"] = i.invoice_no;
  o["date"] = i.date;
  o["awb"] = text_or_null(i.awb);
  o["service"] = text_or_null(i.service);
  o["qtyWeight"] = text_or_null(i.qty_weight);
  o["amount"] = i.amount;
  o["paidAmount"] = i.paid_amount;
  o["dueAmount"] = i.due_amount;
  o["note"] = text_or_null(i.note);
  return o;
}

nlohmann::ordered_json serialize_payment(const PaymentRow& p) {
  nlohmann::ordered_json o;
  o["id"] = p.id;
  o["customerId"] = p.customer_id;
  o["invoiceId"] = p.invoice_id;
  o["date"] = p.date;
  o["amount"] = p.amount;
  o["method"] = p.method;
  o["note"] = text_or_null(p.note);
  return o;
}

nlohmann::ordered_json serialize_expense(const ExpenseRow& e) {
  nlohmann::ordered_json o;
  o["id"] = e.id;
  o["date"] = e.date;
  o["category"] = e.category;
  o["amount"] = e.amount;
  o["note"] = text_or_null(e.note);
  return o;
}

void reply_unreadable(const std::string& step) {
  throw client::ApiError(0, "The server's reply to the " + step + " could not be read.");
}

const nlohmann::json& counts_of(const nlohmann::json& reply) {
  static const nlohmann::json none = nlohmann::json::object();
  // find on a non-object returns end(), so without this check an array or scalar reply would pass
  // as one with no counts.
  if (!reply.is_object()) reply_unreadable("push");
  const auto it = reply.find(COUNTS);
  // A static empty object is returned, so the reference stays valid after the reply is gone.
  if (it == reply.end()) return none;
  if (!it->is_object()) reply_unreadable("push");
  // Every member must be a number, because whole_counts reads each one with get<double>.
  for (const auto& [member, number] : it->items()) {
    if (!number.is_number()) reply_unreadable("push");
  }
  return *it;
}

Counts whole_counts(const nlohmann::json& counts) {
  Counts whole;
  for (const auto& [member, number] : counts.items()) {
    const double value = number.get<double>();
    // For example, 3.0 passes and becomes 3, and 2.5 fails the trunc test. 3e9 and -3e9 both fail,
    // since fabs compares their size with 2147483647.
    if (std::trunc(value) != value || std::fabs(value) > std::numeric_limits<std::int32_t>::max()) {
      reply_unreadable("push");
    }
    whole[member] = static_cast<std::int64_t>(value);
  }
  return whole;
}

const nlohmann::json& rows_of(const nlohmann::json& reply, const char* list, const std::string& step, bool required) {
  // A shared empty array, so an absent optional list returns a reference that stays valid.
  static const nlohmann::json none = nlohmann::json::array();
  if (!reply.is_object()) reply_unreadable(step);
  const auto it = reply.find(list);
  if (it == reply.end()) {
    // A missing list is an error only when the caller marks it required; otherwise the step sees
    // no rows.
    if (required) reply_unreadable(step);
    return none;
  }
  // A list that is present must be an array even when it is optional.
  if (!it->is_array()) reply_unreadable(step);
  return *it;
}

}  // namespace ostrac::sync::wire
