/*
 * Exercises a scrollable container whose content frame sits inside a canvas, next to a vertical
 * ttk scrollbar. The fixture gives every test one Tk interpreter, the applied theme and a root
 * window of 400x300. Each test builds one or more containers over the root, fills them with
 * fixed-height rows and calls update before it measures anything. The wheel tests show that a
 * container takes the wheel only after its canvas sees <Enter>. It releases the wheel on <Leave>
 * or when destroyed, and widgets that scroll themselves keep their own wheel events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ui/scrollable.h"
#include "app/ui/styles.h"
#include "app/ui/tk/interpreter.h"
#include "app/ui/tk/widget.h"
#include "tests/ui/ui_test_support.h"

namespace ostrac {
namespace {

class ScrollableFrameTest : public ::testing::Test {
 protected:
  // The theme is applied before any widget exists, and the fixed geometry keeps the canvas height,
  // and with it the scroll unit, the same in every run.
  ScrollableFrameTest() {
    styles::apply_theme(main);
    interp.call({"wm", "geometry", ".", "400x300"});
  }

  // A content of `rows` labels, each 30 pixels high.
  static void fill(const ScrollableFrame& area, int rows) {
    // Every row requests 30 pixels and fills across, so the content's height is rows times 30 plus
    // its top and bottom padding.
    for (int i = 0; i < rows; ++i) {
      tk::plain_frame(area.content(), {{"-height", 30}, {"-width", 50}}).pack({{"-fill", "x"}});
    }
  }

  // One scroll unit of a canvas without a scroll increment: a tenth of its height.
  static double area_unit(const ScrollableFrame& area) { return area.canvas().height() / 10; }

  // The canvas y coordinate of the window's top edge is the number of pixels scrolled so far: 0 at
  // the top.
  static double top_offset(const ScrollableFrame& area) {
    return area.canvas().call({"canvasy", 0}).as_double();
  }

  // The interpreter is declared before the root widget, so it is built before `main` is made from
  // it and destroyed after it.
  tk::Interpreter interp;
  tk::Widget main = tk::root(interp);
};

// The outer widget holds exactly two children, the canvas first and then the scrollbar, and the
// padding option reaches only the inner content frame.
TEST_F(ScrollableFrameTest, ContentOptionsGoInsideTheScrolledArea) {
  const ScrollableFrame area(main, {{"-padding", 12}});
  area.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  interp.update();

  const std::vector<tk::Widget> parts = area.widget().children();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], area.canvas());
  EXPECT_EQ(testing::class_of(parts[1]), "TScrollbar");
  EXPECT_EQ(interp.call({"pack", "slaves", area.widget().path()}).strings(),
            (std::vector<std::string>{area.canvas().path(), parts[1].path()}));
  EXPECT_EQ(area.content().call({"cget", "-padding"}).str(), "12");
  EXPECT_EQ(area.widget().cget("-padding").str(), "");
  EXPECT_EQ(area.canvas().cget("-highlightthickness").str(), "0");
  EXPECT_EQ(area.canvas().cget("-background").str(), "white");
  EXPECT_TRUE(parts[1].is_mapped());  // shown even with nothing to scroll
  // The scrollbar sits flush with the container's right edge.
  EXPECT_EQ(parts[1].call({"cget", "-orient"}).str(), "vertical");
  // The scrollbar's x position plus its width equals the container's width, so no gap is left at
  // the right.
  EXPECT_EQ(interp.call({"winfo", "x", parts[1].path()}).as_int() + parts[1].width(), area.widget().width());
}

TEST_F(ScrollableFrameTest, ContentFollowsTheCanvasWidthAndSetsTheScrollRegion) {
  const ScrollableFrame area(main, {{"-padding", 12}});
  area.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  // With a padding of 12, the content is 20 * 30 + 2 * 12 = 624 pixels high.
  fill(area, 20);  // 600 pixels and the padding
  interp.update();
  EXPECT_EQ(area.content().width(), area.canvas().width());
  const int content_height = area.content().height();
  EXPECT_EQ(content_height, 20 * 30 + 24);
  // The scroll region starts at the origin and is exactly as wide as the canvas and as tall as the
  // content.
  EXPECT_EQ(area.canvas().cget("-scrollregion").strings(),
            (std::vector<std::string>{"0", "0", std::to_string(area.canvas().width()), std::to_string(content_height)}));

  // The end of the scrollbar brings the content's bottom edge, padding included, to the canvas's.
  area.canvas().call({"yview", "moveto", 1.0});
  // At the end of the range, the offset plus the visible height equals 624, so the bottom padding
  // stays reachable.
  EXPECT_DOUBLE_EQ(top_offset(area) + area.canvas().height(), content_height);

  // Widening the window checks that the content width keeps following the canvas after a resize,
  // not only at layout time.
  interp.call({"wm", "geometry", ".", "520x300"});
  interp.update();
  EXPECT_EQ(area.content().width(), area.canvas().width());

  // Widgets removed after construction shrink the range (seen from the top: Tk resizes a canvas
  // window item only while it is in view).
  area.canvas().call({"yview", "moveto", 0});
  // Destroying the last ten rows leaves 10, so the region shrinks to 10 * 30 + 24 = 324.
  for (std::size_t i = 0; i < 10; ++i) area.content().children().back().destroy();
  interp.update();
  EXPECT_EQ(area.canvas().cget("-scrollregion").strings().back(), std::to_string(10 * 30 + 24));
}

// One notch is a delta of 120, and a positive delta scrolls up. Partial notches truncate toward
// zero: 180 gives -1, -239 gives 1, and 119 or 60 give 0.
TEST_F(ScrollableFrameTest, WheelDeltaTable) {
  struct Case {
    int delta;
    int units;
  };
  const std::vector<Case> cases = {{120, -1}, {-120, 1}, {240, -2}, {-360, 3}, {180, -1},
                                   {60, 0},   {-60, 0},  {0, 0},    {119, 0},  {-239, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    EXPECT_EQ(ScrollableFrame::wheel_units(c.delta), c.units);
  }
}

// Two containers share the window, and every wheel event is generated on an entry inside the left
// one. The result therefore depends only on which canvas was last entered, not on where the event
// starts.
TEST_F(ScrollableFrameTest, WheelScrollsTheAreaUnderThePointer) {
  const ScrollableFrame left(main);
  const ScrollableFrame right(main);
  left.widget().pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  right.widget().pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", 1}});
  // At 900 pixels wide, both halves get the same height, so one unit measured on the left
  // container serves both.
  interp.call({"wm", "geometry", ".", "900x300"});  // room for both side by side
  fill(left, 40);
  fill(right, 40);
  const tk::Widget inside = tk::Entry::create(left.content());
  inside.pack();
  interp.update();
  // Whatever the real pointer did while mapping: start from no owner.
  left.canvas().generate("<Leave>");
  right.canvas().generate("<Leave>");

  const double unit = area_unit(left);
  // The scroll offset divided by the unit and rounded gives whole notches: 3 units of a 30-pixel
  // unit shows an offset of 90.
  const auto scrolled = [&](const ScrollableFrame& area) { return std::lround(top_offset(area) / unit); };

  // A delta of -240 would be two notches down, but with no owner it moves nothing.
  inside.generate("<MouseWheel>", {{"-delta", -240}});
  EXPECT_EQ(scrolled(left), 0) << "no container owns the wheel before the pointer enters one";

  left.canvas().generate("<Enter>");
  inside.generate("<MouseWheel>", {{"-delta", -360}});
  EXPECT_EQ(scrolled(left), 3);
  // A delta of 60 truncates to zero units, so the offset stays at 3.
  inside.generate("<MouseWheel>", {{"-delta", 60}});  // less than a notch
  EXPECT_EQ(scrolled(left), 3);
  inside.generate("<Button-4>");  // X11: one notch up
  EXPECT_EQ(scrolled(left), 2);
  inside.generate("<Button-5>");
  inside.generate("<Button-5>");
  EXPECT_EQ(scrolled(left), 4);

  // Entering the right canvas moves ownership to it, even though the events still come from a
  // widget inside the left container.
  right.canvas().generate("<Enter>");
  inside.generate("<MouseWheel>", {{"-delta", -120}});
  EXPECT_EQ(scrolled(left), 4);
  EXPECT_EQ(scrolled(right), 1);

  // After <Leave>, no container owns the wheel, so the X11 button event moves neither area.
  right.canvas().generate("<Leave>");
  inside.generate("<Button-5>");
  EXPECT_EQ(scrolled(left), 4);
  EXPECT_EQ(scrolled(right), 1);
}

// The treeview, text and listbox each hold 30 lines with only 3 visible, so one notch always
// changes their first visible line.
TEST_F(ScrollableFrameTest, WheelOverAWidgetThatScrollsItselfMovesOnlyThatWidget) {
  const ScrollableFrame area(main);
  area.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  const tk::Treeview tree = tk::Treeview::create(area.content(), {"name"}, {{"-show", "headings"}, {"-height", 3}});
  for (int i = 0; i < 30; ++i) tree.insert({"row " + std::to_string(i)});
  tree.pack();
  const tk::Text text = tk::Text::create(area.content(), {{"-height", 3}});
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + "\n";
  text.set_text(lines);
  text.pack();
  const tk::Widget list = tk::create(area.content(), "listbox", {{"-height", 3}});
  for (int i = 0; i < 30; ++i) list.call({"insert", "end", "entry " + std::to_string(i)});
  list.pack();
  // A canvas of a screen that scrolls itself binds the wheel; a plain drawing does not.
  const tk::Canvas drawing_list = tk::Canvas::create(area.content(), {{"-height", 60}, {"-scrollregion", "0 0 100 600"}});
  // The handlers capture a copy of the canvas wrapper by value, so they stay usable after the
  // local variable goes out of scope.
  const tk::Canvas self_scrolling = drawing_list;
  drawing_list.bind("<MouseWheel>", [self_scrolling] { self_scrolling.yview_scroll(1); });
  drawing_list.bind("<Button-5>", [self_scrolling] { self_scrolling.yview_scroll(1); });
  drawing_list.pack();
  const tk::Canvas drawing = tk::Canvas::create(area.content(), {{"-height", 60}});
  drawing.pack();
  const tk::Widget caption = tk::label(area.content(), {{"-text", "Caption"}});
  caption.pack();
  fill(area, 40);
  interp.update();
  area.canvas().generate("<Enter>");

  // A label has no yview, so an empty string stands for its position, and it can never count as
  // moved.
  const auto first_visible = [](const tk::Widget& widget) {
    return testing::class_of(widget) == "TLabel" ? std::string() : widget.call({"yview"}).strings().at(0);
  };
  struct Case {
    const char* name;
    tk::Widget widget;
    bool moves_itself;
  };
  const Case cases[] = {
      {"treeview", tree, true},  {"text", text, true},       {"listbox", list, true},
      {"canvas with its own wheel", drawing_list, true},      {"plain canvas", drawing, false},
      {"label", caption, false}, {"the area's canvas", area.canvas(), false},
  };
  // Every case runs for both the delta-carrying wheel event and the X11 Button-5 event.
  for (const char* event : {"<MouseWheel>", "<Button-5>"}) {
    for (const Case& c : cases) {
      // The page returns to the top before each case, so any nonzero offset afterwards means the
      // page moved.
      area.canvas().call({"yview", "moveto", 0});
      interp.update();
      const std::string before = first_visible(c.widget);
      if (std::string(event) == "<MouseWheel>") {
        c.widget.generate(event, {{"-delta", -120}});
      } else {
        c.widget.generate(event);
      }
      interp.update();
      const bool widget_moved = first_visible(c.widget) != before;
      const bool page_moved = top_offset(area) != 0;
      // For the area's own canvas, the widget and the page are the same thing, so only the page
      // movement is checked.
      if (c.widget == area.canvas()) {
        EXPECT_TRUE(page_moved) << c.name << " " << event;
        continue;
      }
      EXPECT_EQ(widget_moved, c.moves_itself) << c.name << " " << event;
      EXPECT_EQ(page_moved, !c.moves_itself) << c.name << " " << event;
    }
  }
}

// One combobox is read-only with an empty first value, and the other is editable. The test checks
// that wheel turns over either one scroll the page without changing the value or firing
// <<ComboboxSelected>>.
TEST_F(ScrollableFrameTest, WheelOverAPickListScrollsTheAreaAndLeavesThePickAlone) {
  const ScrollableFrame area(main);
  area.widget().pack({{"-fill", "both"}, {"-expand", 1}});
  const tk::Widget mode = tk::create(area.content(), "ttk::combobox",
                                     {{"-state", "readonly"}, {"-values", tk::Word::list({"", "AIR", "SEA", "ROAD"})}});
  const tk::Widget service = tk::create(
      area.content(), "ttk::combobox", {{"-values", tk::Word::list({"Customs clearance", "+ Add new service..."})}});
  service.call({"set", "Customs clearance"});
  int picks = 0;
  for (const tk::Widget& combo : {mode, service}) {
    combo.pack();
    combo.bind("<<ComboboxSelected>>", [&picks] { ++picks; });
  }
  fill(area, 40);
  interp.update();
  area.canvas().generate("<Enter>");

  struct Case {
    const char* event;
    int delta;  // <MouseWheel> only
    bool down;
  };
  const Case turns[] = {{"<MouseWheel>", -120, true}, {"<MouseWheel>", -240, true}, {"<Button-5>", 0, true},
                        {"<MouseWheel>", 120, false}, {"<Button-4>", 0, false}};
  for (const tk::Widget& combo : {mode, service}) {
    for (const Case& turn : turns) {
      SCOPED_TRACE(combo.path() + " " + turn.event + " " + std::to_string(turn.delta));
      // Downward turns start at the top and upward turns start halfway, so each direction has room
      // to move.
      area.canvas().call({"yview", "moveto", turn.down ? 0.0 : 0.5});
      interp.update();
      const double before = top_offset(area);
      const std::string value = combo.call({"get"}).str();
      // Each turn is sent twice, so repeated notches also leave the pick unchanged.
      for (int i = 0; i < 2; ++i) {
        if (turn.delta != 0) {
          combo.generate(turn.event, {{"-delta", turn.delta}});
        } else {
          combo.generate(turn.event);
        }
      }
      interp.update();
      EXPECT_EQ(combo.call({"get"}).str(), value);
      EXPECT_EQ(picks, 0);
      // The two checks together demand strict movement in the expected direction, not just any
      // change.
      EXPECT_EQ(top_offset(area) > before, turn.down);
      EXPECT_EQ(top_offset(area) < before, !turn.down);
    }
  }
}

// The container is held in a unique_ptr so that it can be destroyed in the middle of the test,
// while it still owns the wheel.
TEST_F(ScrollableFrameTest, DestroyedOwnerReleasesTheWheel) {
  auto area = std::make_unique<ScrollableFrame>(main);
  area->widget().pack({{"-fill", "both"}, {"-expand", 1}});
  interp.update();
  area->canvas().generate("<Enter>");
  // Ownership is visible as a script bound to the "all" tag.
  ASSERT_FALSE(interp.call({"bind", "all", "<Button-5>"}).str().empty());
  area.reset();
  EXPECT_EQ(interp.call({"bind", "all", "<Button-5>"}).str(), "");
  EXPECT_EQ(interp.call({"bind", "all", "<MouseWheel>"}).str(), "");
  ::testing::internal::CaptureStderr();
  // Firing the event after destruction must print nothing to stderr, so no stale handler is left
  // to run.
  main.generate("<Button-5>");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace ostrac
