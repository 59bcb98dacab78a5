#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Number rules shared by the money code; they match what the screens and reports show.
namespace ostrac::numbers {

// Nearest two-decimal value to the exact double, an exact tie going to the even digit
// (0.125 -> 0.12, 2.675 -> 2.67 because that double lies below 2.675).
double round2(double value);

// Less than a paisa: a due above it is still open, and a paid amount may exceed what it is checked
// against by up to this, so that the rounding of sums never turns a full payment into too much.
inline constexpr double MONEY_TOLERANCE = 0.009;

// Compensated (Neumaier) sum, as the money totals are computed.
class CompensatedSum {
 public:
  void add(double x);
  double result() const;

 private:
  double sum_ = 0.0;
  double compensation_ = 0.0;
};

double compensated_sum(std::span<const double> values);

// Reads a number as every number box does: white space around it is ignored; an optional sign,
// digits with an optional decimal point ("5." and ".5"), an optional exponent; single underscores
// between digits ("1_000"); decimal digits of any script ("৫০০"). Finite values only: "inf", "nan",
// "1e999", thousands separators, currency signs and words are not numbers (nothing is returned).
std::optional<double> parse_number(std::string_view text);

// The shortest text that reads back as exactly this value, always with a decimal point when
// whole: 1500 -> "1500.0", 0.25 -> "0.25", 1e16 -> "1e+16", 1e-5 -> "1e-05".
std::string format_number(double value);

// Reads a whole number: white space around it, an optional sign, then decimal digits only (of any
// script, single underscores between them). Nothing when it is not one or the type cannot hold it.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace ostrac::numbers
