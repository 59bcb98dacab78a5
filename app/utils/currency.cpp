/*
 * Formats an amount as taka text: snprintf gives two fixed decimals, then a comma goes before each
 * group of three whole digits, counted from the right after any minus sign.
 */
#include "app/utils/currency.h"

#include <cstdio>

namespace ostrac::currency {

std::string format_bdt(double amount) {
  char fixed[400];
  std::snprintf(fixed, sizeof fixed, "%.2f", amount);
  const std::string text(fixed);

  const std::size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
  std::size_t whole_end = text.find('.');
  if (whole_end == std::string::npos) whole_end = text.size();  // inf, nan

  std::string grouped = text.substr(0, sign);
  const std::size_t digits = whole_end - sign;
  for (std::size_t i = 0; i < digits; ++i) {
    // For example, "1234.50" has 4 digits, so the only comma goes before index 1, giving
    // "1,234.50".
    if (i > 0 && (digits - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(text[sign + i]);
  }
  grouped.append(text, whole_end, std::string::npos);
  return "\u09F3" + grouped;
}

}  // namespace ostrac::currency
