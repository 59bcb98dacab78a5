/*
 * Tests the number helpers that cents and form input rest on. round2 rounds to cents, half to even
 * on the exact stored value, and compensated_sum adds without losing small terms. parse_number,
 * format_number and parse_whole_number read and write the text shown in forms, and format_number's
 * output must always read back to the same double. The unicode helpers work on code points rather
 * than bytes, treat Unicode white space and non-ASCII decimal digits as such, and turn bad UTF-8
 * into U+FFFD.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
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
  // 0.125 and 0.375 are exact halves and go to the even cent. 2.675 and 1.005 are stored just
  // below their halves, and 300.305 just above. 0.1 + 0.2, stored as 0.30000000000000004, comes
  // back as 0.3.
  const std::vector<Case> cases = {
      {0.125, 0.12}, {0.375, 0.38}, {2.675, 2.67}, {1.005, 1.0},  {300.305, 300.31},
      {-0.125, -0.12}, {999.995, 1000.0}, {1234.5, 1234.5}, {0.1 + 0.2, 0.3}, {1e16, 1e16},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers::round2(c.value), c.expected) << c.value;
}

TEST(NumbersTest, CompensatedSumMatchesTheExactTotal) {
  // 100.10 + 200.20 + 0.005 is 300.305, which rounds to 300.31.
  EXPECT_EQ(numbers::round2(numbers::compensated_sum(std::vector<double>{100.10, 200.20, 0.005})), 300.31);
  const std::vector<double> tenths(10, 0.1);
  // Ten times 0.1 added one after another gives 0.9999999999999999; the compensated sum gives
  // exactly 1.0.
  EXPECT_EQ(numbers::compensated_sum(tenths), 1.0);
  // A plain left-to-right sum loses the 1.0 against 1e100 and gives 0.
  EXPECT_EQ(numbers::compensated_sum(std::vector<double>{1e100, 1.0, -1e100}), 1.0);
  EXPECT_EQ(numbers::compensated_sum(std::vector<double>{}), 0.0);
}

TEST(UnicodeTest, CountsAndCutsCodePoints) {
  const std::string text = "ট্রেডার্স ৳500";
  // The Bengali word counts its vowel signs and joining mark as code points of their own. Together
  // with the space, the taka sign and three digits the string has 14.
  EXPECT_EQ(unicode::length(text), 14u);
  // The first three code points are the first letter, the joining mark and the second letter.
  EXPECT_EQ(unicode::truncate(text, 3), "ট্র");
  EXPECT_EQ(unicode::truncate("abc", 10), "abc");
  EXPECT_EQ(unicode::encode(unicode::decode(text)), text);
  // A byte that cannot start UTF-8 decodes to one U+FFFD.
  EXPECT_EQ(unicode::decode("\xff"), std::u32string(1, U'\uFFFD'));
  // The ideographic space, an ordinary space, a tab and a newline are all trimmed.
  EXPECT_EQ(unicode::strip("\u3000 ঢাকা\t\n"), "ঢাকা");
  EXPECT_TRUE(unicode::is_blank(" \u00a0"));
  EXPECT_EQ(unicode::decimal_digit_value(U'৭'), 7);
  EXPECT_EQ(unicode::decimal_digit_value(U'a'), -1);
}

}  // namespace
}  // namespace ostrac

namespace ostrac {
namespace {

// Accepted text may have Unicode white space around it, a sign, non-ASCII decimal digits, and
// single underscores between two digits. 1_0.2_5e0_1 reads as 10.25e01, which is 102.5. Grouping
// commas, currency signs, hex, words, infinities, NaN and overflow are refused. Underflow reads as
// zero.
TEST(ParseNumberTest, ReadsTheFormsGrammarAndFiniteValuesOnly) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {" 1e3 ", 1000.0},
      {"1_000", 1000.0},
      {"\u09eb\u09e6\u09e6", 500.0},  // Bengali 500
      {"+.5", 0.5},
      {"5.", 5.0},
      {"-0", -0.0},
      {"\t12.50\n", 12.5},
      {"1E-2", 0.01},
      {"1_0.2_5e0_1", 102.5},
      {"\u00a07\u2003", 7.0},  // Unicode white space around
      {"0.1", 0.1},
      {"1e-400", 0.0},
      {"1,500", std::nullopt},
      {"\u09f31500", std::nullopt},  // taka sign
      {"1__0", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1_.5", std::nullopt},
      {"1._5", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"1 000", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"0x10", std::nullopt},
      {"ten", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> read = numbers::parse_number(c.text);
    // ASSERT, because a result that should be missing cannot be compared with a value.
    ASSERT_EQ(read.has_value(), c.expected.has_value()) << "'" << c.text << "'";
    if (!read) continue;
    EXPECT_EQ(*read, *c.expected) << c.text;
    // -0.0 == 0.0, so the sign is compared on its own to tell "-0" apart from "0".
    EXPECT_EQ(std::signbit(*read), std::signbit(*c.expected)) << c.text;
  }
}

TEST(FormatNumberTest, WritesTheShortestRoundTripTextInTheUsualLayout) {
  struct Case {
    double value;
    const char* text;
  };
  // The shortest text that reads back to the same double. Whole numbers get ".0". Exponent form is
  // used from 1e16 up and below 1e-4, with at least two exponent digits, so 1e15 is written in
  // full while 1e-5 becomes "1e-05".
  const Case cases[] = {
      {1500.0, "1500.0"},
      {0.25, "0.25"},
      {1234.5, "1234.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-12.75, "-12.75"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e-5, "1e-05"},
      {1.25e-7, "1.25e-07"},
      {0.0001, "0.0001"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {123456789.12345679, "123456789.12345679"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    const std::string text = numbers::format_number(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    // Everything format_number writes must parse back to the same double.
    const std::optional<double> back = numbers::parse_number(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, c.value) << text;
  }
}

TEST(ParseWholeNumberTest, ReadsAnyIntegerTheTypeHoldsAndNothingLarger) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // The full int64 range is accepted, including its most negative value, and one past the maximum
  // is refused. Decimals and exponents are refused even when they hold a whole value.
  const Case cases[] = {
      {" 2024 ", 2024},
      {"+7", 7},
      {"-3", -3},
      {"\u09e8\u09e6\u09e8\u09ea", 2024},
      {"2_024", 2024},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"2024.0", std::nullopt},
      {"2e3", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"2__024", std::nullopt},
      {"+-1", std::nullopt},
      {"20 24", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers::parse_whole_number(c.text), c.expected) << "'" << c.text << "'";
}

}  // namespace
}  // namespace ostrac
