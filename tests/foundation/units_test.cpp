/*
 * Tests how unit suffixes such as CTN and KG are added to quantity text and removed from it.
 * with_unit trims Unicode white space, turns blank or missing input into nullopt, and appends the
 * unit unless the text already ends with it, ignoring case. strip_unit_suffix removes the unit
 * only when what is left is a number. Otherwise it returns the input unchanged, spaces included.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/utils/units.h"

namespace ostrac {
namespace {

using Text = std::optional<std::string>;

TEST(UnitsTest, WithUnit) {
  struct Case {
    Text value;
    const char* unit;
    Text expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, units::CTN, std::nullopt},
      {"", units::CTN, std::nullopt},
      {"   ", units::CTN, std::nullopt},
      {"10", units::CTN, "10 CTN"},
      {"  10  ", units::CTN, "10 CTN"},
      {"10 CTN", units::CTN, "10 CTN"},
      {"10ctn", units::CTN, "10ctn"},
      {"  10 Ctn  ", units::CTN, "10 Ctn"},
      {"10 CTN", units::KG, "10 CTN KG"},
      {"5 PKG", units::KG, "5 PKG"},
      {"১০", units::CTN, "১০ CTN"},
      {"\u00a012.5\u3000", units::KG, "12.5 KG"},
      {"7 \u212aG", units::KG, "7 \u212aG"},  // Kelvin sign folds to k
  };
  for (const Case& c : cases) {
    EXPECT_EQ(units::with_unit(c.value, c.unit), c.expected) << c.value.value_or("<null>") << " / " << c.unit;
  }
}

TEST(UnitsTest, StripUnitSuffix) {
  struct Case {
    Text value;
    std::string expected;
  };
  // "1,234.5", Bengali digits and even "." count as numbers. Words, other units or text after the
  // unit leave the input untouched.
  const std::vector<Case> cases = {
      {std::nullopt, ""},
      {"", ""},
      {"10 CTN", "10"},
      {"10CTN", "10"},
      {"  10 ctn  ", "10"},
      {"1,234.5 CTN", "1,234.5"},
      {"১০ CTN", "১০"},
      {". CTN", "."},
      {"10", "10"},
      {"10 KG", "10 KG"},
      {"abc CTN", "abc CTN"},
      {" 10 CTN x ", " 10 CTN x "},
      {" 10 cartons ", " 10 cartons "},
      {" ", " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(units::strip_unit_suffix(c.value, units::CTN), c.expected) << c.value.value_or("<null>");
  }
}

TEST(UnitsTest, StripUndoesWithUnit) {
  for (const std::string v : {"10", " 10 ", "1,234.50", "..", "০.৫", "7,"}) {
    for (const char* unit : {units::CTN, units::KG}) {
      // with_unit trims the value, so the round trip is compared with the value trimmed of spaces.
      const std::string trimmed = v.substr(v.find_first_not_of(' '), v.find_last_not_of(' ') - v.find_first_not_of(' ') + 1);
      EXPECT_EQ(units::strip_unit_suffix(units::with_unit(v, unit), unit), trimmed) << v;
    }
  }
}

}  // namespace
}  // namespace ostrac
