/*
 * Tests how money is shown. format_bdt writes a taka sign, a minus sign after it when needed, and
 * thousands grouped in threes with two decimals, rounded half to even on the exact stored double.
 * amount_in_words spells whole taka using the lakh and crore scale and writes poisha as two
 * digits. It refuses values outside its range by throwing invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/utils/currency.h"
#include "app/utils/number_words.h"

namespace ostrac {
namespace {

// One amount and the text expected for it, shared by both tables.
struct Case {
  double amount;
  std::string expected;
};

TEST(CurrencyTest, FormatBdt) {
  // 0.125 and 0.375 are stored exactly and round to the even cent. 2.675 is stored just below and
  // gives 2.67, while the stored 999.995 rounds up and carries into a new thousands group. A
  // negative amount that rounds to zero keeps its minus sign.
  const std::vector<Case> cases = {
      {0, "৳0.00"},
      {12, "৳12.00"},
      {1234.5, "৳1,234.50"},
      {1234567.891, "৳1,234,567.89"},
      {1000000, "৳1,000,000.00"},
      {100000, "৳100,000.00"},
      {999, "৳999.00"},
      {-1234.5, "৳-1,234.50"},
      {-250, "৳-250.00"},
      {0.125, "৳0.12"},
      {0.375, "৳0.38"},
      {2.675, "৳2.67"},
      {999.995, "৳1,000.00"},
      {-0.004, "৳-0.00"},
      {-0.0, "৳-0.00"},
      {1e16, "৳10,000,000,000,000,000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(currency::format_bdt(c.amount), c.expected) << c.amount;
  // Infinity is written as "inf" with no grouping and no decimals.
  EXPECT_EQ(currency::format_bdt(std::numeric_limits<double>::infinity()), "৳inf");
}

TEST(NumberWordsTest, WorkedExamples) {
  // One lakh is 100,000 and one crore is 10,000,000. 123456789012 is therefore 12345 crore, 67
  // lakh, 89 thousand and 12. 1e14 is one crore crores.
  const std::vector<Case> cases = {
      {0, "Taka Zero"},
      {5, "Taka Five"},
      {15, "Taka Fifteen"},
      {20, "Taka Twenty"},
      {100, "Taka One Hundred"},
      {110, "Taka One Hundred Ten"},
      {1234.50, "Taka One Thousand Two Hundred Thirty Four and 50 Poisha"},
      {100000, "Taka One Lakh"},
      {100100, "Taka One Lakh One Hundred"},
      {1000000, "Taka Ten Lakh"},
      {9999999, "Taka Ninety Nine Lakh Ninety Nine Thousand Nine Hundred Ninety Nine"},
      {10000000, "Taka One Crore"},
      {25000000.05, "Taka Two Crore Fifty Lakh and 05 Poisha"},
      {123456789012, "Taka Twelve Thousand Three Hundred Forty Five Crore Sixty Seven Lakh Eighty Nine Thousand Twelve"},
      {10.07, "Taka Ten and 07 Poisha"},
      {0.01, "Taka Zero and 01 Poisha"},
      {0.125, "Taka Zero and 12 Poisha"},
      {0.995, "Taka One"},
      {1.005, "Taka One"},
      {1e14, "Taka One Crore Crore"},
      {40, "Taka Forty"},
      {90090, "Taka Ninety Thousand Ninety"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_words::amount_in_words(c.amount), c.expected) << c.amount;
}

TEST(NumberWordsTest, NoDoubleOrTrailingSpacesForWholeTens) {
  // Amounts whose groups end in whole tens or zeros, where an empty word could leave a gap.
  for (double amount : {20.0, 40.0, 90.0, 2020.0, 4040040.0, 90909090.0, 20000000.0, 1000000000.0}) {
    const std::string words = number_words::amount_in_words(amount);
    EXPECT_EQ(words.find("  "), std::string::npos) << words;
    EXPECT_NE(words.back(), ' ') << words;
  }
}

TEST(NumberWordsTest, EndsWithAnErrorOutsideItsDomain) {
  // Negative amounts, infinities, NaN and 1e20 are refused. 1e19 is still accepted, so the upper
  // bound lies between them.
  for (double bad : {-0.01, -5.0, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan(""), 1e20}) {
    EXPECT_THROW(number_words::amount_in_words(bad), std::invalid_argument) << bad;
  }
  EXPECT_NO_THROW(number_words::amount_in_words(1e19));
}

}  // namespace
}  // namespace ostrac
