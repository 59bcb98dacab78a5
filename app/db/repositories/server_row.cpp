/*
 * Turns the fields of one pulled JSON row into database values and checks their shape along the
 * way. required reports a non-object row or a missing key, and value maps a JSON scalar onto
 * Value. id, date, money and optional_value add per-field rules on top. Failures throw as
 * exceptions, before any write of the callers shown, since those build all parameters first.
 */
#include "app/db/repositories/server_row.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/db/repositories/errors.h"
#include "app/utils/unicode.h"

namespace ostrac::server_row {

using database::Value;
using nlohmann::json;

const json& required(const json& row, const char* key) {
  if (!row.is_object()) throw std::invalid_argument("server row is not an object");
  const auto it = row.find(key);
  if (it == row.end()) throw MissingKeyError(key);
  return *it;
}

Value value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return Value();
    case json::value_t::boolean: return Value(v.get<bool>());
    case json::value_t::number_integer: return Value(static_cast<long long>(v.get<std::int64_t>()));
    // Unsigned numbers above the int64 maximum are stored as real instead of wrapping to a
    // negative integer.
    case json::value_t::number_unsigned: {
      const auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return Value(v.get<double>());
      return Value(static_cast<long long>(n));
    }
    case json::value_t::number_float: return Value(v.get<double>());
    case json::value_t::string: return Value(v.get<std::string>());
    // Arrays and objects have no column value and are rejected.
    default: throw std::invalid_argument("server row holds a value that is neither text, number nor null");
  }
}

Value required_value(const json& row, const char* key) { return value(required(row, key)); }

Value id(const json& row) {
  const json& v = required(row, "id");
  if (!v.is_string() && !v.is_number()) throw std::invalid_argument("server row's \"id\" is neither text nor a number");
  return value(v);
}

// An absent key and an explicit null both give a null Value.
Value optional_value(const json& row, const char* key) {
  if (!row.is_object()) throw std::invalid_argument("server row is not an object");
  const auto it = row.find(key);
  return it == row.end() ? Value() : value(*it);
}

// Text longer than 10 characters is cut to its first 10; a value that is not text throws.
std::string date(const json& row, const char* key) {
  const json& v = required(row, key);
  if (!v.is_string()) throw std::invalid_argument(std::string("server row's \"") + key + "\" is not text");
  return unicode::truncate(v.get_ref<const std::string&>(), 10);
}

// Numbers pass as they are. Text passes when, after unicode::strip, all of it parses as a finite
// double: "12.50" gives 12.5, while "12abc", "" and "inf" throw.
double money(const json& row, const char* key) {
  const json& v = required(row, key);
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string text = unicode::strip(v.get_ref<const std::string&>());
    double parsed = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, parsed);
    if (!text.empty() && ec == std::errc() && stop == end && std::isfinite(parsed)) return parsed;
  }
  // Anything else would be stored as text in a money column and break every later read.
  throw std::invalid_argument(std::string("server row's \"") + key + "\" is not a number");
}

// Null is false and numbers are true when nonzero. Any other value is true when its text is
// non-empty, so a text "0" counts as set.
bool flag_set(const Value& flag) {
  if (flag.is_null()) return false;
  if (flag.is_integer()) return flag.as_int() != 0;
  if (flag.is_real()) return flag.as_double() != 0.0;
  return !flag.as_text().empty();
}

}  // namespace ostrac::server_row
