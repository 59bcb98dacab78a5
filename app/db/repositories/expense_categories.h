#pragma once

#include <array>
#include <string>
#include <vector>

namespace ostrac::expense_categories {

inline constexpr std::array<const char*, 10> DEFAULT_CATEGORIES = {
    "Office Rent",
    "Office Expenses",
    "Fuel/Transport",
    "Salaries",
    "Utility Bills (Electricity/Water/Internet)",
    "Customs/Duty",
    "Warehouse Rent",
    "Advertising/Marketing",
    "Repairs/Maintenance",
    "Other",
};

// Writes the defaults into a table that holds no row at all.
void ensure_seeded();
// The active names, sorted; seeds the table first.
std::vector<std::string> list_active();
// Adds the trimmed name as active, or makes an existing one active again; blank does nothing.
void add_category(const std::string& name);

}  // namespace ostrac::expense_categories
