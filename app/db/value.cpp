/*
 * Implements the typed reads of Value and the column lookup of Row. Each as_ method returns the
 * held alternative, or throws std::runtime_error naming both the kind found and the kind wanted.
 * The optional forms map NULL to nullopt before reading. Row finds a column by a linear search
 * over its shared name list.
 */
#include "app/db/value.h"

#include <stdexcept>

namespace ostrac::database {
namespace {

// The indexes follow the order of Value::Storage: monostate, int64, double, string. Reordering the
// variant means reordering these cases.
const char* kind_name(const Value::Storage& s) {
  switch (s.index()) {
    case 0: return "NULL";
    case 1: return "an integer";
    case 2: return "a real";
    default: return "text";
  }
}

[[noreturn]] void wrong_kind(const Value::Storage& s, const char* wanted) {
  throw std::runtime_error(std::string("database value is ") + kind_name(s) + ", " + wanted +
                           " was expected");
}

}  // namespace

std::int64_t Value::as_int() const {
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return *v;
  wrong_kind(data_, "an integer");
}

double Value::as_double() const {
  if (const auto* v = std::get_if<double>(&data_)) return *v;
  // An integer widens to double, so an integer 5 reads here as 5.0. A real is never accepted by
  // as_int.
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*v);
  wrong_kind(data_, "a number");
}

const std::string& Value::as_text() const {
  if (const auto* v = std::get_if<std::string>(&data_)) return *v;
  wrong_kind(data_, "text");
}

std::optional<std::string> Value::as_optional_text() const {
  if (is_null()) return std::nullopt;
  // A value that is not NULL and not text still throws, rather than giving nullopt.
  return as_text();
}

std::optional<double> Value::as_optional_double() const {
  if (is_null()) return std::nullopt;
  return as_double();
}

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

bool Row::has(std::string_view column) const {
  for (const std::string& name : *columns_) {
    if (name == column) return true;
  }
  return false;
}

// With duplicate column names the first match wins. A name that is not present throws
// std::out_of_range.
const Value& Row::operator[](std::string_view column) const {
  for (std::size_t i = 0; i < columns_->size(); ++i) {
    if ((*columns_)[i] == column) return values_[i];
  }
  throw std::out_of_range("no column named '" + std::string(column) + "' in the row");
}

}  // namespace ostrac::database
