/*
 * Tests the id and time helpers. They cover random UUID shape and uniqueness, the canonical UUID
 * check, the UTC timestamp text, turning stored timestamps into local text, and finding local day
 * bounds and today's date. DhakaTime sets a fixed six-hour-ahead zone through TZ and calls tzset,
 * so results do not depend on the machine's zone or its zone database.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>
#include <string>

#include "app/utils/ids.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {

// Bangladesh, without relying on the zone database.
class DhakaTime {
 public:
  // In POSIX TZ syntax "UTC-6" means six hours ahead of UTC. tzset() makes the C library read the
  // new value.
  DhakaTime() : env_("TZ", "UTC-6") { tzset(); }
  ~DhakaTime() { tzset(); }

 private:
  testing::ScopedEnv env_;
};

// Builds a UTC instant from calendar fields. timegm ignores TZ, so the fixed zone set by a test
// cannot shift it.
std::time_t utc(int y, int mo, int d, int h, int mi) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return timegm(&tm);
}

TEST(IdsTest, NewIdIsARandomVersion4Uuid) {
  // A version 4 UUID has the digit 4 starting its third group and 8, 9, a or b starting its
  // fourth. All letters are lower case.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = ids::new_id();
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    EXPECT_TRUE(ids::is_canonical_uuid(id));
    seen.insert(id);
  }
  // 2000 calls, all distinct.
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(IdsTest, CanonicalUuidCheck) {
  EXPECT_TRUE(ids::is_canonical_uuid("0b8e4f6a-2c1d-4e3f-9a7b-1c2d3e4f5a6b"));
  // Empty text, a path, upper-case letters, missing dashes, a stray character and one extra digit
  // are all refused. Only the exact lower-case 36-character form passes.
  for (const char* bad : {"", "../../etc", "0B8E4F6A-2C1D-4E3F-9A7B-1C2D3E4F5A6B",
                          "0b8e4f6a2c1d4e3f9a7b1c2d3e4f5a6b", "0b8e4f6a-2c1d-4e3f-9a7b-1c2d3e4f5a6/",
                          "0b8e4f6a-2c1d-4e3f-9a7b-1c2d3e4f5a6b0"}) {
    EXPECT_FALSE(ids::is_canonical_uuid(bad)) << bad;
  }
}

TEST(IdsTest, NowIsoIsUtcWithOptionalMicroseconds) {
  DhakaTime dhaka;
  // The offset is always written as +00:00, even with the local zone six hours ahead.
  const std::regex shape(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?\+00:00)");
  const std::string before = ids::now_iso();
  ASSERT_TRUE(std::regex_match(before, shape)) << before;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char hour[8];
  std::strftime(hour, sizeof hour, "T%H", &tm);
  // The hour in the text matches the UTC hour, not the local one, which differs by six.
  EXPECT_NE(ids::now_iso().find(hour), std::string::npos) << "UTC hour, not local";
}

TEST(IdsTest, FormatLocal) {
  DhakaTime dhaka;
  // 18:30 UTC plus six hours is 00:30 on the next day. Text without an offset is read as UTC, and
  // microseconds are dropped.
  EXPECT_EQ(ids::format_local("2025-03-01T18:30:00+00:00"), "2025-03-02 00:30");
  EXPECT_EQ(ids::format_local("2025-03-01T18:30:00"), "2025-03-02 00:30");
  EXPECT_EQ(ids::format_local("2025-03-01T18:30:00.123456+00:00"), "2025-03-02 00:30");
  // 20:30 at +02:00 is the same instant as 18:30 UTC, so it gives the same local text.
  EXPECT_EQ(ids::format_local("2025-03-01T20:30:00+02:00"), "2025-03-02 00:30");
  EXPECT_EQ(ids::format_local("2025-03-01T18:30:00+00:00", "%d/%m/%Y"), "02/03/2025");
  EXPECT_THROW(ids::format_local("yesterday"), std::invalid_argument);
  // Month 13 is refused like free text.
  EXPECT_THROW(ids::format_local("2025-13-01T00:00:00"), std::invalid_argument);
}

TEST(IdsTest, LocalDayBoundsInUtc) {
  DhakaTime dhaka;
  // At six hours ahead, local 1 March begins at 28 February 18:00 UTC, and the next local day
  // begins at 1 March 18:00 UTC.
  const std::pair<std::string, std::string> expected = {"2025-02-28T18:00:00+00:00", "2025-03-01T18:00:00+00:00"};
  EXPECT_EQ(ids::local_day_bounds_utc(utc(2025, 2, 28, 23, 59)), expected);  // 1 March 05:59 local
  EXPECT_EQ(ids::local_day_bounds_utc(utc(2025, 3, 1, 17, 59)), expected);   // 1 March 23:59 local
  // 23:30 UTC on 28 February is already 05:30 on 1 March locally, so it falls in the same local
  // day.
  EXPECT_EQ(ids::local_day_bounds_utc(utc(2025, 2, 28, 23, 30)), expected);  // 28 Feb 23:30 UTC
}

TEST(IdsTest, TodayIsTheLocalDate) {
  const auto utc_date_at_offset = [](long offset_seconds) {
    const std::time_t shifted = std::time(nullptr) + offset_seconds;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return std::string(text);
  };
  // Twenty-six hours apart, so the two dates always differ.
  std::string east;
  std::string west;
  {
    // "UTC-14" is fourteen hours ahead of UTC, so the local date equals the UTC date of now plus
    // 14 hours.
    testing::ScopedEnv zone("TZ", "UTC-14");
    tzset();
    east = ids::today_local();
    EXPECT_EQ(east, utc_date_at_offset(14 * 3600));
  }
  {
    // "UTC+12" is twelve hours behind UTC.
    testing::ScopedEnv zone("TZ", "UTC+12");
    tzset();
    west = ids::today_local();
    EXPECT_EQ(west, utc_date_at_offset(-12 * 3600));
  }
  // Called after the ScopedEnv has put TZ back, so later code sees the original zone.
  tzset();
  EXPECT_NE(east, west);
  EXPECT_TRUE(std::regex_match(east, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << east;
}

}  // namespace
}  // namespace ostrac
