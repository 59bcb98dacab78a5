/*
 * Checks how the custom layout record is read from and written to the config entry under
 * CONFIG_KEY, and how its fields become typed values. Reads lay the stored object over twelve
 * defaults in a fixed key order and treat unreadable text as absent without rewriting it; writes
 * store the whole record as compact ASCII JSON. The letterhead tests copy a chosen png or jpg into
 * custom_layout/ under the data directory, record its absolute path, and on removal delete only a
 * file inside that folder. The geometry tests pin the generated-by line's box and the clamping of
 * its position, which need a font while storing does not.
 */
#include "app/custom_layout.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/db/database.h"
#include "app/text_shaping.h"
#include "app/utils/files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/text/text_test_support.h"

namespace ostrac::custom_layout {
namespace {

namespace fs = std::filesystem;

// The exact stored text for the defaults: twelve keys in this order, ", " and ": " separators, and
// nulls for the unset background and position.
constexpr const char* DEFAULT_TEXT =
    R"({"enabled": false, "background_image_path": null, "show_logo": true, "show_company_name": true, )"
    R"("show_contact": true, "show_bank_details": true, "show_header_rule": true, "show_footer_rule": true, )"
    R"("top_margin_px": 50, "bottom_margin_px": 50, "generated_by_x": null, "generated_by_y": null})";

// "<nothing>" stands for no entry, so a test can tell an empty stored string from none at all.
std::string stored() { return database::get_config(CONFIG_KEY).value_or("<nothing>"); }

std::string read_file(const fs::path& path) {
  // Binary mode keeps the bytes exactly as written, so copies compare byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is flushed and closed at the end of the statement, before any read.
void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Comparing dumped text makes key order part of the check.
std::string text_of(const CustomLayoutConfig& layout) { return layout.dump(); }

class CustomLayout : public testing::DataDirTest {
 protected:
  // Where copied letterhead images go, under the fixture's data directory.
  fs::path layout_dir() const { return data_dir() / "custom_layout"; }
};

TEST_F(CustomLayout, NothingStoredReadsTheTwelveDefaultsInOrder) {
  const CustomLayoutConfig layout = get_custom_layout();
  EXPECT_EQ(text_of(layout), text_of(CustomLayoutConfig::parse(DEFAULT_TEXT)));
  EXPECT_EQ(layout, default_layout());
  // Changing a read layout must not change what default_layout returns, and reading alone stores
  // nothing.
  CustomLayoutConfig changed = get_custom_layout();
  changed["enabled"] = true;
  EXPECT_EQ(default_layout()["enabled"], false);
  EXPECT_EQ(stored(), "<nothing>");
}

TEST_F(CustomLayout, UnusableStoredTextReadsAsDefaultsAndStaysAsItWas) {
  // Empty text, non-objects, invalid and truncated JSON all read as defaults, and the read leaves
  // the bad text stored as it was.
  for (const std::string text : {"", "{}", "[]", "null", "5", "\"text\"", "true", "not json", "{\"enabled\": tru"}) {
    database::set_config(CONFIG_KEY, text);
    EXPECT_EQ(text_of(get_custom_layout()), text_of(default_layout())) << text;
    EXPECT_EQ(stored(), text) << text;
  }
}

TEST_F(CustomLayout, StoredValuesAreLaidOverTheDefaultsUnconvertedWithExtraKeysLast) {
  // Stored values win over defaults but keep their JSON type: "60" stays a string here, since
  // conversion happens only in read_values.
  database::set_config(CONFIG_KEY,
                       R"({"zeta": [1, {"b": "\u09a2"}], "top_margin_px": "60", "enabled": true, "alpha": null})");
  const CustomLayoutConfig layout = get_custom_layout();
  // Default keys come first in their fixed order, then extra keys in the order they were stored,
  // zeta before alpha.
  std::vector<std::string> keys;
  for (const auto& [key, value] : layout.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "background_image_path", "show_logo", "show_company_name",
                                            "show_contact", "show_bank_details", "show_header_rule",
                                            "show_footer_rule", "top_margin_px", "bottom_margin_px",
                                            "generated_by_x", "generated_by_y", "zeta", "alpha"}));
  EXPECT_EQ(layout["enabled"], true);
  EXPECT_EQ(layout["top_margin_px"], "60");
  EXPECT_EQ(layout["zeta"][1]["b"], "ঢ");
}

TEST_F(CustomLayout, StoresTheWholeRecordAsCompactAsciiJsonInKeyOrder) {
  // An empty object is stored as the full default record.
  set_custom_layout(CustomLayoutConfig::object());
  EXPECT_EQ(stored(), DEFAULT_TEXT);

  CustomLayoutConfig layout = CustomLayoutConfig::object();
  layout["note"] = "ঢাকা, café 😀";
  layout["generated_by_y"] = 900;
  layout["top_margin_px"] = 62.5;
  layout["nested"] = {{"list", {1, 2.5, "é"}}, {"empty", CustomLayoutConfig::object()}};
  layout["enabled"] = true;
  set_custom_layout(layout);
  EXPECT_EQ(stored(),
            R"({"enabled": true, "background_image_path": null, "show_logo": true, "show_company_name": true, )"
            R"("show_contact": true, "show_bank_details": true, "show_header_rule": true, "show_footer_rule": true, )"
            R"("top_margin_px": 62.5, "bottom_margin_px": 50, "generated_by_x": null, "generated_by_y": 900, )"
            R"("note": "\u09a2\u09be\u0995\u09be, caf\u00e9 \ud83d\ude00", )"
            R"("nested": {"list": [1, 2.5, "\u00e9"], "empty": {}}})");
  EXPECT_EQ(get_custom_layout()["note"], "ঢাকা, café 😀");

  // A partial record resets what it leaves out.
  CustomLayoutConfig only_enabled = CustomLayoutConfig::object();
  only_enabled["enabled"] = true;
  set_custom_layout(only_enabled);
  CustomLayoutConfig expected = default_layout();
  expected["enabled"] = true;
  EXPECT_EQ(text_of(get_custom_layout()), text_of(expected));
}

TEST_F(CustomLayout, ReadValuesChecksTypesAndFallsBackToDefaults) {
  struct Case {
    const char* json;
    LayoutValues expected;
  };
  // Builds an expected LayoutValues from the defaults with a few fields changed.
  auto with = [](auto change) {
    LayoutValues values;
    change(values);
    return values;
  };
  // Non-objects give defaults; a switch takes the truth of any value, so "yes" is on and 0 or null
  // off; a background path must be a non-empty string; margins must be numbers, not strings or
  // booleans, in a range that admits 0 and 1754 but rejects -5 and 99999, with fractions cut (60.9
  // to 60); positions may be negative and are cut toward zero (-3.9 to -3), while a string, a
  // boolean or 1e300 leaves that position at its default.
  const std::vector<Case> cases = {
      {"{}", LayoutValues{}},
      {"null", LayoutValues{}},
      {"[true]", LayoutValues{}},
      {R"({"enabled": true, "show_logo": false, "show_footer_rule": false})",
       with([](LayoutValues& v) { v.enabled = true, v.show_logo = false, v.show_footer_rule = false; })},
      {R"({"enabled": "yes", "show_contact": 0, "show_bank_details": null})",
       with([](LayoutValues& v) { v.enabled = true, v.show_contact = false, v.show_bank_details = false; })},
      {R"({"background_image_path": "/data/custom_layout/background.png"})",
       with([](LayoutValues& v) { v.background_image_path = "/data/custom_layout/background.png"; })},
      {R"({"background_image_path": ""})", LayoutValues{}},
      {R"({"background_image_path": 5})", LayoutValues{}},
      {R"({"top_margin_px": 120, "bottom_margin_px": 0})",
       with([](LayoutValues& v) { v.top_margin_px = 120, v.bottom_margin_px = 0; })},
      {R"({"top_margin_px": 60.9, "bottom_margin_px": 1754})",
       with([](LayoutValues& v) { v.top_margin_px = 60, v.bottom_margin_px = 1754; })},
      {R"({"top_margin_px": "60", "bottom_margin_px": true})", LayoutValues{}},
      {R"({"top_margin_px": -5, "bottom_margin_px": 99999})", LayoutValues{}},
      {R"({"generated_by_x": 412.7, "generated_by_y": 900})",
       with([](LayoutValues& v) { v.generated_by_x = 412, v.generated_by_y = 900; })},
      {R"({"generated_by_x": -3.9, "generated_by_y": "900"})", with([](LayoutValues& v) { v.generated_by_x = -3; })},
      {R"({"generated_by_x": 1e300, "generated_by_y": false})", LayoutValues{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_values(CustomLayoutConfig::parse(c.json)), c.expected) << c.json;
  }
}

TEST_F(CustomLayout, SwitchesAreTakenByTheirTruth) {
  struct Case {
    const char* value;
    bool on;
  };
  // False, null, zero of either sign, and empty strings, arrays and objects are off; everything
  // else, including the string "false" and [0], is on.
  const Case cases[] = {
      {"false", false}, {"null", false}, {"0", false},     {"0.0", false},     {"-0.0", false},
      {"\"\"", false},  {"[]", false},   {"{}", false},     {"true", true},     {"1", true},
      {"-1", true},     {"0.5", true},   {"\"no\"", true}, {"\"false\"", true}, {"[0]", true},
      {"{\"a\": 0}", true},
  };
  using Switch = bool LayoutValues::*;
  // Pointers to members let one loop apply the same truth table to all seven switches.
  const std::pair<const char*, Switch> switches[] = {
      {"enabled", &LayoutValues::enabled},
      {"show_logo", &LayoutValues::show_logo},
      {"show_company_name", &LayoutValues::show_company_name},
      {"show_contact", &LayoutValues::show_contact},
      {"show_bank_details", &LayoutValues::show_bank_details},
      {"show_header_rule", &LayoutValues::show_header_rule},
      {"show_footer_rule", &LayoutValues::show_footer_rule},
  };
  for (const auto& [key, field] : switches) {
    for (const Case& c : cases) {
      CustomLayoutConfig config = CustomLayoutConfig::object();
      config[key] = CustomLayoutConfig::parse(c.value);
      EXPECT_EQ(read_values(config).*field, c.on) << key << ": " << c.value;
      // switch_on must agree with read_values for every value.
      EXPECT_EQ(switch_on(config, key), c.on) << key << ": " << c.value;
    }
    // A missing key takes its default: off for "enabled", on for the show switches.
    EXPECT_EQ(read_values(CustomLayoutConfig::object()).*field, std::string(key) != "enabled") << key;
  }
}

TEST_F(CustomLayout, LetterheadIsCopiedUnderItsLowerCasedSuffixAndRecorded) {
  testing::TempDir source_dir;
  const fs::path png = source_dir.path() / "Letterhead.PNG";
  // The upper-case suffix shows that the stored name is lower-cased.
  write_file(png, std::string("\x89PNG first", 10));
  CustomLayoutConfig layout = CustomLayoutConfig::object();
  layout["enabled"] = true;
  // Fields set before the copy must survive the change of the recorded path.
  layout["top_margin_px"] = 200;
  set_custom_layout(layout);

  const std::optional<std::string> stored_png = set_background_image(png);
  ASSERT_TRUE(stored_png);
  // The copy is named background plus the lower-cased suffix inside custom_layout/, recorded as an
  // absolute path.
  EXPECT_EQ(fs::path(*stored_png), layout_dir() / "background.png");
  EXPECT_TRUE(fs::path(*stored_png).is_absolute());
  EXPECT_EQ(read_file(*stored_png), read_file(png));
  CustomLayoutConfig now = get_custom_layout();
  EXPECT_EQ(now["background_image_path"], *stored_png);
  EXPECT_EQ(now["enabled"], true);
  EXPECT_EQ(now["top_margin_px"], 200);

  const fs::path jpg = source_dir.path() / "scan.jpg";
  write_file(jpg, "jpeg bytes");
  const std::optional<std::string> stored_jpg = set_background_image(jpg);
  ASSERT_TRUE(stored_jpg);
  EXPECT_EQ(fs::path(*stored_jpg), layout_dir() / "background.jpg");
  // A jpg gets its own name, and the earlier png copy is left on disk.
  EXPECT_TRUE(fs::exists(*stored_png));
  EXPECT_EQ(get_custom_layout()["background_image_path"], *stored_jpg);

  // Replacing keeps no temporary files behind.
  write_file(jpg, "second scan");
  set_background_image(jpg);
  EXPECT_EQ(read_file(layout_dir() / "background.jpg"), "second scan");
  // Exactly two entries: background.png from the first copy and the overwritten background.jpg.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(layout_dir())) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(CustomLayout, OtherFileTypesChangeNothing) {
  testing::TempDir source_dir;
  // Only the last suffix counts and it must be png or jpg: a gif, no suffix, a name that is only
  // .png, an empty suffix, and png or JPEG followed by another suffix are all refused.
  for (const std::string name : {"logo.gif", "letterhead", ".png", "scan.", "archive.png.zip", "photo.JPEG.txt"}) {
    const fs::path file = source_dir.path() / name;
    write_file(file, "bytes");
    EXPECT_FALSE(set_background_image(file)) << name;
  }
  // A refused file creates no folder and stores no record.
  EXPECT_FALSE(fs::exists(layout_dir()));
  EXPECT_EQ(stored(), "<nothing>");
}

TEST_F(CustomLayout, AFailedCopyLeavesTheStoredLetterheadAndLayoutAlone) {
  testing::TempDir source_dir;
  const fs::path png = source_dir.path() / "a.png";
  write_file(png, "original letterhead");
  // A good copy first, so the failures below can be checked against it.
  const std::string copy = set_background_image(png).value();
  const std::string before = stored();

  // A missing source, a directory, a FIFO, the stored copy itself and that same copy reached
  // through .. must each throw CopyError.
  EXPECT_THROW(set_background_image(source_dir.path() / "missing.png"), files::CopyError);
  const fs::path folder = source_dir.path() / "folder.png";
  fs::create_directory(folder);
  EXPECT_THROW(set_background_image(folder), files::CopyError);
  const fs::path fifo = source_dir.path() / "pipe.png";
  // mkfifo makes a named pipe carrying a png name, which is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(set_background_image(fifo), files::CopyError);
  // Choosing the stored copy itself must not truncate it.
  EXPECT_THROW(set_background_image(copy), files::CopyError);
  // The .. path spells the stored copy differently, so the check must resolve paths rather than
  // compare the written text.
  EXPECT_THROW(set_background_image(layout_dir() / ".." / "custom_layout" / "background.png"), files::CopyError);

  // After all five failures the copy's bytes, the stored record and the folder's single file are
  // unchanged.
  EXPECT_EQ(read_file(copy), "original letterhead");
  EXPECT_EQ(stored(), before);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(layout_dir())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(CustomLayout, RemovingDeletesOnlyOurOwnCopy) {
  // Nothing recorded: the record is stored with no background.
  remove_background_image();
  // Even with nothing to remove, the full default record gets written.
  EXPECT_EQ(stored(), DEFAULT_TEXT);

  testing::TempDir source_dir;
  const fs::path png = source_dir.path() / "a.png";
  write_file(png, "letterhead");
  const std::string copy = set_background_image(png).value();
  remove_background_image();
  // Removal deletes the copy and sets the recorded path to null.
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(get_custom_layout()["background_image_path"].is_null());

  // Already deleted by hand.
  set_background_image(png);
  // The file is already gone; removal must still clear the path without throwing.
  fs::remove(copy);
  EXPECT_NO_THROW(remove_background_image());
  EXPECT_TRUE(get_custom_layout()["background_image_path"].is_null());

  // A hand-edited path outside custom_layout/ is only forgotten.
  for (const fs::path& outside : {png, layout_dir() / ".." / "ostrac.db", fs::path(data_dir() / "notes.png")}) {
    // Creates the outside file only if missing, so the existing png keeps its content.
    if (!fs::exists(outside)) write_file(outside, "keep me");
    CustomLayoutConfig layout = get_custom_layout();
    // Records the outside path directly, as a hand-edited record would.
    layout["background_image_path"] = outside.string();
    set_custom_layout(layout);
    remove_background_image();
    EXPECT_TRUE(fs::exists(outside)) << outside;
    EXPECT_TRUE(get_custom_layout()["background_image_path"].is_null());
  }
}

class GeneratedByLine : public CustomLayout {
 protected:
  // Makes the noto pair the font candidates for each test in this fixture, since measuring the
  // line needs a font.
  platform::fonts::ScopedFontCandidates candidates_{{testing::noto_pair()}};
};

TEST_F(GeneratedByLine, BoxIsTheMeasuredTextAtTheInvoiceSize) {
  // The box is this text measured at size 24, with a fixed height of 34.
  const int width = text_shaping::measure_text("Generated by Palvane OSTRAC by Lorvex", 24);
  ASSERT_GT(width, 100);
  EXPECT_EQ(generated_by_text_size(), std::make_pair(width, 34));
  // The default position centres the box in a width of 1240: a 300-pixel box sits at x = 470, with
  // y fixed at 1664.
  EXPECT_EQ(default_generated_by_position(), std::make_pair((1240 - width) / 2, 1664));

  struct Case {
    double x, y;
    std::pair<int, int> expected;
  };
  // Rounding goes half to even before clamping: 100.5 gives 100 but 101.5 gives 102, 202.5 gives
  // 202, 0.51 gives 1 and -0.5 gives 0; x stays within 0 to 1240 - width and y within 0 to 1754 -
  // 34, so 5000 lands on the far edges.
  const std::vector<Case> cases = {
      {-10, -10, {0, 0}},
      {5000, 5000, {1240 - width, 1754 - 34}},
      {100.5, 200.5, {100, 200}},
      {101.5, 202.5, {102, 202}},
      {300.49, 0.51, {300, 1}},
      {-0.5, 1720.5, {0, 1720}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_generated_by_position(c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
  // A NaN coordinate is rejected rather than clamped.
  EXPECT_THROW(clamp_generated_by_position(std::nan(""), 0), std::invalid_argument);
}

TEST_F(CustomLayout, GeometryNeedsAFontButStoringDoesNot) {
  // An empty candidate list leaves no font, so every geometry call throws FontNotFoundError while
  // storing and reading the layout still work.
  platform::fonts::ScopedFontCandidates none({});
  EXPECT_THROW(generated_by_text_size(), text_shaping::FontNotFoundError);
  EXPECT_THROW(default_generated_by_position(), text_shaping::FontNotFoundError);
  EXPECT_THROW(clamp_generated_by_position(1, 1), text_shaping::FontNotFoundError);
  set_custom_layout(default_layout());
  EXPECT_EQ(get_custom_layout(), default_layout());
}

}  // namespace
}  // namespace ostrac::custom_layout
