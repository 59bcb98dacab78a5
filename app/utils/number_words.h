#pragma once

#include <cstdint>
#include <string>

namespace ostrac::number_words {

// "Taka " + the whole taka in South-Asian words (Crore, Lakh, Thousand, Hundred) and,
// when not zero, " and NN Poisha". Throws std::invalid_argument for a negative or
// non-finite amount, or one whose whole part does not fit in 64 bits.
std::string amount_in_words(double amount);

// Any n >= 0 ("Zero" for 0).
std::string integer_to_words(std::uint64_t n);

}  // namespace ostrac::number_words
