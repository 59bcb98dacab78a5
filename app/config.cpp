/*
 * Finds the program's folders and settings from the environment and the executable's location. The
 * data folder is worked out again on every call. It is PALVANE_DATA_DIR when that is non-empty.
 * Otherwise it is APP_NAME under APPDATA, XDG_DATA_HOME or HOME/.local/share, tried in that order.
 * The path is made absolute, and the folder is created with owner-only permissions when this call
 * creates it. The database path and the branding folder are built on it, so calling them also
 * creates the data folder. The executable folder and the default API base URL are worked out once
 * and kept in function-local statics.
 */
#include "app/config.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace ostrac::config {
namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so "HOME=" falls through just as a missing HOME does.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

fs::path home_dir() {
  if (const char* home = non_empty_env("HOME")) return home;
  throw std::runtime_error("HOME is not set: cannot locate the per-user data folder");
}

// Where APPDATA is unset, the platform's per-user data folder takes its place.
fs::path per_user_base() {
  if (const char* appdata = non_empty_env("APPDATA")) return appdata;
  if (const char* xdg = non_empty_env("XDG_DATA_HOME")) return xdg;
  return home_dir() / ".local" / "share";
}

fs::path ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  // created is true only when this call made a folder; an existing folder keeps whatever
  // permissions it has.
  const bool created = fs::create_directories(dir, ec);
  if (ec) throw fs::filesystem_error("cannot create the data folder", dir, ec);
  // Catches a path that already exists as a file, which create_directories need not report as an
  // error.
  if (!fs::is_directory(dir)) {
    throw fs::filesystem_error("the data folder path is not a folder", dir,
                               std::make_error_code(std::errc::not_a_directory));
  }
  // The settings store holds the backend token: a folder we create is its owner's alone.
  if (created) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return dir;
}

}  // namespace

const fs::path& executable_dir() {
  // fs::canonical throws when the link cannot be resolved; the first call's result is kept for the
  // whole process.
  static const fs::path dir = fs::canonical("/proc/self/exe").parent_path();
  return dir;
}

fs::path assets_dir() { return executable_dir() / "app" / "assets"; }

fs::path icon_path() { return assets_dir() / "icon.ico"; }

std::array<fs::path, 4> icon_png_paths() {
  const fs::path dir = assets_dir();
  return {dir / "icon-256.png", dir / "icon-48.png", dir / "icon-32.png", dir / "icon-16.png"};
}

std::string resolve_default_api_base_url(const char* env_value) {
  // Only a null pointer falls back to the built-in origin; an empty value is kept as an empty URL.
  return env_value != nullptr ? std::string(env_value) : std::string(OSTRAC_DEFAULT_API_BASE_URL);
}

const std::string& default_api_base_url() {
  static const std::string url = resolve_default_api_base_url(std::getenv("PALVANE_API_BASE_URL"));
  return url;
}

fs::path get_app_data_dir() {
  // Absolute, so that paths stored in the database keep naming their files.
  if (const char* override_dir = non_empty_env("PALVANE_DATA_DIR")) {
    // A relative override is resolved against the current working directory.
    return ensure_private_dir(fs::absolute(override_dir));
  }
  return ensure_private_dir(fs::absolute(per_user_base() / APP_NAME));
}

fs::path get_db_path() { return get_app_data_dir() / "ostrac.db"; }

fs::path branding_dir() {
  const fs::path dir = get_app_data_dir() / "branding";
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Turns "no error but not a folder", such as an existing file named branding, into a
  // not_a_directory failure.
  if (!ec && !fs::is_directory(dir)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw fs::filesystem_error("cannot create the branding folder", dir, ec);
  return dir;
}

}  // namespace ostrac::config
