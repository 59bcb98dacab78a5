#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/api/sync.h"
#include "app/db/repositories/customers.h"
#include "app/db/repositories/expenses.h"
#include "app/db/repositories/invoices.h"
#include "app/db/repositories/payments.h"

// The messages exchanged with /api/sync/push and /api/sync/pull.
namespace ostrac::sync::wire {

inline constexpr const char* PUSH_PATH = "/api/sync/push";
inline constexpr const char* PULL_PATH = "/api/sync/pull";

inline constexpr const char* CUSTOMERS = "ostracCustomers";
inline constexpr const char* INVOICES = "ostracInvoices";
inline constexpr const char* PAYMENTS = "ostracPayments";
inline constexpr const char* EXPENSES = "ostracExpenses";
inline constexpr const char* DELETED_CUSTOMER_IDS = "deletedOstracCustomerIds";
inline constexpr const char* DELETED_INVOICE_IDS = "deletedOstracInvoiceIds";
inline constexpr const char* DELETED_EXPENSE_IDS = "deletedOstracExpenseIds";
inline constexpr const char* DELETED_PAYMENT_IDS = "deletedOstracPaymentIds";
inline constexpr const char* COUNTS = "counts";
inline constexpr const char* SERVER_TIME = "serverTime";

// A push request: the eight lists in their fixed order, all empty.
nlohmann::ordered_json empty_payload();

// Row objects of a push request: the listed columns, values exactly as stored, nulls kept.
nlohmann::ordered_json serialize_customer(const CustomerRow& c);
nlohmann::ordered_json serialize_invoice(const InvoiceRow& i);
nlohmann::ordered_json serialize_payment(const PaymentRow& p);
nlohmann::ordered_json serialize_expense(const ExpenseRow& e);

// client::ApiError (status 0) for a success reply the named step cannot use.
[[noreturn]] void reply_unreadable(const std::string& step);

// The "counts" object of a push reply (empty when absent). Throws unless the reply is an object
// and counts an object of numbers.
const nlohmann::json& counts_of(const nlohmann::json& reply);
// The same numbers as whole counts; throws for a number with a fraction.
Counts whole_counts(const nlohmann::json& counts);

// A row list of a pull reply, which must be an object: an empty array when the list is absent,
// unless it is required. Throws when the list is not an array.
const nlohmann::json& rows_of(const nlohmann::json& reply, const char* list, const std::string& step,
                              bool required = false);

}  // namespace ostrac::sync::wire
