/*
 * These tests check the order in which build_candidates lists font candidates, and which files
 * each candidate names. They also check how font_candidates finds the user's font folders from
 * HOME and XDG_DATA_HOME, and that those installed Debian files exist. ScopedFontCandidates
 * injects a list that replaces the system list only while it lives, and each injection changes
 * candidates_generation. Candidate indices below follow the order this list sets: four Windows
 * fonts across three folders (12 entries), then the seven Debian candidates.
 */
#include "app/platform/fonts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_data_dir.h"

namespace ostrac::platform::fonts {
namespace {

TEST(FontCandidates, WindowsFontsInEveryFolderFirstThenDebianPairsThenBothScriptFonts) {
  // "/s2/" ends in a slash, yet the expected paths read "/s2/kalpurush.ttf", so the joined path
  // never gets a doubled separator.
  const std::vector<FontCandidate> candidates = build_candidates({"/u"}, {"/s1", "/s2/"}, "/deb");
  std::vector<std::string> first_files;
  for (const FontCandidate& candidate : candidates) first_files.push_back(candidate.bengali.regular.path);
  const std::vector<std::string> expected = {
      "/u/kalpurush.ttf",  "/s1/kalpurush.ttf",  "/s2/kalpurush.ttf",
      "/u/Nirmala.ttc",    "/s1/Nirmala.ttc",    "/s2/Nirmala.ttc",
      "/u/vrinda.ttf",     "/s1/vrinda.ttf",     "/s2/vrinda.ttf",
      "/u/Shonar.ttf",     "/s1/Shonar.ttf",     "/s2/Shonar.ttf",
      "/deb/truetype/noto/NotoSansBengali-Regular.ttf",
      "/deb/truetype/noto/NotoSerifBengali-Regular.ttf",
      "/deb/truetype/lohit-bengali/Lohit-Bengali.ttf",
      "/deb/truetype/fonts-beng-extra/Ani.ttf",
      "/deb/truetype/fonts-beng-extra/JamrulNormal.ttf",
      "/deb/truetype/fonts-beng-extra/LikhanNormal.ttf",
      "/deb/truetype/fonts-beng-extra/MitraMono.ttf",
  };
  EXPECT_EQ(first_files, expected);

  // Only the Nirmala collection has a real bold face, at index 1 of the same file.
  EXPECT_EQ(candidates[4].bengali.bold, (FontFile{"/s1/Nirmala.ttc", 1}));
  // kalpurush, at index 0, has no bold face.
  EXPECT_FALSE(candidates[0].bengali.bold);
  // The Windows fonts bring no separate Latin face. Only the Debian candidates pair a Bengali face
  // with a Latin one.
  EXPECT_FALSE(candidates[4].latin);

  const FontCandidate& noto = candidates[12];
  ASSERT_TRUE(noto.latin);
  // files_of gives the files in this order: Bengali regular, Bengali bold, Latin regular, Latin
  // bold.
  EXPECT_EQ(files_of(noto), (std::vector<std::string>{"/deb/truetype/noto/NotoSansBengali-Regular.ttf",
                                                      "/deb/truetype/noto/NotoSansBengali-Bold.ttf",
                                                      "/deb/truetype/noto/NotoSans-Regular.ttf",
                                                      "/deb/truetype/noto/NotoSans-Bold.ttf"}));
  const FontCandidate& lohit = candidates[14];
  // Lohit has no Bengali bold, so files_of skips that absent face and lists three files.
  EXPECT_EQ(files_of(lohit), (std::vector<std::string>{"/deb/truetype/lohit-bengali/Lohit-Bengali.ttf",
                                                       "/deb/truetype/dejavu/DejaVuSans.ttf",
                                                       "/deb/truetype/dejavu/DejaVuSans-Bold.ttf"}));
  // Nirmala's bold is face 1 of the same file, so files_of names the file once, not once per face.
  EXPECT_EQ(files_of(candidates[4]), (std::vector<std::string>{"/s1/Nirmala.ttc"}));
}

TEST(FontCandidates, SystemListLooksInTheUsersFontFoldersAndNamesInstalledDebianFiles) {
  testing::ScopedEnv home("HOME", "/home/shop");
  {
    // A null value unsets the variable, so the first folder falls back to HOME/.local/share/fonts.
    // After it come ~/.fonts, /usr/local/share/fonts and /usr/share/fonts.
    testing::ScopedEnv data_home("XDG_DATA_HOME", nullptr);
    const std::vector<FontCandidate> candidates = font_candidates();
    EXPECT_EQ(candidates[0].bengali.regular.path, "/home/shop/.local/share/fonts/kalpurush.ttf");
    EXPECT_EQ(candidates[1].bengali.regular.path, "/home/shop/.fonts/kalpurush.ttf");
    EXPECT_EQ(candidates[2].bengali.regular.path, "/usr/local/share/fonts/kalpurush.ttf");
    EXPECT_EQ(candidates[3].bengali.regular.path, "/usr/share/fonts/kalpurush.ttf");
  }
  testing::ScopedEnv data_home("XDG_DATA_HOME", "/data");
  const std::vector<FontCandidate> candidates = font_candidates();
  // A set XDG_DATA_HOME replaces ~/.local/share as the base of the first folder.
  EXPECT_EQ(candidates[0].bengali.regular.path, "/data/fonts/kalpurush.ttf");

  // The setup script installs every Debian font the list names.
  int debian = 0;
  for (const FontCandidate& candidate : candidates) {
    // The prefix picks out the Debian entries. The plain "/usr/share/fonts/kalpurush.ttf" entries
    // lack "truetype/", so they are not counted.
    if (!candidate.bengali.regular.path.starts_with("/usr/share/fonts/truetype/")) continue;
    ++debian;
    for (const std::string& path : files_of(candidate)) EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  }
  // Seven, the same count as the Debian entries build_candidates produced in the first test.
  EXPECT_EQ(debian, 7);
}

TEST(FontCandidates, InjectedListReplacesTheSystemListUntilItGoes) {
  const std::vector<FontCandidate> system = font_candidates();
  const std::uint64_t before = candidates_generation();
  {
    // An injected empty list still counts as injected: font_candidates returns nothing rather than
    // falling back to the system list.
    ScopedFontCandidates none({});
    EXPECT_TRUE(font_candidates().empty());
    EXPECT_NE(candidates_generation(), before);
    {
      const FontCandidate only{FontFaces{FontFile{"/x.ttf", 0}, std::nullopt}, std::nullopt};
      ScopedFontCandidates one({only});
      EXPECT_EQ(font_candidates(), std::vector<FontCandidate>{only});
    }
    // When the inner scope ends, the outer injection comes back, not the system list.
    EXPECT_TRUE(font_candidates().empty());
  }
  EXPECT_EQ(font_candidates(), system);
}

}  // namespace
}  // namespace ostrac::platform::fonts
