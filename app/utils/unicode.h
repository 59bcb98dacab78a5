#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small UTF-8 helpers: texts are counted, cut and padded in code points, never bytes.
namespace ostrac::unicode {

// Decodes UTF-8; an invalid byte becomes U+FFFD so no input can stop a caller.
std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view code_points);
void append_utf8(std::string& out, char32_t code_point);

std::size_t length(std::string_view utf8);
// The first max_code_points characters of a text.
std::string truncate(std::string_view utf8, std::size_t max_code_points);

// White space as Python's str.isspace and re's \s see it.
bool is_space(char32_t c);
// A Unicode decimal digit (category Nd): 0-9, Bengali ০-৯ and the rest.
bool is_decimal_digit(char32_t c);
// The value 0-9 of a decimal digit, or -1.
int decimal_digit_value(char32_t c);

// Lower case, one code point at a time by the C library's Unicode tables (C.UTF-8): every cased
// letter, not only A-Z, as Python's str.lower does but for its few one-to-many mappings.
std::string lower(std::string_view utf8);

// Python's str.strip() with no argument.
std::string strip(std::string_view utf8);
bool is_blank(std::string_view utf8);

}  // namespace ostrac::unicode
