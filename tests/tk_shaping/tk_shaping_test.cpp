#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/platform/fonts.h"
#include "app/text_shaping.h"
#include "app/ui/tk/interpreter.h"
#include "app/utils/unicode.h"
#include "tests/text/text_test_support.h"
#include "tests/tk_shaping/tk_shaping_support.h"

namespace ostrac {
namespace {

namespace fonts = platform::fonts;
using testing::WHITE;

constexpr int PX = 24;
const std::string FIRM = "মেসার্স রহমান ট্রেডার্স";

// Tk's font for these tests: the same file and pixel size our own text engine uses below.
class TkShapingTest : public ::testing::Test {
 protected:
  TkShapingTest() {
    interp.call({"font", "create", "Shaping", "-family", "Noto Sans Bengali", "-size", -PX});
    interp.call({"wm", "geometry", ".", "+0+0"});
    interp.call({".", "configure", "-background", "white"});
    interp.call({"ttk::style", "configure", "Shaping.TEntry", "-padding", 8, "-fieldbackground", "white",
                 "-foreground", "black"});
    interp.call({"ttk::style", "configure", "Shaping.Treeview", "-font", "Shaping", "-rowheight", 2 * PX,
                 "-background", "white", "-fieldbackground", "white", "-foreground", "black"});
  }

  int measure(const std::string& text) { return static_cast<int>(interp.call({"font", "measure", "Shaping", text}).as_int()); }

  // The width stock Tk gives: each character's own glyph, one after another.
  int unshaped_width(const std::string& text) {
    int width = 0;
    for (char32_t c : unicode::decode(text)) width += measure(unicode::encode(std::u32string(1, c)));
    return width;
  }

  // `text` shown in one kind of widget; the part of its screenshot where the text is drawn.
  raster::Image show(const std::string& kind, const std::string& text) {
    interp.try_call({"destroy", ".w"});
    if (kind == "label") {
      interp.call({"label", ".w", "-font", "Shaping", "-text", text, "-background", "white", "-foreground", "black",
                   "-borderwidth", 0, "-padx", 6, "-pady", 4, "-highlightthickness", 0, "-anchor", "w", "-width", 0});
    } else if (kind == "entry") {
      interp.call({"entry", ".w", "-font", "Shaping", "-background", "white", "-foreground", "black", "-borderwidth", 0,
                   "-relief", "flat", "-highlightthickness", 0, "-width", 16});
      interp.call({".w", "insert", 0, text});
    } else if (kind == "ttk::entry") {
      interp.call({"ttk::entry", ".w", "-font", "Shaping", "-style", "Shaping.TEntry", "-width", 16});
      interp.call({".w", "insert", 0, text});
    } else {
      interp.call({"ttk::treeview", ".w", "-columns", "name", "-show", "", "-height", 1, "-style", "Shaping.Treeview"});
      interp.call({".w", "column", "name", "-width", 16 * PX});
      interp.call({".w", "insert", "", "end", "-id", "row", "-values", tk::Word::list({text})});
    }
    interp.call({"pack", ".w", "-anchor", "nw"});
    raster::Image shot = testing::grab_window(interp, ".w");
    if (kind == "ttk::entry") {
      // Inside the field's border: the rows of the text line, from just before its first character.
      const std::vector<std::string> box = interp.call({".w", "bbox", 0}).strings();
      const int x = std::stoi(box[0]), y = std::stoi(box[1]), h = std::stoi(box[3]);
      return testing::crop(shot, x - 4, y, shot.width() - x - 4, h);
    }
    if (kind == "treeview") {
      interp.update();
      const std::vector<std::string> box = interp.call({".w", "bbox", "row", "name"}).strings();
      return testing::crop(shot, std::stoi(box[0]) + 1, std::stoi(box[1]) + 1, std::stoi(box[2]) - 2,
                           std::stoi(box[3]) - 2);
    }
    return shot;
  }

  const std::string& display = testing::shared_private_display();
  fonts::ScopedFontCandidates candidates{{testing::noto_pair()}};
  tk::Interpreter interp;
};

// Our engine's drawing of `text` at PX on white, and its ink.
raster::Image engine_drawing(const std::string& text) {
  raster::Image image(20 * PX, 3 * PX, raster::PixelFormat::Rgb, WHITE);
  text_shaping::draw_text(image, PX / 2, PX / 2, text, PX);
  return image;
}

int ink_width(const raster::Image& image) {
  const testing::InkBox box = testing::ink_box(image, WHITE);
  return box.empty() ? 0 : box.right - box.left + 1;
}

TEST_F(TkShapingTest, TkPicksTheFontOurEngineShapesWith) {
  EXPECT_EQ(interp.call({"font", "actual", "Shaping", "-family", "--", "ম"}).str(), "Noto Sans Bengali");
  EXPECT_TRUE(fonts::font_candidates().front().bengali.regular.path.ends_with("NotoSansBengali-Regular.ttf"));
}

TEST_F(TkShapingTest, BengaliMeasuresAsOurEngineAndLatinAsStockTk) {
  const int shaped = measure(FIRM);
  EXPECT_NEAR(shaped, text_shaping::measure_text(FIRM, PX), 2);
  // Reph and the vowel signs fold into their clusters: narrower than one glyph per character.
  EXPECT_LT(shaped, unshaped_width(FIRM) - 10);

  for (const std::string latin : {"Rahman Traders Ltd. 12,500.00", "AVATAR Tea To", "office@rahman.example"}) {
    SCOPED_TRACE(latin);
    EXPECT_EQ(measure(latin), unshaped_width(latin));
  }
}

TEST_F(TkShapingTest, WidgetsDrawTheShapedWidth) {
  struct Case {
    std::string text;
    std::string consonant;  // its pre-base vowel sign is drawn left of it; empty where none
    bool narrower_shaped;   // the conjunct or reph makes the shaped line clearly narrower
  };
  const std::vector<Case> cases = {
      {"স্ত্রী", "", true},
      {"ক্ষ", "", true},
      {"মেসার্স", "ম", true},
      {"কি", "ক", false},
  };
  for (const std::string kind : {"label", "entry", "ttk::entry", "treeview"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind + ": " + c.text);
      const raster::Image shot = show(kind, c.text);
      testing::write_png(shot, testing::artifact_dir() / ("tk_shaping_" + (kind == "ttk::entry" ? std::string("ttk_entry") : kind) +
                                                          "_" + std::to_string(&c - cases.data()) + ".png"));
      const testing::InkBox ink = testing::ink_box(shot, WHITE);
      ASSERT_FALSE(ink.empty());
      const int width = ink.right - ink.left + 1;
      EXPECT_NEAR(width, ink_width(engine_drawing(c.text)), 2);
      if (c.narrower_shaped) {
        EXPECT_LT(width, unshaped_width(c.text) - 5);
      }

      if (c.consonant.empty()) continue;
      // Where the consonant alone is found inside the line: after the vowel sign, as our engine places it.
      const raster::Image alone = show(kind, c.consonant);
      const testing::InkBox alone_ink = testing::ink_box(alone, WHITE);
      const raster::Image glyph = testing::crop(alone, alone_ink.left, 0, alone_ink.right - alone_ink.left + 1, alone.height());
      const testing::InkMatch found = testing::find_drawing(shot, glyph);
      EXPECT_GT(found.share, 0.9);
      const int shift = found.offset - alone_ink.left;

      const std::vector<text_shaping::ShapedGlyph> line = text_shaping::shape_line(c.text, PX);
      const std::uint32_t consonant_glyph = text_shaping::shape_line(c.consonant, PX).front().glyph;
      double engine_x = -1;
      for (const text_shaping::ShapedGlyph& g : line) {
        if (g.glyph == consonant_glyph) engine_x = g.x;
      }
      ASSERT_GT(engine_x, 2.0) << "our engine draws the vowel sign first";
      EXPECT_NEAR(shift, engine_x, 2);
      EXPECT_LT(ink.left, found.offset - 2) << "the vowel sign's ink stands left of the consonant's";
    }
  }
}

TEST_F(TkShapingTest, LatinPartsOfAMixedLineDrawAsStockTk) {
  // Before the Bengali: the very same pixels as the Latin alone (which takes Tk's own path).
  const raster::Image latin = show("label", "Rahman Traders");
  const raster::Image mixed = show("label", "Rahman Traders স্ত্রী ক্ষ");
  const int latin_width = measure("Rahman Traders");
  int differing = 0;
  for (int y = 0; y < latin.height(); ++y) {
    for (int x = 0; x < 6 + latin_width; ++x) differing += latin.pixel(x, y) != mixed.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);

  // After the Bengali: the same drawing, moved right by the shaped width before it.
  const std::string prefix = "স্ত্রী ক্ষ ";
  const raster::Image after = show("label", prefix + "Rahman Traders");
  const testing::InkBox latin_ink = testing::ink_box(latin, WHITE);
  const raster::Image word = testing::crop(latin, latin_ink.left, 0, latin_ink.right - latin_ink.left + 1, latin.height());
  const testing::InkMatch found = testing::find_drawing(after, word);
  EXPECT_EQ(found.share, 1.0);
  EXPECT_EQ(found.offset - latin_ink.left, measure(prefix));
}

}  // namespace
}  // namespace ostrac
