/*
 * These tests run each entry test against both "entry" and "ttk::entry", using a Tk interpreter on
 * a shared private display with a 24-pixel Noto Sans Bengali font. set_text, press and the event
 * calls each call update, so the widget has handled the event before cursor, text or bbox is read.
 * The tests check that arrows, BackSpace, Delete, index positions and mouse clicks never leave the
 * insert cursor inside a Bengali cluster, while Latin text still moves one character at a time.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/ui/tk/interpreter.h"
#include "tests/tk_shaping/tk_shaping_support.h"

namespace ostrac {
namespace {

const std::string WIFE = "স্ত্রী";  // six code points, one cluster

// Cursor keys, deletion and clicks in entries and ttk::entries step over whole clusters.
class EntryClusterTest : public ::testing::TestWithParam<const char*> {
 protected:
  EntryClusterTest() {
    interp.call({"wm", "geometry", ".", "+0+0"});
    // The -24 gives the font size in pixels.
    interp.call({GetParam(), ".e", "-font", tk::Word::list({"Noto Sans Bengali", -24}), "-width", 20});
    interp.call({"pack", ".e"});
    // Forced focus makes the generated key events reach the entry.
    interp.call({"focus", "-force", ".e"});
    interp.update();
  }

  void set_text(const std::string& text, int cursor) {
    interp.call({".e", "delete", 0, "end"});
    interp.call({".e", "insert", 0, text});
    interp.call({".e", "icursor", cursor});
    interp.update();
  }
  void press(const std::string& key) {
    interp.call({"event", "generate", ".e", "<KeyPress-" + key + ">"});
    interp.update();
  }
  int cursor() { return static_cast<int>(interp.call({".e", "index", "insert"}).as_int()); }
  std::string text() { return interp.call({".e", "get"}).str(); }
  // bbox returns x, y, width, height. Only x is used here.
  int x_of(int index) { return std::stoi(interp.call({".e", "bbox", index}).strings().at(0)); }

  // Members are built in declaration order, so the display is set up before the interpreter.
  const std::string& display = testing::shared_private_display();
  tk::Interpreter interp;
};

TEST_P(EntryClusterTest, ArrowsMoveOverAWholeCluster) {
  // The cluster boundaries are 0, 6 (after WIFE's six code points), 7 (after the space) and 10
  // (after the three code points of ক্ষ).
  set_text(WIFE + " ক্ষ", 0);
  press("Right");
  EXPECT_EQ(cursor(), 6);
  press("Right");
  EXPECT_EQ(cursor(), 7);
  press("Right");
  EXPECT_EQ(cursor(), 10);
  press("Left");
  EXPECT_EQ(cursor(), 7);
  press("Left");
  press("Left");
  EXPECT_EQ(cursor(), 0);

  // From inside a cluster (put there by a program), the keys go to its edges.
  set_text(WIFE, 2);
  press("Right");
  EXPECT_EQ(cursor(), 6);
  set_text(WIFE, 4);
  press("Left");
  EXPECT_EQ(cursor(), 0);

  // Latin steps one character, as always.
  set_text("Rahman", 2);
  press("Right");
  EXPECT_EQ(cursor(), 3);
  press("Left");
  press("Left");
  EXPECT_EQ(cursor(), 1);
}

TEST_P(EntryClusterTest, BackSpaceAndDeleteRemoveAWholeCluster) {
  // The cursor at 8 is the end: 2 code points for "ক ", plus 6. One BackSpace removes the whole
  // cluster and leaves the cursor at 2.
  set_text("ক " + WIFE, 8);
  press("BackSpace");
  EXPECT_EQ(text(), "ক ");
  EXPECT_EQ(cursor(), 2);

  set_text(WIFE + "ক", 0);
  // Delete at 0 removes all six code points of WIFE, leaving ক.
  press("Delete");
  EXPECT_EQ(text(), "ক");

  set_text("Rahman", 6);
  press("BackSpace");
  EXPECT_EQ(text(), "Rahma");
}

TEST_P(EntryClusterTest, EveryIndexSitsOnAClusterBoundary) {
  const std::string text = "মেসার্স " + WIFE + " কি";
  set_text(text, 0);
  // The boundaries, walked with the keys.
  std::set<int> boundaries{0};
  // Twenty presses are more than this text has clusters. Presses at the end add nothing new to the
  // set.
  for (int i = 0; i < 20; ++i) {
    press("Right");
    boundaries.insert(cursor());
  }
  // Tcl's string length counts characters as the widget indexes them.
  const int length = static_cast<int>(interp.call({"string", "length", text}).as_int());
  ASSERT_TRUE(boundaries.contains(length));
  // Far fewer stops than code points shows that the keys step over clusters.
  EXPECT_LT(boundaries.size(), static_cast<std::size_t>(length) - 5) << "clusters, not code points";

  std::set<int> boundary_x;
  for (int b : boundaries) boundary_x.insert(x_of(b));
  // Every index, including those inside a cluster, must report an x equal to that of some cluster
  // boundary.
  for (int i = 0; i <= length; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(boundary_x.contains(x_of(i)));
  }
}

TEST_P(EntryClusterTest, AClickInsideAClusterPutsTheCursorAtAnEdge) {
  // The cursor at 9 starts inside the second cluster, which runs from 6 to 12.
  set_text(WIFE + WIFE, 9);
  const std::vector<std::string> box = interp.call({".e", "bbox", 6}).strings();
  // left and right are the x edges of the second cluster, and y is the vertical middle of index
  // 6's box.
  const int left = x_of(6), right = x_of(12), y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
  ASSERT_GT(right - left, 6);
  int time = 1000;  // clicks far enough apart in time that none is a double click
  for (int x = left + 1; x < right; ++x, time += 1000) {
    SCOPED_TRACE(x);
    interp.call({"event", "generate", ".e", "<ButtonPress-1>", "-x", x, "-y", y, "-time", time});
    interp.call({"event", "generate", ".e", "<ButtonRelease-1>", "-x", x, "-y", y, "-time", time + 10});
    interp.update();
    // Clicks left of the middle must land at 6 and clicks right of it at 12.
    const int middle = left + (right - left) / 2;
    if (x == middle) {
      EXPECT_TRUE(cursor() == 6 || cursor() == 12) << cursor();  // either edge; the two widgets differ here
    } else {
      EXPECT_EQ(cursor(), x < middle ? 6 : 12);
    }
  }
}

// The test name comes from the parameter: "ttk::entry" gives TtkEntry and "entry" gives Entry.
INSTANTIATE_TEST_SUITE_P(Entries, EntryClusterTest, ::testing::Values("entry", "ttk::entry"),
                         [](const auto& info) { return std::string(info.param[0] == 't' ? "TtkEntry" : "Entry"); });

}  // namespace
}  // namespace ostrac
