#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrac::units {

inline constexpr const char* CTN = "CTN";
inline constexpr const char* KG = "KG";

// The trimmed value with " " + unit appended unless it already ends with the unit
// (any letter case); null for a missing or blank value.
std::optional<std::string> with_unit(const std::optional<std::string>& value, std::string_view unit);

// The number alone when the value is a number (digits, "." and ",") followed by the
// unit; "" for a missing value; otherwise the value unchanged.
std::string strip_unit_suffix(const std::optional<std::string>& value, std::string_view unit);

}  // namespace ostrac::units
