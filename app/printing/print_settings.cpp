/*
 * Reads and writes the per-computer print preferences through database::get_config and
 * database::set_config, one key per setting. Every getter goes through stored_text, which turns an
 * absent or empty value into nothing. The logo and signature getters also drop a path that does
 * not name an existing regular file. The theme colour and contact placement getters fall back to
 * their defaults. parse_theme_color turns the colour text into numeric channels.
 */
#include "app/printing/print_settings.h"

#include <filesystem>
#include <system_error>

#include "app/db/database.h"
#include "app/utils/unicode.h"

namespace ostrac::printing {
namespace {

std::optional<std::string> stored_text(const char* key) {
  std::optional<std::string> value = database::get_config(key);
  // An empty stored string counts as unset, so a field cleared to "" reads the same as one never
  // set.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> stored_image_path(const char* key) {
  std::optional<std::string> path = stored_text(key);
  if (!path) return std::nullopt;
  std::error_code ec;
  // A filesystem error reported through ec also gives nothing instead of throwing; the stored text
  // itself is left as it is.
  if (!std::filesystem::is_regular_file(std::filesystem::path(*path), ec) || ec) return std::nullopt;
  return path;
}

// The value of one hex digit in either letter case, or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> get_configured_printer() { return stored_text(PRINTER_NAME_KEY); }
void set_configured_printer(const std::optional<std::string>& name) { database::set_config(PRINTER_NAME_KEY, name); }

std::optional<std::string> get_configured_logo_path() { return stored_image_path(LOGO_PATH_KEY); }
void set_configured_logo_path(const std::optional<std::string>& path) { database::set_config(LOGO_PATH_KEY, path); }

std::optional<std::string> get_configured_signature_path() { return stored_image_path(SIGNATURE_PATH_KEY); }
void set_configured_signature_path(const std::optional<std::string>& path) {
  database::set_config(SIGNATURE_PATH_KEY, path);
}

std::string get_configured_theme_color() { return stored_text(THEME_COLOR_KEY).value_or(DEFAULT_THEME_COLOR); }
void set_configured_theme_color(const std::optional<std::string>& hex_color) {
  database::set_config(THEME_COLOR_KEY, hex_color);
}

std::string get_configured_contact_placement() {
  return stored_text(CONTACT_PLACEMENT_KEY).value_or(DEFAULT_CONTACT_PLACEMENT);
}
void set_configured_contact_placement(const std::optional<std::string>& placement) {
  database::set_config(CONTACT_PLACEMENT_KEY, placement);
}

Rgb parse_theme_color(const std::optional<std::string>& hex_color) {
  // Worked: "  ##1A2b3C " strips to "##1A2b3C" and loses both '#'; the pairs 1A, 2b and 3C give
  // 26, 43 and 60. "#FFF" leaves three digits and fails the size test.
  const std::string trimmed = unicode::strip(hex_color.value_or(""));
  std::string_view digits = trimmed;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Six hexadecimal digits only: a sign or a blank inside a pair does not count as one.
  if (digits.size() != 6) return {};
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return {};
    channel[i] = high * 16 + low;
  }
  return {channel[0], channel[1], channel[2]};
}

}  // namespace ostrac::printing
