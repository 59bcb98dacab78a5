/*
 * Tests of where the app keeps its data and assets. The data folder is chosen from
 * PALVANE_DATA_DIR, APPDATA, XDG_DATA_HOME and HOME; it is made absolute and created owner-only,
 * while an existing folder keeps its mode. A file in the way raises filesystem_error. The branding
 * folder, the API base URL and the icon paths are checked too. Every case sets its variables
 * through ScopedEnv inside its own TempDir, so cases do not leak values into one another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac {
namespace {
namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// For each variable, nullopt leaves it unset, "" sets it to an empty string, and any other value
// is a path below the temp folder.
struct DataDirCase {
  const char* name;
  std::optional<std::string> palvane_data_dir;  // relative to the temp folder; "" = set but empty
  std::optional<std::string> appdata;
  std::optional<std::string> xdg_data_home;
  std::string expected;  // relative to the temp folder
};

TEST(ConfigTest, DataFolderRules) {
  const std::vector<DataDirCase> cases = {
      {"override wins", "custom", "appdata", std::nullopt, "custom"},
      {"override with missing parents", "a/b/c", std::nullopt, std::nullopt, "a/b/c"},
      {"empty override counts as unset", "", "appdata", std::nullopt, "appdata/PalvaneOSTRACLorvex"},
      {"APPDATA base", std::nullopt, "appdata", "xdg", "appdata/PalvaneOSTRACLorvex"},
      {"empty APPDATA falls to XDG", std::nullopt, "", "xdg", "xdg/PalvaneOSTRACLorvex"},
      {"no APPDATA, no XDG: home", std::nullopt, std::nullopt, std::nullopt,
       "home/.local/share/PalvaneOSTRACLorvex"},
  };
  for (const DataDirCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // Empty stays empty instead of becoming tmp itself, so the "set but empty" cases really reach
    // the code with an empty value.
    const auto in_tmp = [&](const std::optional<std::string>& rel) -> std::optional<std::string> {
      if (!rel) return std::nullopt;
      return rel->empty() ? std::string() : (tmp.path() / *rel).string();
    };
    const auto data = in_tmp(c.palvane_data_dir);
    const auto appdata = in_tmp(c.appdata);
    const auto xdg = in_tmp(c.xdg_data_home);
    const std::string home = (tmp.path() / "home").string();
    // An absent value passes a null pointer, unlike the empty-string case, which passes a pointer
    // to "".
    ScopedEnv e1("PALVANE_DATA_DIR", data ? data->c_str() : nullptr);
    ScopedEnv e2("APPDATA", appdata ? appdata->c_str() : nullptr);
    ScopedEnv e3("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    // HOME always points into tmp, so the last case resolves to
    // tmp/home/.local/share/PalvaneOSTRACLorvex and never to the real home folder.
    ScopedEnv e4("HOME", home.c_str());

    const fs::path dir = config::get_app_data_dir();
    EXPECT_EQ(dir, tmp.path() / c.expected);
    EXPECT_TRUE(fs::is_directory(dir));
    // Masking with perms::all drops special bits. A newly created folder must be exactly owner
    // read, write and execute (0700), even when its parents were also missing.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(config::get_db_path(), dir / "ostrac.db");
  }
}

TEST(ConfigTest, ARelativeDataFolderIsMadeAbsolute) {
  TempDir tmp;
  // Relative values resolve against tmp. fs::equivalent then accepts the result even if its
  // spelling differs from tmp.path() / expected.
  testing::ScopedCurrentPath cwd(tmp.path());
  ScopedEnv home("HOME", tmp.path().c_str());
  struct Case {
    const char* variable;
    const char* value;
    const char* expected;
  };
  for (const Case& c : {Case{"PALVANE_DATA_DIR", "data", "data"}, Case{"APPDATA", "appdata", "appdata/PalvaneOSTRACLorvex"}}) {
    SCOPED_TRACE(c.variable);
    // Clearing PALVANE_DATA_DIR on each pass stops it from overriding the APPDATA case. On the
    // first pass the next line sets it again.
    ScopedEnv unset("PALVANE_DATA_DIR", nullptr);
    ScopedEnv relative(c.variable, c.value);
    const fs::path dir = config::get_app_data_dir();
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_TRUE(fs::equivalent(dir, tmp.path() / c.expected));
  }
}

TEST(ConfigTest, ExistingFolderKeepsItsPermissions) {
  TempDir tmp;
  // The mode 0750 is set beforehand. It must survive the call unchanged, so only folders the code
  // creates get owner-only modes.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ScopedEnv env("PALVANE_DATA_DIR", tmp.path().c_str());
  EXPECT_EQ(config::get_app_data_dir(), tmp.path());
  EXPECT_EQ(fs::status(tmp.path()).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST(ConfigTest, DataFolderBlockedByAFileIsAnError) {
  TempDir tmp;
  const fs::path file = tmp.path() / "taken";
  { std::ofstream(file) << "x"; }
  ScopedEnv env("PALVANE_DATA_DIR", file.c_str());
  EXPECT_THROW(config::get_app_data_dir(), fs::filesystem_error);
}

TEST(ConfigTest, BrandingFolderIsCreatedInTheDataFolder) {
  TempDir tmp;
  ScopedEnv env("PALVANE_DATA_DIR", tmp.path().c_str());
  EXPECT_EQ(config::branding_dir(), tmp.path() / "branding");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "branding"));
  { std::ofstream(tmp.path() / "branding" / "logo.png") << "logo"; }
  // A second call after a file was added must reuse the folder and leave its contents in place.
  EXPECT_EQ(config::branding_dir(), tmp.path() / "branding");
  EXPECT_TRUE(fs::exists(tmp.path() / "branding" / "logo.png"));

  fs::remove_all(tmp.path() / "branding");
  { std::ofstream(tmp.path() / "branding") << "a file in the way"; }
  // A plain file at the branding path makes the call throw instead of returning a path that is not
  // a folder.
  EXPECT_THROW(config::branding_dir(), fs::filesystem_error);
}

TEST(ConfigTest, ApiBaseUrlFromEnvironmentEvenWhenEmpty) {
  EXPECT_EQ(config::resolve_default_api_base_url("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(config::resolve_default_api_base_url(""), "");
  const std::string built_in = config::resolve_default_api_base_url(nullptr);
  EXPECT_EQ(built_in.rfind("https://", 0), 0u) << built_in;
  EXPECT_EQ(built_in.find('/', 8), std::string::npos) << "an origin has no path";
}

TEST(ConfigTest, IconsBesideTheExecutable) {
  EXPECT_EQ(config::icon_path(), config::executable_dir() / "app" / "assets" / "icon.ico");
  const auto pngs = config::icon_png_paths();
  // The PNG paths are expected in this order, largest to smallest, and each must exist as a file.
  const std::vector<std::string> names = {"icon-256.png", "icon-48.png", "icon-32.png", "icon-16.png"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(pngs[i].filename(), names[i]);
    EXPECT_TRUE(fs::is_regular_file(pngs[i])) << pngs[i];
  }
  EXPECT_TRUE(fs::is_regular_file(config::icon_path()));
}

}  // namespace
}  // namespace ostrac
