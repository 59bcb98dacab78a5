#include <gtest/gtest.h>

#include <vector>

#include "app/utils/numbers.h"
#include "app/utils/unicode.h"

namespace ostrac {
namespace {

TEST(NumbersTest, Round2IsHalfEvenOnTheExactDouble) {
  struct Case {
    double value;
    double expected;
  };
  const std::vector<Case> cases = {
      {0.125, 0.12}, {0.375, 0.38}, {2.675, 2.67}, {1.005, 1.0},  {300.305, 300.31},
      {-0.125, -0.12}, {999.995, 1000.0}, {1234.5, 1234.5}, {0.1 + 0.2, 0.3}, {1e16, 1e16},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers::round2(c.value), c.expected) << c.value;
}

TEST(NumbersTest, CompensatedSumMatchesTheExactTotal) {
  EXPECT_EQ(numbers::round2(numbers::compensated_sum(std::vector<double>{100.10, 200.20, 0.005})), 300.31);
  const std::vector<double> tenths(10, 0.1);
  EXPECT_EQ(numbers::compensated_sum(tenths), 1.0);
  EXPECT_EQ(numbers::compensated_sum(std::vector<double>{1e100, 1.0, -1e100}), 1.0);
  EXPECT_EQ(numbers::compensated_sum(std::vector<double>{}), 0.0);
}

TEST(UnicodeTest, CountsAndCutsCodePoints) {
  const std::string text = "ট্রেডার্স ৳500";
  EXPECT_EQ(unicode::length(text), 14u);
  EXPECT_EQ(unicode::truncate(text, 3), "ট্র");
  EXPECT_EQ(unicode::truncate("abc", 10), "abc");
  EXPECT_EQ(unicode::encode(unicode::decode(text)), text);
  EXPECT_EQ(unicode::decode("\xff"), std::u32string(1, U'\uFFFD'));
  EXPECT_EQ(unicode::strip("\u3000 ঢাকা\t\n"), "ঢাকা");
  EXPECT_TRUE(unicode::is_blank(" \u00a0"));
  EXPECT_EQ(unicode::decimal_digit_value(U'৭'), 7);
  EXPECT_EQ(unicode::decimal_digit_value(U'a'), -1);
}

}  // namespace
}  // namespace ostrac
