/*
 * Checks the printing settings kept in the config table, starting from the empty store the fixture
 * gives each test. With nothing stored, the printer, logo and signature read as nullopt, and theme
 * colour and contact placement fall back to fixed defaults. Text values come back exactly as
 * stored. A null or empty value reads as unset while the stored value stays. Image paths read back
 * only while they name an existing regular file. Every getter reads the database again on each
 * call, and parse_theme_color is checked against a table of accepted and rejected texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/db/database.h"
#include "app/printing/print_settings.h"
#include "tests/support/temp_data_dir.h"

namespace ostrac::printing {
namespace {

namespace fs = std::filesystem;

class PrintSettingsTest : public testing::DataDirTest {
 protected:
  // Writes a placeholder file under the test's data directory. The temporary ofstream is flushed
  // and closed at the end of the full expression, so the file is on disk before the path is
  // returned.
  fs::path make_file(const std::string& name) {
    const fs::path path = data_dir() / name;
    std::ofstream(path) << "image";
    return path;
  }
};

TEST_F(PrintSettingsTest, FreshStoreReadsAsUnset) {
  EXPECT_EQ(get_configured_printer(), std::nullopt);
  EXPECT_EQ(get_configured_logo_path(), std::nullopt);
  EXPECT_EQ(get_configured_signature_path(), std::nullopt);
  // These two getters never give nullopt: an unset value falls back to black and to the header
  // placement.
  EXPECT_EQ(get_configured_theme_color(), "#000000");
  EXPECT_EQ(get_configured_contact_placement(), "header");
}

TEST_F(PrintSettingsTest, TextSettingsAreStoredAndReadUnchanged) {
  set_configured_printer("  EPSON TM-T20 ");
  set_configured_theme_color("red");
  set_configured_contact_placement("Footer");

  // The padding survives, so the setter stores the text as given, with no trimming.
  EXPECT_EQ(get_configured_printer(), "  EPSON TM-T20 ");
  EXPECT_EQ(get_configured_theme_color(), "red");
  EXPECT_EQ(get_configured_contact_placement(), "Footer");
  // The getter returns a stored non-hex colour unchanged; only parse_theme_color turns it into
  // black.
  EXPECT_EQ(parse_theme_color(get_configured_theme_color()), (Rgb{0, 0, 0}));

  set_configured_theme_color("#1E90FF");
  set_configured_contact_placement("footer");
  EXPECT_EQ(get_configured_theme_color(), "#1E90FF");
  EXPECT_EQ(get_configured_contact_placement(), "footer");
}

TEST_F(PrintSettingsTest, NullAndEmptyReadAsUnsetWhileTheKeyStays) {
  // Runs the same checks once with a null value and once with an empty string. Each round first
  // gives every setting a real value, so it starts from a set state.
  for (const std::optional<std::string>& cleared : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(cleared ? "empty" : "null");
    set_configured_printer("Counter");
    set_configured_theme_color("#ff0000");
    set_configured_contact_placement("footer");

    set_configured_printer(cleared);
    set_configured_theme_color(cleared);
    set_configured_contact_placement(cleared);

    EXPECT_EQ(get_configured_printer(), std::nullopt);
    EXPECT_EQ(get_configured_theme_color(), "#000000");
    EXPECT_EQ(get_configured_contact_placement(), "header");
    // Stored as given: a null value, not a removed key.
    EXPECT_EQ(database::get_config(PRINTER_NAME_KEY, "missing"), cleared);
    EXPECT_EQ(database::get_config(THEME_COLOR_KEY, "missing"), cleared);
  }
}

// Pairs a setter and a getter with their config key so the logo and signature checks can share one
// loop; name feeds both the trace and the file names.
struct ImageSetting {
  const char* name;
  const char* key;
  std::function<void(const std::optional<std::string>&)> set;
  std::function<std::optional<std::string>()> get;
};

TEST_F(PrintSettingsTest, ImagePathsMustNameAnExistingRegularFile) {
  const ImageSetting settings[] = {
      {"logo", LOGO_PATH_KEY, set_configured_logo_path, get_configured_logo_path},
      {"signature", SIGNATURE_PATH_KEY, set_configured_signature_path, get_configured_signature_path},
  };
  for (const ImageSetting& s : settings) {
    SCOPED_TRACE(s.name);
    // The file name holds non-ASCII text and a space, so path handling is checked beyond plain
    // ASCII.
    const fs::path file = make_file(std::string(s.name) + " লোগো.png");
    s.set(file.string());
    EXPECT_EQ(s.get(), file.string());

    const fs::path link = data_dir() / (std::string(s.name) + "-link.png");
    // A symlink to an existing file is accepted, and the getter returns the link path, not its
    // target.
    fs::create_symlink(file, link);
    s.set(link.string());
    EXPECT_EQ(s.get(), link.string());

    // Removing the target makes both the link and the file path read as unset without touching
    // what is stored, because the check runs on every read.
    fs::remove(file);
    EXPECT_EQ(s.get(), std::nullopt);  // the link now dangles
    s.set(file.string());
    EXPECT_EQ(s.get(), std::nullopt);
    // The setter still stores a path to a missing file; only the getter filters it out.
    EXPECT_EQ(database::get_config(s.key), file.string());

    const fs::path folder = data_dir() / (std::string(s.name) + "-folder");
    fs::create_directory(folder);
    // A directory is not a regular file, so it reads as unset.
    s.set(folder.string());
    EXPECT_EQ(s.get(), std::nullopt);

    // make_file creates a regular file, so a path below it cannot exist and reads as unset.
    const fs::path inside_a_file = make_file(std::string(s.name) + ".txt") / "image.png";
    s.set(inside_a_file.string());
    EXPECT_EQ(s.get(), std::nullopt);

    s.set("");
    EXPECT_EQ(s.get(), std::nullopt);
    s.set(std::nullopt);
    EXPECT_EQ(s.get(), std::nullopt);
  }
}

TEST_F(PrintSettingsTest, SettingsAreReadAnewAtEveryCall) {
  set_configured_printer("Counter");
  EXPECT_EQ(get_configured_printer(), "Counter");
  // A value written directly through the database layer is seen by the very next read, so the
  // getter holds no cached copy.
  database::set_config(PRINTER_NAME_KEY, "Desk");
  EXPECT_EQ(get_configured_printer(), "Desk");
  // After the shared connection is closed the getter still returns the persisted value.
  database::close_connection();
  EXPECT_EQ(get_configured_printer(), "Desk");
}

// The cases show the rules: surrounding whitespace and a doubled leading '#' are ignored, and
// exactly six hex digits are needed, in either case. Anything else, including null and empty,
// gives black. For example, "#1E90FF" splits into 1E, 90 and FF, which gives 30, 144 and 255.
TEST(ParseThemeColorTest, ReadsSixHexDigitsAndTurnsEverythingElseBlack) {
  const struct {
    std::optional<std::string> text;
    Rgb expected;
  } cases[] = {
      {"#1E90FF", {30, 144, 255}},
      {"ff8800", {255, 136, 0}},
      {"  ff8800\t", {255, 136, 0}},
      {"##ff8800", {255, 136, 0}},
      {" #ff8800 ", {255, 136, 0}},
      {"#FfAa0b", {255, 170, 11}},
      {"#000000", {0, 0, 0}},
      {"# ff8800", {0, 0, 0}},
      {"#fff", {0, 0, 0}},
      {"#ff88001", {0, 0, 0}},
      {"#ff880011", {0, 0, 0}},
      {"#gg8800", {0, 0, 0}},
      {"#+f8800", {0, 0, 0}},
      {"#f 8800", {0, 0, 0}},
      {"red", {0, 0, 0}},
      {"#ff88é", {0, 0, 0}},
      {"", {0, 0, 0}},
      {std::nullopt, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing case, with <null> standing for the absent value.
    EXPECT_EQ(parse_theme_color(c.text), c.expected) << c.text.value_or("<null>");
  }
}

}  // namespace
}  // namespace ostrac::printing
