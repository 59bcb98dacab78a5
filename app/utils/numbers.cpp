#include "app/utils/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ostrac::numbers {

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

}  // namespace ostrac::numbers
