/*
 * Declares the value and row types that bound parameters and query results pass through. Value
 * wraps a variant of NULL, 64-bit integer, double and string. Its implicit constructors let
 * callers write parameter lists such as {id, name, price} directly. Row pairs a column-name list,
 * shared by the rows of one result, with that row's own values. Its named typed reads forward to
 * Value and throw as Value does.
 */
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrac::database {

// One SQLite value: NULL, integer, real or text.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

  Value() = default;
  // nullptr and std::nullopt both give NULL, as the default constructor does.
  Value(std::nullptr_t) {}
  Value(std::nullopt_t) {}
  Value(int v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
  // A bool is stored as integer 0 or 1, the form that flag columns such as is_active hold.
  Value(bool v) : data_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  Value(double v) : data_(v) {}
  Value(std::string v) : data_(std::move(v)) {}
  // Without this overload a string literal would pick the bool constructor, because
  // pointer-to-bool is a standard conversion and so beats the user-defined conversion to
  // std::string.
  Value(const char* v) : data_(std::string(v)) {}
  Value(std::string_view v) : data_(std::string(v)) {}
  template <class T>
  Value(const std::optional<T>& v) {
    if (v) *this = Value(*v);
  }

  bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
  bool is_integer() const { return std::holds_alternative<std::int64_t>(data_); }
  bool is_real() const { return std::holds_alternative<double>(data_); }
  bool is_text() const { return std::holds_alternative<std::string>(data_); }

  // Typed reads; a value of another kind throws std::runtime_error (a real is not an integer,
  // but an integer reads as a real).
  std::int64_t as_int() const;
  double as_double() const;
  const std::string& as_text() const;
  std::optional<std::string> as_optional_text() const;
  std::optional<double> as_optional_double() const;

  const Storage& storage() const { return data_; }
  bool operator==(const Value&) const = default;

 private:
  Storage data_;
};

// A result row: values addressable by column name (as the statement names them) or position.
class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

  // Looks the name up by a linear search over the columns.
  const Value& operator[](std::string_view column) const;  // throws std::out_of_range
  // Positional access is bounds-checked by vector::at, which throws std::out_of_range.
  const Value& at(std::size_t index) const { return values_.at(index); }
  bool has(std::string_view column) const;
  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& columns() const { return *columns_; }
  const std::vector<Value>& values() const { return values_; }

  // text and optional_number map NULL to nullopt; required_text, number and integer throw on NULL.
  std::optional<std::string> text(std::string_view column) const { return (*this)[column].as_optional_text(); }
  std::string required_text(std::string_view column) const { return (*this)[column].as_text(); }
  double number(std::string_view column) const { return (*this)[column].as_double(); }
  std::optional<double> optional_number(std::string_view column) const {
    return (*this)[column].as_optional_double();
  }
  std::int64_t integer(std::string_view column) const { return (*this)[column].as_int(); }

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Value> values_;
};

}  // namespace ostrac::database
