#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/db/value.h"

// Reading one row object of a pull reply into bound values.
namespace ostrac::server_row {

// The value under a required key; MissingKeyError when the key is absent.
const nlohmann::json& required(const nlohmann::json& row, const char* key);
// The value as received; std::invalid_argument for an object or an array.
database::Value value(const nlohmann::json& v);
database::Value required_value(const nlohmann::json& row, const char* key);
// The row's "id": required and not null (a null key would store an unreadable row).
database::Value id(const nlohmann::json& row);
// Null when the key is absent.
database::Value optional_value(const nlohmann::json& row, const char* key);
// A business date: must be text, cut to its first ten characters.
std::string date(const nlohmann::json& row, const char* key);
// A money value: a number, or text that is wholly a finite number.
double money(const nlohmann::json& row, const char* key);

// True for a flag column that holds a non-zero value.
bool flag_set(const database::Value& flag);

}  // namespace ostrac::server_row
