/*
 * Stores the custom invoice layout as one JSON object under a config key and turns it into typed
 * values for printing. Every read and write lays the given object over the defaults, so missing
 * keys take their default values and unknown keys are kept. A missing, empty, unparsable or
 * non-object entry reads back as the defaults. The stored text always holds every default key and
 * is written by write_json. The background image is copied into the data folder's custom_layout
 * folder, and its path is recorded. read_values accepts loosely typed members, reading switches by
 * their truthiness and numbers by truncation within ranges. The generated-by helpers measure the
 * footer text to keep it inside the page.
 */
#include "app/custom_layout.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "app/config.h"
#include "app/db/database.h"
#include "app/printing/constants.h"
#include "app/text_shaping.h"
#include "app/utils/files.h"

namespace ostrac::custom_layout {

namespace fs = std::filesystem;

namespace {

constexpr const char* BACKGROUND_KEY = "background_image_path";
// These are compared with lower_suffix's result, so "Photo.PNG" matches ".png".
constexpr const char* ALLOWED_SUFFIXES[] = {".png", ".jpg", ".jpeg"};
constexpr int GENERATED_BY_BOTTOM_OFFSET = 90;

CustomLayoutConfig make_default() {
  CustomLayoutConfig layout = CustomLayoutConfig::object();
  layout["enabled"] = false;
  // A null here reads back through read_values as no background, and the null positions read back
  // as no stored position.
  layout[BACKGROUND_KEY] = nullptr;
  layout["show_logo"] = true;
  layout["show_company_name"] = true;
  layout["show_contact"] = true;
  layout["show_bank_details"] = true;
  layout["show_header_rule"] = true;
  layout["show_footer_rule"] = true;
  layout["top_margin_px"] = DEFAULT_TOP_MARGIN_PX;
  layout["bottom_margin_px"] = DEFAULT_BOTTOM_MARGIN_PX;
  layout["generated_by_x"] = nullptr;
  layout["generated_by_y"] = nullptr;
  return layout;
}

// The defaults with every member of `object` replacing its key or appended in its order.
CustomLayoutConfig overlay(const CustomLayoutConfig& object) {
  // Only top-level members are replaced; nested values are not merged. For example, {"enabled":
  // true, "extra": 1} gives the defaults with enabled true and "extra" after generated_by_y.
  CustomLayoutConfig layout = default_layout();
  for (const auto& [key, value] : object.items()) layout[key] = value;
  return layout;
}

// JSON text with ", " and ": " between members and every non-ASCII character escaped.
void write_json(const CustomLayoutConfig& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += CustomLayoutConfig(key).dump(-1, ' ', true);
      out += ": ";
      write_json(member, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ", ";
      write_json(value[i], out);
    }
    out += ']';
  } else {
    // Scalars use dump with no indentation and ensure_ascii on, so non-ASCII text inside strings
    // is escaped the same way as keys.
    out += value.dump(-1, ' ', true);
  }
}

// The part of the last path component from its last "." on, when that dot is neither the
// component's first nor its last character; lower-cased.
std::string lower_suffix(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // ".bashrc" (dot first), "photo." (dot last) and "photo" (no dot) all give "", while "a.B.PNG"
  // gives ".png".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string suffix = name.substr(dot);
  for (char& c : suffix) {
    // Only ASCII letters are lowered; other bytes are left as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return suffix;
}

fs::path custom_layout_dir() {
  const fs::path dir = config::get_app_data_dir() / "custom_layout";
  // This overload throws filesystem_error on failure instead of reporting it through an error
  // code.
  fs::create_directories(dir);
  return dir;
}

std::tuple<std::string, int, int, int> generated_by_geometry() {
  auto [text, size] = printing::get_generated_by_text_and_size();
  const int width = text_shaping::measure_text(text, size);
  // For example, a size of 10 gives a height of 14; nearbyint rounds in the current rounding mode.
  const int height = static_cast<int>(std::nearbyint(size * 1.4));
  return {std::move(text), size, width, height};
}

// Rounded half to even and kept within [0, upper] (0 when upper is below 0).
int clamp_rounded(double value, int upper) {
  // NaN and infinity throw, so clamp_generated_by_position passes the exception to its caller.
  if (!std::isfinite(value)) throw std::invalid_argument("A position must be a finite number");
  double rounded = std::nearbyint(value);
  // With an upper bound of 700, 812.6 becomes 813 and then 700, and -3 becomes 0. A negative upper
  // bound first pulls the value below 0, and the max then lifts it to 0.
  rounded = std::min(rounded, static_cast<double>(upper));
  return static_cast<int>(std::max(rounded, 0.0));
}

// A number truncated toward zero, when it is one and fits in [low, high].
std::optional<int> read_whole(const CustomLayoutConfig& config, const char* key, int low, int high) {
  const auto it = config.find(key);
  if (it == config.end() || !it->is_number()) return std::nullopt;
  // Truncation comes before the range check, so 40.7 reads as 40. A value stored as a string, such
  // as "40", is not a number and gives nullopt.
  const double value = std::trunc(it->get<double>());
  if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

const CustomLayoutConfig& default_layout() {
  // Built on the first call and shared by every later read and overlay.
  static const CustomLayoutConfig defaults = make_default();
  return defaults;
}

CustomLayoutConfig get_custom_layout() {
  const std::optional<std::string> stored = database::get_config(CONFIG_KEY);
  if (!stored || stored->empty()) return default_layout();
  // With allow_exceptions false, malformed text gives a discarded value instead of throwing.
  CustomLayoutConfig parsed = CustomLayoutConfig::parse(*stored, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return default_layout();
  return overlay(parsed);
}

void set_custom_layout(const CustomLayoutConfig& config) {
  // A non-object argument stores the plain defaults, replacing every earlier setting.
  CustomLayoutConfig layout = config.is_object() ? overlay(config) : default_layout();
  std::string text;
  write_json(layout, text);
  database::set_config(CONFIG_KEY, text);
}

std::optional<std::string> set_background_image(const fs::path& source_path) {
  const std::string suffix = lower_suffix(source_path);
  // An unsupported extension returns nullopt before anything is copied or stored.
  if (std::find(std::begin(ALLOWED_SUFFIXES), std::end(ALLOWED_SUFFIXES), suffix) == std::end(ALLOWED_SUFFIXES)) {
    return std::nullopt;
  }
  // The file name is fixed per suffix, so a new image with the same suffix overwrites the earlier
  // copy. The path is made absolute so the stored value stays valid whatever the working directory
  // is.
  const fs::path destination = fs::absolute(custom_layout_dir() / ("background" + suffix));
  files::copy_user_file(source_path, destination);
  // The layout is read again and only the background key changes; every other setting is kept.
  CustomLayoutConfig layout = get_custom_layout();
  layout[BACKGROUND_KEY] = destination.string();
  set_custom_layout(layout);
  return destination.string();
}

void remove_background_image() {
  CustomLayoutConfig layout = get_custom_layout();
  const auto it = layout.find(BACKGROUND_KEY);
  if (it != layout.end() && it->is_string() && !it->get<std::string>().empty()) {
    // Only our own copy is deleted; a path pointing elsewhere is just forgotten.
    const fs::path recorded = fs::weakly_canonical(fs::absolute(it->get<std::string>()));
    // weakly_canonical resolves links and "..", so a differently spelled path to the same folder
    // still matches. Only direct children of the folder match, and fs::remove here throws on
    // failure.
    const fs::path own_dir = fs::weakly_canonical(fs::absolute(config::get_app_data_dir() / "custom_layout"));
    if (recorded.parent_path() == own_dir) fs::remove(recorded);
  }
  // The key is cleared even when no file was deleted.
  layout[BACKGROUND_KEY] = nullptr;
  set_custom_layout(layout);
}

std::pair<int, int> generated_by_text_size() {
  const auto [text, size, width, height] = generated_by_geometry();
  return {width, height};
}

std::pair<int, int> default_generated_by_position() {
  const auto [text, size, width, height] = generated_by_geometry();
  // If the page were 800 wide and the text 200, free would be 600 and x 300. Text as wide as the
  // page or wider starts at 0.
  const int free = PAGE_WIDTH_PX - width;
  const int x = free > 0 ? free / 2 : 0;
  // The baseline offset does not depend on the text height; it is always
  // GENERATED_BY_BOTTOM_OFFSET above the page bottom.
  return {x, PAGE_HEIGHT_PX - GENERATED_BY_BOTTOM_OFFSET};
}

std::pair<int, int> clamp_generated_by_position(double x, double y) {
  const auto [text, size, width, height] = generated_by_geometry();
  // The bounds subtract the text box size, so its right and bottom edges stay on the page.
  return {clamp_rounded(x, PAGE_WIDTH_PX - width), clamp_rounded(y, PAGE_HEIGHT_PX - height)};
}

bool switch_on(const CustomLayoutConfig& config, const char* key) {
  const auto it = config.find(key);
  // An absent key takes the default's value; at() throws for a key that the defaults do not have.
  if (it == config.end()) return default_layout().at(key).get<bool>();
  // This reads JSON truthiness: 0, "", [], {} and null are false, but the string "false" is true
  // because it is not empty.
  switch (it->type()) {
    case nlohmann::json::value_t::boolean:
      return it->get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return it->get<double>() != 0.0;
    case nlohmann::json::value_t::string:
      return !it->get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      return !it->empty();
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return false;
  }
  return false;
}

LayoutValues read_values(const CustomLayoutConfig& config) {
  LayoutValues values;
  // A non-object leaves every LayoutValues member at its initial value.
  if (!config.is_object()) return values;
  values.enabled = switch_on(config, "enabled");
  const auto background = config.find(BACKGROUND_KEY);
  if (background != config.end() && background->is_string() && !background->get<std::string>().empty()) {
    values.background_image_path = background->get<std::string>();
  }
  values.show_logo = switch_on(config, "show_logo");
  values.show_company_name = switch_on(config, "show_company_name");
  values.show_contact = switch_on(config, "show_contact");
  values.show_bank_details = switch_on(config, "show_bank_details");
  values.show_header_rule = switch_on(config, "show_header_rule");
  values.show_footer_rule = switch_on(config, "show_footer_rule");
  // A non-number or a value outside [0, PAGE_HEIGHT_PX] keeps the LayoutValues initial margin.
  values.top_margin_px = read_whole(config, "top_margin_px", 0, PAGE_HEIGHT_PX).value_or(values.top_margin_px);
  values.bottom_margin_px = read_whole(config, "bottom_margin_px", 0, PAGE_HEIGHT_PX).value_or(values.bottom_margin_px);
  // Positions may be negative and are not clamped here; the limit keeps the cast to int in range,
  // and null or absent gives nullopt.
  constexpr int limit = 1'000'000;
  values.generated_by_x = read_whole(config, "generated_by_x", -limit, limit);
  values.generated_by_y = read_whole(config, "generated_by_y", -limit, limit);
  return values;
}

}  // namespace ostrac::custom_layout
