#pragma once

#include <string>

namespace ostrac::currency {

// "৳" + the amount with two decimals and a comma every three digits: ৳1,234.50, ৳-0.00.
std::string format_bdt(double amount);

}  // namespace ostrac::currency
