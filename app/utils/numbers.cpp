#include "app/utils/numbers.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app/utils/unicode.h"

namespace ostrac::numbers {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text between the white space, with every decimal digit of any script turned into 0-9.
// Nothing when another non-ASCII character is left, since no number holds one.
std::optional<std::string> ascii_form(std::string_view text) {
  const std::u32string code_points = unicode::decode(unicode::strip(text));
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (const int digit = unicode::decimal_digit_value(c); digit >= 0) {
      out.push_back(static_cast<char>('0' + digit));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Digits with single underscores between them, starting at `at`; appends the digits to `out`
// and returns the position after them, or nothing when there are none or an underscore is misplaced.
std::optional<std::size_t> digit_part(const std::string& text, std::size_t at, std::string& out) {
  if (at >= text.size() || !is_ascii_digit(text[at])) return std::nullopt;
  while (at < text.size()) {
    if (is_ascii_digit(text[at])) {
      out.push_back(text[at++]);
    } else if (text[at] == '_' && at + 1 < text.size() && is_ascii_digit(text[at + 1])) {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

double round2(double value) {
  if (!std::isfinite(value)) return value;
  // printf rounds the exact binary value correctly (ties to even); reading the text back
  // gives the nearest double to that two-decimal number.
  char text[400];
  std::snprintf(text, sizeof text, "%.2f", value);
  return std::strtod(text, nullptr);
}

void CompensatedSum::add(double x) {
  const double t = sum_ + x;
  if (std::fabs(sum_) >= std::fabs(x)) {
    compensation_ += (sum_ - t) + x;
  } else {
    compensation_ += (x - t) + sum_;
  }
  sum_ = t;
}

double CompensatedSum::result() const {
  if (compensation_ != 0.0 && std::isfinite(compensation_)) return sum_ + compensation_;
  return sum_;
}

double compensated_sum(std::span<const double> values) {
  CompensatedSum sum;
  for (double v : values) sum.add(v);
  return sum.result();
}

std::optional<double> parse_number(std::string_view text) {
  const std::optional<std::string> ascii = ascii_form(text);
  if (!ascii) return std::nullopt;
  const std::string& in = *ascii;
  std::string plain;
  std::size_t at = 0;
  if (at < in.size() && (in[at] == '+' || in[at] == '-')) plain.push_back(in[at++]);
  const std::size_t before_mantissa = plain.size();
  if (const auto end = digit_part(in, at, plain)) at = *end;
  const bool whole_digits = plain.size() > before_mantissa;
  if (at < in.size() && in[at] == '.') {
    plain.push_back(in[at++]);
    const std::size_t before_fraction = plain.size();
    if (const auto end = digit_part(in, at, plain)) at = *end;
    if (!whole_digits && plain.size() == before_fraction) return std::nullopt;
  } else if (!whole_digits) {
    return std::nullopt;
  }
  if (at < in.size() && (in[at] == 'e' || in[at] == 'E')) {
    plain.push_back(in[at++]);
    if (at < in.size() && (in[at] == '+' || in[at] == '-')) plain.push_back(in[at++]);
    const auto end = digit_part(in, at, plain);
    if (!end) return std::nullopt;
    at = *end;
  }
  if (at != in.size()) return std::nullopt;
  // The text is now plain C syntax; the C locale keeps "." the decimal point whatever the user's.
  const double value = strtod_l(plain.c_str(), nullptr, c_locale());
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string format_number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits, then Python's layout: positional for exponents -4 to 15.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) throw std::runtime_error("cannot format a number");
  const std::string text(buffer, end);
  const std::size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  const int exponent = std::stoi(text.substr(e + 1));
  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t point = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= point) {
      out += digits + std::string(point - digits.size(), '0') + ".0";
    } else {
      out += digits.substr(0, point) + "." + digits.substr(point);
    }
  }
  return out;
}

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  const std::optional<std::string> ascii = ascii_form(text);
  if (!ascii) return std::nullopt;
  const std::string& in = *ascii;
  std::string plain;
  std::size_t at = 0;
  if (at < in.size() && in[at] == '-') plain.push_back('-');
  if (at < in.size() && (in[at] == '+' || in[at] == '-')) ++at;
  const auto end = digit_part(in, at, plain);
  if (!end || *end != in.size()) return std::nullopt;
  std::int64_t value = 0;
  const auto [stop, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || stop != plain.data() + plain.size()) return std::nullopt;
  return value;
}

}  // namespace ostrac::numbers
