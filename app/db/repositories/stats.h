#pragma once

#include <cstdint>

namespace ostrac {

// The dashboard's figures over all rows; nothing rounded.
struct StatsOverview {
  std::int64_t customers = 0;
  std::int64_t invoices = 0;
  double paid = 0.0;
  double due = 0.0;
  double expenses = 0.0;
  double net = 0.0;  // paid - expenses

  bool operator==(const StatsOverview&) const = default;
};

namespace stats {

StatsOverview overview();

}  // namespace stats
}  // namespace ostrac
