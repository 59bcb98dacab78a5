/*
 * Converts between UTF-8 text and code points, and measures, cuts, trims and lower-cases text by
 * code point. Every reader goes through decode_one, which turns each bad or truncated sequence
 * into U+FFFD while consuming a single byte. So decode, length, truncate and strip all step
 * through a text the same way and agree on where each character starts. Digit values come from a
 * sorted table of the zeros of digit blocks.
 */
#include "app/utils/unicode.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>

namespace ostrac::unicode {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The zero of every block of ten decimal digits (Unicode 14).
constexpr std::array<char32_t, 66> DIGIT_ZEROS = {
    0x30,    0x660,   0x6f0,   0x7c0,   0x966,   0x9e6,   0xa66,   0xae6,   0xb66,   0xbe6,
    0xc66,   0xce6,   0xd66,   0xde6,   0xe50,   0xed0,   0xf20,   0x1040,  0x1090,  0x17e0,
    0x1810,  0x1946,  0x19d0,  0x1a80,  0x1a90,  0x1b50,  0x1bb0,  0x1c40,  0x1c50,  0xa620,
    0xa8d0,  0xa900,  0xa9d0,  0xa9f0,  0xaa50,  0xabf0,  0xff10,  0x104a0, 0x10d30, 0x11066,
    0x110f0, 0x11136, 0x111d0, 0x112f0, 0x11450, 0x114d0, 0x11650, 0x116c0, 0x11730, 0x118e0,
    0x11950, 0x11c50, 0x11d50, 0x11da0, 0x16a60, 0x16ac0, 0x16b50, 0x1d7ce, 0x1d7d8, 0x1d7e2,
    0x1d7ec, 0x1d7f6, 0x1e140, 0x1e2f0, 0x1e950, 0x1fbf0};

// One decoded character and the number of bytes it took, 1 to 4.
struct Decoded {
  char32_t code_point;
  std::size_t size;
};

// Needs i < s.size(). Overlong forms, values above 0x10FFFF and surrogates are refused. A failure
// consumes only the lead byte, so decoding resumes at the next one: a truncated three-byte
// sequence E2 82 at the end yields two U+FFFD.
Decoded decode_one(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    size = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {REPLACEMENT, 1};
  }
  if (i + size > s.size()) return {REPLACEMENT, 1};
  for (std::size_t k = 1; k < size; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {REPLACEMENT, 1};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {REPLACEMENT, 1};
  return {cp, size};
}

}  // namespace

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = decode_one(utf8, i);
    out.push_back(d.code_point);
    i += d.size;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Invalid code points are written as U+FFFD, so the output is always valid UTF-8; U+00E9 becomes
  // C3 A9.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

std::size_t length(std::string_view utf8) {
  std::size_t n = 0;
  // Bytes that do not decode count as one character each, just as decode produces one U+FFFD for
  // each.
  for (std::size_t i = 0; i < utf8.size(); ++n) i += decode_one(utf8, i).size;
  return n;
}

std::string truncate(std::string_view utf8, std::size_t max_code_points) {
  std::size_t i = 0;
  // Stops on a character boundary; a limit of 0 gives an empty text, and any limit at or past the
  // length gives the whole text.
  for (std::size_t n = 0; n < max_code_points && i < utf8.size(); ++n) {
    i += decode_one(utf8, i).size;
  }
  return std::string(utf8.substr(0, i));
}

bool is_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

int decimal_digit_value(char32_t c) {
  // upper_bound finds the first zero above c, so the entry before it is the largest zero at or
  // below c. '7' lands after 0x30 at distance 7; ':' lands at distance 10 and gets -1. DIGIT_ZEROS
  // must stay sorted ascending.
  const auto it = std::upper_bound(DIGIT_ZEROS.begin(), DIGIT_ZEROS.end(), c);
  if (it == DIGIT_ZEROS.begin()) return -1;
  const char32_t zero = *(it - 1);
  return c - zero < 10 ? static_cast<int>(c - zero) : -1;
}

bool is_decimal_digit(char32_t c) { return decimal_digit_value(c) >= 0; }

std::string lower(std::string_view utf8) {
  // Created once. If the C.UTF-8 locale cannot be made, only A-Z are lowered; towlower_l maps each
  // code point to exactly one code point.
  static const locale_t utf8_ctype = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::u32string code_points = decode(utf8);
  for (char32_t& c : code_points) {
    if (utf8_ctype != locale_t{}) {
      c = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8_ctype));
    } else if (c >= U'A' && c <= U'Z') {
      c += U'a' - U'A';
    }
  }
  return encode(code_points);
}

std::string strip(std::string_view utf8) {
  // Works on byte offsets so that the kept middle is returned byte for byte.
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = decode_one(utf8, i);
    if (!is_space(d.code_point)) {
      begin = std::min(begin, i);
      end = i + d.size;
    }
    i += d.size;
  }
  return begin < end ? std::string(utf8.substr(begin, end - begin)) : std::string();
}

bool is_blank(std::string_view utf8) {
  for (char32_t c : decode(utf8)) {
    if (!is_space(c)) return false;
  }
  return true;
}

}  // namespace ostrac::unicode
