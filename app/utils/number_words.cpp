/*
 * Spells whole numbers in English words grouped the South-Asian way, and money amounts as taka and
 * poisha. integer_to_words splits a number into crore, lakh, thousand and a last group below 1000.
 * It spells each group through up_to_999 and two_digits, and recurses on the crore count, which
 * has no higher group of its own.
 */
#include "app/utils/number_words.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ostrac::number_words {
namespace {

// Indexed by value. Index 0 is empty so that a zero unit adds no word, and TENS needs no words for
// 0 and 1 because two_digits spells 0-19 from ONES.
constexpr std::array<const char*, 20> ONES = {
    "",        "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
constexpr std::array<const char*, 10> TENS = {"",      "",      "Twenty",  "Thirty", "Forty",
                                              "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.push_back(' ');
    out += part;
  }
  return out;
}

std::string two_digits(unsigned n) {
  if (n < 20) return ONES[n];
  std::string out = TENS[n / 10];
  if (n % 10 != 0) out = out + " " + ONES[n % 10];
  return out;
}

std::string up_to_999(unsigned n) {
  std::vector<std::string> parts;
  if (n / 100 != 0) parts.push_back(std::string(ONES[n / 100]) + " Hundred");
  if (n % 100 != 0) parts.push_back(two_digits(n % 100));
  return join(parts);
}

}  // namespace

std::string integer_to_words(std::uint64_t n) {
  if (n == 0) return "Zero";
  // 1234567890 splits into crore 123, lakh 45, thousand 67 and 890, giving One Hundred Twenty
  // Three Crore Forty Five Lakh Sixty Seven Thousand Eight Hundred Ninety.
  const std::uint64_t crore = n / 10'000'000;
  std::uint64_t rest = n % 10'000'000;
  const auto lakh = static_cast<unsigned>(rest / 100'000);
  rest %= 100'000;
  const auto thousand = static_cast<unsigned>(rest / 1'000);
  const auto hundreds = static_cast<unsigned>(rest % 1'000);

  std::vector<std::string> parts;
  if (crore != 0) parts.push_back(integer_to_words(crore) + " Crore");
  if (lakh != 0) parts.push_back(up_to_999(lakh) + " Lakh");
  if (thousand != 0) parts.push_back(up_to_999(thousand) + " Thousand");
  if (hundreds != 0) parts.push_back(up_to_999(hundreds));
  return join(parts);
}

std::string amount_in_words(double amount) {
  if (!std::isfinite(amount) || amount < 0.0) {
    throw std::invalid_argument("amount in words needs a finite amount of zero or more");
  }
  const double whole = std::trunc(amount);
  if (whole >= 18446744073709551616.0) {  // 2^64
    throw std::invalid_argument("amount in words: the amount is too large");
  }
  auto taka = static_cast<std::uint64_t>(whole);
  // Default rounding mode: an exact half goes to the even neighbour.
  auto poisha = static_cast<unsigned>(std::nearbyint((amount - whole) * 100.0));
  // A fraction just below one rounds up to 100 poisha, which is carried into the taka: 19.999
  // gives Taka Twenty.
  if (poisha >= 100) {
    if (taka == UINT64_MAX) throw std::invalid_argument("amount in words: the amount is too large");
    taka += 1;
    poisha = 0;
  }
  std::string text = "Taka " + integer_to_words(taka);
  if (poisha != 0) {
    text += " and ";
    // Poisha are always written as two digits: 1.05 gives Taka One and 05 Poisha.
    text.push_back(static_cast<char>('0' + poisha / 10));
    text.push_back(static_cast<char>('0' + poisha % 10));
    text += " Poisha";
  }
  return text;
}

}  // namespace ostrac::number_words
