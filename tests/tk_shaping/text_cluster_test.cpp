#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/tk/interpreter.h"
#include "tests/text/text_test_support.h"
#include "tests/tk_shaping/tk_shaping_support.h"

namespace ostrac {
namespace {

// The text box: its insert mark, moved by keys and clicks, stays on cluster boundaries, so the
// line it sits in is drawn as shaped wherever the cursor is.
class TextClusterTest : public ::testing::Test {
 protected:
  TextClusterTest() {
    interp.call({"wm", "geometry", ".", "+0+0"});
    interp.call({"text", ".t", "-font", tk::Word::list({"Noto Sans Bengali", -24}), "-width", 24, "-height", 2,
                 "-background", "white", "-foreground", "black", "-highlightthickness", 0, "-borderwidth", 0});
    interp.call({"pack", ".t"});
    interp.call({"focus", "-force", ".t"});
    interp.update();
  }
  void set_text(const std::string& text, const std::string& cursor) {
    interp.call({".t", "delete", "1.0", "end"});
    interp.call({".t", "insert", "end", text});
    interp.call({".t", "mark", "set", "insert", cursor});
    interp.update();
  }
  void press(const std::string& key) {
    interp.call({"event", "generate", ".t", "<KeyPress-" + key + ">"});
    interp.update();
  }
  std::string cursor() { return interp.call({".t", "index", "insert"}).str(); }
  std::string text() { return interp.call({".t", "get", "1.0", "end-1c"}).str(); }

  const std::string& display = testing::shared_private_display();
  tk::Interpreter interp;
};

TEST_F(TextClusterTest, KeysMoveAndDeleteWholeClusters) {
  set_text("মেসার্স স্ত্রী\nab", "1.0");
  std::vector<std::string> stops;
  for (int i = 0; i < 7; ++i) {
    press("Right");
    stops.push_back(cursor());
  }
  EXPECT_EQ(stops, (std::vector<std::string>{"1.2", "1.4", "1.7", "1.8", "1.14", "2.0", "2.1"}));
  press("Left");
  press("Left");
  EXPECT_EQ(cursor(), "1.14");
  press("Left");
  EXPECT_EQ(cursor(), "1.8");

  press("BackSpace");
  EXPECT_EQ(text(), "মেসার্সস্ত্রী\nab");
  press("Delete");
  EXPECT_EQ(text(), "মেসার্স\nab");
  press("BackSpace");
  EXPECT_EQ(text(), "মেসা\nab");
}

// Whether two drawings of a line look the same: ink over the same span (to a pixel) and of the
// same amount (to 2%). Glyphs of pieces shaped apart may each sit a pixel off, from rounding; a
// cluster cut in two would draw a vowel sign on its own, with a dotted circle.
bool looks_the_same(const raster::Image& a, const raster::Image& b) {
  const testing::InkBox box_a = testing::ink_box(a, testing::WHITE), box_b = testing::ink_box(b, testing::WHITE);
  const int ink_a = testing::ink_count(a, testing::WHITE), ink_b = testing::ink_count(b, testing::WHITE);
  return std::abs(box_a.left - box_b.left) <= 1 && std::abs(box_a.right - box_b.right) <= 1 &&
         std::abs(ink_a - ink_b) * 50 <= ink_a;
}

TEST_F(TextClusterTest, TheLineLooksTheSameWhereverTheCursorStands) {
  const std::string line = "মেসার্স স্ত্রী কি";
  // Without the focus the box draws no cursor: the screenshots hold the text alone.
  const auto unfocused_shot = [&] {
    interp.call({"focus", "-force", "."});
    raster::Image shot = testing::grab_window(interp, ".t");
    interp.call({"focus", "-force", ".t"});
    return shot;
  };
  set_text(line, "end");
  const raster::Image still = unfocused_shot();
  interp.call({".t", "mark", "set", "insert", "1.0"});
  for (int i = 0; i < 6; ++i) {
    press("Right");
    SCOPED_TRACE(cursor());
    EXPECT_TRUE(looks_the_same(still, unfocused_shot()));
  }
  // What the check tells apart: a mark set by a program inside the cluster মে.
  interp.call({".t", "mark", "set", "insert", "1.1"});
  EXPECT_FALSE(looks_the_same(still, unfocused_shot()));
}

TEST_F(TextClusterTest, AClickInsideAClusterPutsTheCursorAtAnEdge) {
  set_text("স্ত্রীস্ত্রী", "end");
  const std::vector<std::string> start = interp.call({".t", "bbox", "1.6"}).strings();
  const std::vector<std::string> end = interp.call({".t", "bbox", "1.11"}).strings();
  const int left = std::stoi(start[0]), right = std::stoi(end[0]) + std::stoi(end[2]);
  const int y = std::stoi(start[1]) + std::stoi(start[3]) / 2;
  int time = 1000;
  for (int x = left + 1; x < right; ++x, time += 1000) {
    SCOPED_TRACE(x);
    interp.call({"event", "generate", ".t", "<ButtonPress-1>", "-x", x, "-y", y, "-time", time});
    interp.call({"event", "generate", ".t", "<ButtonRelease-1>", "-x", x, "-y", y, "-time", time + 10});
    interp.update();
    EXPECT_TRUE(cursor() == "1.6" || cursor() == "1.12") << cursor();
  }
}

}  // namespace
}  // namespace ostrac
