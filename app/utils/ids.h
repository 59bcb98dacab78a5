#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace ostrac::ids {

// A random version-4 UUID in canonical lower-case text (36 characters).
std::string new_id();
// True when the text is exactly a canonical lower-case UUID (any version).
bool is_canonical_uuid(std::string_view text);

// Now in UTC: 2025-03-01T08:15:42.123456+00:00, without the fraction when it is zero.
std::string now_iso();

// A stored timestamp (with or without an offset; none means UTC) in local time,
// formatted with strftime's pattern. Throws std::invalid_argument for other text.
std::string format_local(const std::string& iso_utc, const std::string& fmt = "%Y-%m-%d %H:%M");

// Today's date on this computer's clock, "YYYY-MM-DD".
std::string today_local();

// Start of the local day holding the reference (default now) and of the next one, in UTC.
std::pair<std::string, std::string> local_day_bounds_utc(std::optional<std::time_t> reference = std::nullopt);

}  // namespace ostrac::ids
