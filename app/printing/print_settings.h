#pragma once

#include <optional>
#include <string>

#include "app/printing/constants.h"

// The per-computer print preferences, one key each in the settings store. Nothing is cached:
// every getter reads the store, and a failure of the store reaches the caller.
namespace ostrac::printing {

inline constexpr const char* PRINTER_NAME_KEY = "ostrac_printer_name";
inline constexpr const char* LOGO_PATH_KEY = "ostrac_logo_path";
inline constexpr const char* SIGNATURE_PATH_KEY = "ostrac_signature_path";
inline constexpr const char* THEME_COLOR_KEY = "ostrac_invoice_theme_color";
inline constexpr const char* CONTACT_PLACEMENT_KEY = "ostrac_invoice_contact_placement";

// Null when unset or empty; the printer is not checked to still exist.
std::optional<std::string> get_configured_printer();
void set_configured_printer(const std::optional<std::string>& name);

// Null when unset, empty, or not the path of an existing regular file (the stored text stays).
std::optional<std::string> get_configured_logo_path();
void set_configured_logo_path(const std::optional<std::string>& path);
std::optional<std::string> get_configured_signature_path();
void set_configured_signature_path(const std::optional<std::string>& path);

// DEFAULT_THEME_COLOR when unset or empty; otherwise the stored text unchanged.
std::string get_configured_theme_color();
void set_configured_theme_color(const std::optional<std::string>& hex_color);

// DEFAULT_CONTACT_PLACEMENT when unset or empty; otherwise the stored text unchanged.
// Only the exact text "footer" moves the contacts to the foot of the page.
std::string get_configured_contact_placement();
void set_configured_contact_placement(const std::optional<std::string>& placement);

// "#RRGGBB" (blanks around it and any number of leading "#" allowed) as (r, g, b);
// black for anything else.
Rgb parse_theme_color(const std::optional<std::string>& hex_color);

}  // namespace ostrac::printing
