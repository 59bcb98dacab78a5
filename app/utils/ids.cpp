/*
 * Produces random UUID text and UTC timestamp text, and reads such timestamps back for display on
 * the local clock. new_id draws its bytes from the kernel through fill_random. now_iso and
 * local_day_bounds_utc both format through utc_text, so the times they produce share one layout,
 * which parse_iso reads back for format_local. Times are whole seconds since the epoch in
 * std::time_t, and the local zone enters only through localtime_r.
 */
#include "app/utils/ids.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace ostrac::ids {
namespace {

// getrandom may return fewer bytes than asked or be interrupted by a signal, so it is called again
// for the rest until size bytes are filled; any other failure throws.
void fill_random(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
}

// A zero fraction is left out, so 5 seconds and 250 microseconds past a minute print as
// ...:05.000250+00:00, but 5 seconds even print as ...:05+00:00.
std::string utc_text(std::time_t seconds, long microseconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  if (microseconds != 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ld+00:00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, microseconds);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  return text;
}

// Seconds since the epoch of an ISO-8601 date or date-time; no offset means UTC.
std::time_t parse_iso(const std::string& text) {
  // Compiled once. Groups 1-6 are the date and time, 7 is a fraction that is accepted but not
  // added to the result, 8 is a Z, and 9-12 are the offset sign, hours, minutes and seconds.
  static const std::regex pattern(
      R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?)"
      R"((?:(Z)|([+-])(\d{2}):(\d{2})(?::(\d{2}))?)?)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) {
    throw std::invalid_argument("Invalid isoformat string: '" + text + "'");
  }
  const auto number = [&](int group) { return m[group].matched ? std::stoi(m[group].str()) : 0; };
  std::tm tm{};
  tm.tm_year = number(1) - 1900;
  tm.tm_mon = number(2) - 1;
  tm.tm_mday = number(3);
  tm.tm_hour = number(4);
  tm.tm_min = number(5);
  tm.tm_sec = number(6);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59) {
    throw std::invalid_argument("Invalid isoformat string: '" + text + "'");
  }
  // timegm reads the fields as UTC, and the offset then moves the instant to UTC: 10:00+06:00
  // becomes 04:00 UTC by subtracting 21600 seconds.
  std::time_t seconds = timegm(&tm);
  if (m[9].matched) {
    const long offset = number(10) * 3600L + number(11) * 60L + number(12);
    seconds -= (m[9].str() == "+") ? offset : -offset;
  }
  return seconds;
}

}  // namespace

std::string new_id() {
  std::array<unsigned char, 16> b{};
  fill_random(b.data(), b.size());
  // Byte 6's high nibble becomes 4 (version) and byte 8's top two bits become 10 (variant);
  // hyphens go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 layout that is_canonical_uuid
  // checks at characters 8, 13, 18 and 23.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(HEX[b[i] >> 4]);
    out.push_back(HEX[b[i] & 0x0F]);
  }
  return out;
}

bool is_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string now_iso() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  return utc_text(static_cast<std::time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000));
}

std::string format_local(const std::string& iso_utc, const std::string& fmt) {
  const std::time_t moment = parse_iso(iso_utc);
  std::tm local{};
  localtime_r(&moment, &local);
  char out[512];
  const std::size_t n = std::strftime(out, sizeof out, fmt.c_str(), &local);
  return std::string(out, n);
}

std::string today_local() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

std::pair<std::string, std::string> local_day_bounds_utc(std::optional<std::time_t> reference) {
  const std::time_t moment = reference.value_or(std::time(nullptr));
  std::tm local{};
  localtime_r(&moment, &local);
  const long offset = local.tm_gmtoff;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // tm_gmtoff is the zone's offset east of UTC at that moment. timegm reads the local midnight
  // fields as if they were UTC, so subtracting the offset gives the real instant: with +21600 the
  // day starts at 18:00 UTC the day before.
  const std::time_t start = timegm(&local) - offset;
  return {utc_text(start, 0), utc_text(start + 24 * 3600, 0)};
}

}  // namespace ostrac::ids
