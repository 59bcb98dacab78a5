/*
 * These tests cover segment_runs, which splits text into Bengali and non-Bengali runs. They cover
 * how a font candidate is chosen: unusable ones are skipped, a failure is never remembered, and
 * the error names every path checked. With the Noto pair injected, they check Bengali shaping:
 * pre-base vowel signs, conjuncts and reph. Each run uses its own face, falling back to the other
 * face for glyphs it lacks. Measuring is the rounded sum of shaped advances, and bold uses real
 * bold files or, when none exist, a synthetic bold with the regular widths.
 */
#include "app/text_shaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_data_dir.h"
#include "tests/text/text_test_support.h"

namespace ostrac::text_shaping {
namespace {

namespace fonts = platform::fonts;
using testing::glyph_name;

// The candidate has only a Bengali regular face, with no bold and no Latin face.
fonts::FontCandidate single_face(const std::string& path, int face_index = 0) {
  return fonts::FontCandidate{fonts::FontFaces{fonts::FontFile{path, face_index}, std::nullopt}, std::nullopt};
}

// The rule the cases pin down: a run breaks only before a letter of the other script. Spaces,
// digits, punctuation, taka, vowel signs and joiners stay in the run before them. Leading
// non-letters join the first letter's run, and non-Bengali letters of any script count as Latin.
TEST(SegmentRuns, SplitsOnlyBeforeALetterOfTheOtherScript) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"blank", "   ", {"   "}},
      {"latin prefix then bengali name", "Importer: ট্রেডার্স", {"Importer: ", "ট্রেডার্স"}},
      {"latin, bengali word, latin", "Dear ইনভয়েস Sir", {"Dear ", "ইনভয়েস ", "Sir"}},
      {"leading digits join the first letter", "12 Main Road", {"12 Main Road"}},
      {"digits and punctuation only", "1,234.50 - 7", {"1,234.50 - 7"}},
      {"bengali digits and taka inside latin", "Total ৳১,২৩৪ paid", {"Total ৳১,২৩৪ paid"}},
      {"leading taka joins bengali", "৳ টাকা", {"৳ টাকা"}},
      {"latin touching bengali", "aক", {"a", "ক"}},
      {"bengali touching latin", "কa", {"ক", "a"}},
      {"greek and devanagari count as latin", "αβγ abc नमस्ते", {"αβγ abc नमस्ते"}},
      {"vowel signs and virama stay in their run", "কি ক্ষ", {"কি ক্ষ"}},
      {"joiner between scripts stays behind", "ক\u200Da", {"ক\u200D", "a"}},
  };
  for (const Case& c : cases) {
    // Each case prints its name when it fails.
    EXPECT_EQ(segment_runs(c.text), c.runs) << c.name;
  }
}

TEST(FontChoice, EmptyCandidateListGivesTheMissingFontErrorButEmptyTextNeedsNoFont) {
  fonts::ScopedFontCandidates none({});
  // Empty text measures 0 and draws nothing without needing a font, even with no candidates.
  EXPECT_EQ(measure_text("", 24), 0);
  EXPECT_EQ(measure_text("", 24, true), 0);
  raster::Image image(20, 20, raster::PixelFormat::Rgb);
  EXPECT_EQ(draw_text(image, 0, 0, "", 24), 0);
  // The same error comes back on the second attempt.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      measure_text("Invoice", 24);
      FAIL() << "no error";
    } catch (const FontNotFoundError& error) {
      // With no candidates, the list of checked paths is empty.
      EXPECT_STREQ(error.what(), "No Bengali-capable font found (checked: )");
    }
  }
  EXPECT_THROW(draw_text(image, 0, 0, "x", 24), FontNotFoundError);
  // The failed draw leaves every pixel white.
  EXPECT_EQ(testing::ink_count(image, raster::Color{255, 255, 255, 255}), 0);
}

TEST(FontChoice, MessageListsEveryPathChecked) {
  // With no system folders, the paths are the user folder's four Windows fonts, then the Debian
  // files of each candidate. Every file of a candidate is listed, bold and Latin files included,
  // as the four Noto files show.
  fonts::ScopedFontCandidates missing(fonts::build_candidates({"/nowhere/user"}, {}, "/nowhere/deb"));
  try {
    measure_text("ক", 24);
    FAIL() << "no error";
  } catch (const FontNotFoundError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with("No Bengali-capable font found (checked: /nowhere/user/kalpurush.ttf, "
                                    "/nowhere/user/Nirmala.ttc, /nowhere/user/vrinda.ttf, /nowhere/user/Shonar.ttf, "
                                    "/nowhere/deb/truetype/noto/NotoSansBengali-Regular.ttf, "
                                    "/nowhere/deb/truetype/noto/NotoSansBengali-Bold.ttf, "
                                    "/nowhere/deb/truetype/noto/NotoSans-Regular.ttf, "
                                    "/nowhere/deb/truetype/noto/NotoSans-Bold.ttf, "
                                    "/nowhere/deb/truetype/noto/NotoSerifBengali-Regular.ttf, "))
        << message;
    EXPECT_TRUE(message.ends_with(", /nowhere/deb/truetype/fonts-beng-extra/MitraMono.ttf)")) << message;
  }
}

// Every candidate but the last exists yet fails for its own reason, as its note says. So the
// choice must move past each one to the Lohit pair.
TEST(FontChoice, SkipsCandidatesThatExistButCannotBeUsed) {
  testing::TempDir dir;
  const auto broken = dir.path() / "broken.ttf";
  std::ofstream(broken) << "not a font";
  const std::string noto_bengali = std::string(testing::FONT_ROOT) + "/truetype/noto/NotoSansBengali-Regular.ttf";
  const std::string dejavu = std::string(testing::FONT_ROOT) + "/truetype/dejavu/DejaVuSans.ttf";

  fonts::FontCandidate latin_face_without_latin = testing::noto_pair();
  // The Latin slot now holds the Bengali-only Noto file, so this candidate lacks Latin glyphs and
  // must be rejected too.
  latin_face_without_latin.latin->regular = fonts::FontFile{noto_bengali, 0};
  fonts::ScopedFontCandidates candidates({
      single_face(dir.path().string()),  // a folder
      single_face(broken.string()),
      single_face(dejavu),                // no Bengali glyphs
      single_face(noto_bengali),          // Bengali only: Latin would print as boxes
      single_face(noto_bengali, 1),       // no such face in the file
      latin_face_without_latin,
      testing::lohit_pair(),
  });
  // The result has three glyphs: "A", the space and ক. "A" comes from the Lohit pair's DejaVu face
  // and ক from Lohit.
  const std::vector<ShapedGlyph> glyphs = shape_line("A ক", 24);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].font.path, dejavu);
  EXPECT_TRUE(glyphs[2].font.path.ends_with("Lohit-Bengali.ttf"));
}

TEST(FontChoice, AFailureIsNotRememberedSoAFontInstalledLaterIsFound) {
  testing::TempDir dir;
  const auto later = dir.path() / "later.ttf";
  std::ofstream(later) << "still being copied";
  // The file exists but is not a font yet.
  fonts::ScopedFontCandidates candidates({single_face(later.string())});
  EXPECT_THROW(measure_text("ক", 24), FontNotFoundError);
  // A second call fails the same way.
  EXPECT_THROW(measure_text("ক", 24), FontNotFoundError);

  std::filesystem::copy_file(std::string(testing::FONT_ROOT) + "/truetype/fonts-beng-extra/Ani.ttf", later,
                             std::filesystem::copy_options::overwrite_existing);
  // After the file is replaced with a real font, the next call loads it, because the earlier
  // failure was never stored.
  EXPECT_GT(measure_text("ক", 24), 0);
  EXPECT_EQ(shape_line("ক", 24).front().font.path, later.string());
}

class NotoShaping : public ::testing::Test {
 protected:
  // Each test in this fixture sees only the Noto pair.
  fonts::ScopedFontCandidates candidates_{{testing::noto_pair()}};

  static std::vector<std::string> names(const std::vector<ShapedGlyph>& glyphs) {
    std::vector<std::string> result;
    for (const ShapedGlyph& glyph : glyphs) result.push_back(glyph_name(glyph));
    return result;
  }

  // The e vowel sign must be the first glyph of its syllable and stand left of the syllable's
  // other glyphs, though it follows its consonant in the text.
  static void expect_pre_base_e_sign(const std::vector<ShapedGlyph>& glyphs, std::uint32_t consonant_index) {
    // glyphs.size() serves as the "not found" value. The loop keeps the last e-sign it sees.
    std::size_t sign = glyphs.size();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (glyph_name(glyphs[i]).starts_with("evowelsign")) sign = i;
    }
    ASSERT_LT(sign, glyphs.size()) << "no e vowel sign glyph";
    EXPECT_EQ(glyphs[sign].cluster, consonant_index);
    ASSERT_LT(sign + 1, glyphs.size());
    EXPECT_EQ(glyphs[sign + 1].cluster, consonant_index);
    // The sign's pen position is strictly left of the glyph that follows it.
    EXPECT_LT(glyphs[sign].x, glyphs[sign + 1].x);
    if (sign > 0) {
      // A different cluster just before the sign shows that it opens its syllable.
      EXPECT_NE(glyphs[sign - 1].cluster, consonant_index);
    }
  }

  static void expect_no_missing_glyph(const std::vector<ShapedGlyph>& glyphs) {
    // Glyph id 0 is the font's missing-glyph box.
    for (const ShapedGlyph& glyph : glyphs) EXPECT_NE(glyph.glyph, 0u) << "cluster " << glyph.cluster;
  }
};

TEST_F(NotoShaping, PreBaseVowelSignStandsLeftOfItsConsonant) {
  // য় precomposed and as য + nukta.
  for (const std::string word : {"ইনভয়েস", "ইনভয়েস"}) {
    const std::vector<ShapedGlyph> glyphs = shape_line(word, 24);
    expect_no_missing_glyph(glyphs);
    // Clusters count code points, not bytes: ই ন ভ put য়, or the য of য + nukta, at index 3.
    expect_pre_base_e_sign(glyphs, 3);
  }
  const std::vector<ShapedGlyph> traders = shape_line("ট্রেডার্স", 24);
  expect_no_missing_glyph(traders);
  // ট is the first code point, so the sign carries cluster 0.
  expect_pre_base_e_sign(traders, 0);
  // The conjunct ট্র is one glyph and the র্ before স becomes a reph after its base.
  EXPECT_EQ(names(traders), (std::vector<std::string>{"evowelsigninibeng", "ttarabeng", "ddabeng", "aavowelsignbeng",
                                                      "sabeng", "rephbeng"}));
}

TEST_F(NotoShaping, LatinPrefixAndBengaliNameAreShapedEachByItsOwnRules) {
  const std::string latin = std::string(testing::FONT_ROOT) + "/truetype/noto/NotoSans-Regular.ttf";
  const std::string bengali = std::string(testing::FONT_ROOT) + "/truetype/noto/NotoSansBengali-Regular.ttf";
  const std::vector<ShapedGlyph> glyphs = shape_line("Importer: ট্রেডার্স", 24);
  // "Importer: " gives 10 glyphs, one per character, and ট্রেডার্স gives 6.
  ASSERT_EQ(glyphs.size(), 16u);
  expect_no_missing_glyph(glyphs);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(glyphs[i].font.path, latin) << i;
  for (std::size_t i = 10; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].font.path, bengali) << i;
  // The name's first consonant ট is code point 10.
  expect_pre_base_e_sign(glyphs, 10);
  EXPECT_EQ(glyph_name(glyphs[11]), "ttarabeng");
  EXPECT_EQ(glyph_name(glyphs.back()), "rephbeng");
  // The name starts where the prefix's last advance left the pen.
  EXPECT_DOUBLE_EQ(glyphs[10].x, glyphs[9].x + glyphs[9].advance);
}

TEST_F(NotoShaping, GlyphsALineFaceLacksComeFromTheOtherFace) {
  // Code point indices: T 0, ৳ 6, 1 7, ১ 13 (after ১২৩ at 13–15 and a space), A 17, ক 21. The taka
  // and the Bengali digits sit in the Latin run, but the Latin face lacks them.
  const std::vector<ShapedGlyph> glyphs = shape_line("Total ৳1,234 ১২৩ ABC-ক", 24);
  expect_no_missing_glyph(glyphs);
  auto font_of_cluster = [&](std::uint32_t cluster) {
    for (const ShapedGlyph& glyph : glyphs) {
      if (glyph.cluster == cluster) return glyph.font.path;
    }
    return std::string("none");
  };
  EXPECT_TRUE(font_of_cluster(0).ends_with("NotoSans-Regular.ttf"));         // T
  EXPECT_TRUE(font_of_cluster(6).ends_with("NotoSansBengali-Regular.ttf"));  // ৳
  EXPECT_TRUE(font_of_cluster(7).ends_with("NotoSans-Regular.ttf"));         // 1
  EXPECT_TRUE(font_of_cluster(13).ends_with("NotoSansBengali-Regular.ttf")); // ১
  EXPECT_TRUE(font_of_cluster(17).ends_with("NotoSans-Regular.ttf"));        // A
  EXPECT_TRUE(font_of_cluster(21).ends_with("NotoSansBengali-Regular.ttf")); // ক
}

// The sum of advances is rounded once, so the measure stays within 0.5 of the exact sum. Rounding
// each glyph's advance would drift further over long text.
TEST_F(NotoShaping, MeasuresTheSumOfShapedAdvancesRoundedOnce) {
  for (const std::string text : {"Invoice", "ইনভয়েস", "Importer: ট্রেডার্স", "   ", "৳1,234.50"}) {
    for (int size : {20, 24, 26, 32}) {
      double sum = 0;
      for (const ShapedGlyph& glyph : shape_line(text, size)) sum += glyph.advance;
      EXPECT_NEAR(measure_text(text, size), sum, 0.5 + 1e-9) << text << " at " << size;
    }
  }
  // Spaces have width and are not dropped.
  EXPECT_GT(measure_text("   ", 24), 0);
  // A size of 0 is invalid.
  EXPECT_THROW(measure_text("x", 0), std::invalid_argument);
}

TEST_F(NotoShaping, BoldUsesTheRealBoldFiles) {
  const std::vector<ShapedGlyph> glyphs = shape_line("Bill ক", 24, true);
  for (const ShapedGlyph& glyph : glyphs) {
    // Every glyph, Latin and Bengali alike, comes from a "-Bold.ttf" file, and none is synthetic.
    EXPECT_TRUE(glyph.font.path.ends_with("-Bold.ttf")) << glyph.font.path;
    EXPECT_FALSE(glyph.synthetic_bold);
  }
  EXPECT_GT(measure_text("Importer: ট্রেডার্স", 24, true), measure_text("Importer: ট্রেডার্স", 24));
}

// Lohit has no Bengali bold file. Removing DejaVu's bold as well leaves no real bold face, so
// every glyph is synthetic, and the widths must equal the regular widths.
TEST(SyntheticBold, MeasuresTheRegularAdvances) {
  fonts::FontCandidate lohit = testing::lohit_pair();
  lohit.latin->bold.reset();
  fonts::ScopedFontCandidates candidates({lohit});
  for (const std::string text : {"ট্রেডার্স", "Importer: ট্রেডার্স", "Bold"}) {
    EXPECT_EQ(measure_text(text, 24, true), measure_text(text, 24)) << text;
    for (const ShapedGlyph& glyph : shape_line(text, 24, true)) EXPECT_TRUE(glyph.synthetic_bold);
  }
}

}  // namespace
}  // namespace ostrac::text_shaping
