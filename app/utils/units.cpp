/*
 * Adds or removes a unit such as KG after a quantity the user typed, comparing the unit without
 * regard to letter case. Both functions decode to code points so that a unit is matched character
 * by character. fold covers ASCII letters and the two non-ASCII letters that fold onto k and s.
 */
#include "app/utils/units.h"

#include "app/utils/unicode.h"

namespace ostrac::units {
namespace {

// Case folding as a case-insensitive match sees it, for the letters a unit can hold.
char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  if (c == 0x212A) return 'k';  // KELVIN SIGN
  if (c == 0x017F) return 's';  // LONG S
  return c;
}

bool same_ignoring_case(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool is_number_char(char32_t c) { return c == '.' || c == ',' || unicode::is_decimal_digit(c); }

}  // namespace

std::optional<std::string> with_unit(const std::optional<std::string>& value, std::string_view unit) {
  if (!value || value->empty()) return std::nullopt;
  const std::string trimmed = unicode::strip(*value);
  if (trimmed.empty()) return std::nullopt;
  const std::u32string text = unicode::decode(trimmed);
  const std::u32string u = unicode::decode(unit);
  // " 12 kg" with KG is kept as "12 kg"; "12" becomes "12 KG".
  if (text.size() >= u.size() &&
      same_ignoring_case(std::u32string_view(text).substr(text.size() - u.size()), u)) {
    return trimmed;
  }
  return trimmed + " " + std::string(unit);
}

std::string strip_unit_suffix(const std::optional<std::string>& value, std::string_view unit) {
  if (!value || value->empty()) return "";
  const std::u32string text = unicode::decode(*value);
  const std::u32string u = unicode::decode(unit);
  const std::u32string_view view(text);

  std::size_t start = 0;
  while (start < text.size() && unicode::is_space(text[start])) ++start;
  std::size_t run_end = start;
  while (run_end < text.size() && is_number_char(text[run_end])) ++run_end;

  // Longest run first, as a greedy pattern would try it.
  for (std::size_t end = run_end; end > start; --end) {
    std::size_t i = end;
    while (i < text.size() && unicode::is_space(text[i])) ++i;
    if (text.size() - i < u.size() || !same_ignoring_case(view.substr(i, u.size()), u)) continue;
    i += u.size();
    while (i < text.size() && unicode::is_space(text[i])) ++i;
    if (i == text.size()) return unicode::encode(view.substr(start, end - start));
  }
  return *value;
}

}  // namespace ostrac::units
