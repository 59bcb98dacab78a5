#pragma once

#include <nlohmann/json.hpp>

// Storing the rows of a pull reply through the repositories' server upserts.
namespace ostrac::sync::server_rows {

enum class Kind { Customer, Invoice, Expense, Payment };

// The reply list of the kind: ostracCustomers, ostracInvoices, ostracExpenses or ostracPayments.
const char* list_name(Kind kind);

// Throws client::ApiError (status 0) unless every row is an object whose ids are canonical UUID
// text: an id becomes a key here and an invoice id a folder name.
void check(Kind kind, const nlohmann::json& rows, const char* step);

// Stores the rows in order; each upsert leaves a row with a local change alone. A row deleted
// here whose tombstone is not yet pushed is not brought back.
void apply(Kind kind, const nlohmann::json& rows);

}  // namespace ostrac::sync::server_rows
