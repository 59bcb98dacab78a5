#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace ostrac::config {

inline constexpr const char* APP_NAME = "PalvaneOSTRACLorvex";
inline constexpr int AUTO_SYNC_INTERVAL_SECONDS = 600;

// Folder holding the running executable; schema.sql and assets are found relative to it.
const std::filesystem::path& executable_dir();

// app/assets beside the executable, and the icons in it (PNG sizes 256, 48, 32, 16 in that order).
std::filesystem::path assets_dir();
std::filesystem::path icon_path();
std::array<std::filesystem::path, 4> icon_png_paths();

// PALVANE_API_BASE_URL when set (even empty), else the built-in origin. Read once per process.
const std::string& default_api_base_url();
std::string resolve_default_api_base_url(const char* env_value);

// The per-user data folder, created (0700) if missing. Computed afresh on every call.
std::filesystem::path get_app_data_dir();
std::filesystem::path get_db_path();
// The data folder's branding/ (logo and signature copies), created when missing.
std::filesystem::path branding_dir();

}  // namespace ostrac::config
