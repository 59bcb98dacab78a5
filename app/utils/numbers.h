#pragma once

#include <span>

// Number rules shared by the money code; they match what the screens and reports show.
namespace ostrac::numbers {

// Nearest two-decimal value to the exact double, an exact tie going to the even digit
// (0.125 -> 0.12, 2.675 -> 2.67 because that double lies below 2.675).
double round2(double value);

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

}  // namespace ostrac::numbers
